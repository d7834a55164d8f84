/*
 * Tests for the memory and file streams, the CopyFrom copy and the TStreamBuf iostream adapter:
 * reading, writing, seeking, growth within a limit, and the errors that refused calls raise.
 * ErrorOf turns a raised EScriptError into one "Class: message" string, so each case checks the
 * error class and its text in one comparison. ReadAll rewinds first, so a content check does not
 * depend on where earlier calls left the position. Tests that touch files work inside a
 * TempFolder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <istream>
#include <ostream>

#include "common/Streams.h"
#include "support/TempFolder.h"
#include "value/fs_errors.h"
#include "value/fs_memory.h"

namespace pt {
namespace {

// "Class: message" of the error f raises, or "" when it raises none.
template <class F> std::string ErrorOf(F f) {
    // Only EScriptError and its subclasses are caught here; any other exception escapes to gtest,
    // which fails the test.
    try {
        f();
    } catch (const EScriptError& e) {
        return e.className() + ": " + e.message();
    }
    return "";
}

std::string ReadAll(TStream& s) {
    // Rewinding first returns the whole content, from any position.
    s.SetPosition(0);
    return s.ReadString(s.Size());
}

TEST(MemoryStream, ReadsWritesAndSeeksWithinItsBytes) {
    TMemoryStream m;
    m.WriteBuffer("hello world", 11);
    EXPECT_EQ(m.Position(), 11);
    // Seek returns the new position: 11 - 5 = 6.
    EXPECT_EQ(m.Seek(-5, TSeekOrigin::soEnd), 6);
    // A count past the end reads what is there; the buffer is that long.
    EXPECT_EQ(m.ReadString(1000), "world");
    // At the end a read gives an empty string, not an error.
    EXPECT_EQ(m.ReadString(5), "");
    // After reading "world" the position is 11, so -11 from the current position lands on 0.
    EXPECT_EQ(m.Seek(-11, TSeekOrigin::soCurrent), 0);
    EXPECT_EQ(m.ReadString(5), "hello");
    // Past the end is a valid position: writing there fills the gap with zeros.
    m.SetPosition(13);
    m.WriteBuffer("!", 1);
    // Positions 11 and 12 become zero bytes. The length 14 must be passed, because the literal
    // holds NULs and would otherwise be cut at the first one.
    EXPECT_EQ(ReadAll(m), std::string("hello world\0\0!", 14));
}

TEST(MemoryStream, RefusesNegativeCountsAndPositionsBeforeTheStart) {
    TMemoryStream m;
    m.WriteBuffer("abc", 3);
    char buf[4];
    const struct {
        std::function<void()> call;
        std::string error;
    } cases[] = {
        {[&] { m.Read(buf, -1); }, "EStreamError: Invalid byte count (-1)"},
        {[&] { m.Write(buf, -2); }, "EStreamError: Invalid byte count (-2)"},
        {[&] { m.ReadString(-3); }, "EStreamError: Invalid byte count (-3)"},
        {[&] { m.Seek(-4, TSeekOrigin::soEnd); },
         "EStreamError: Seek before the beginning of the stream (offset -4)"},
        {[&] { m.Seek(-1, TSeekOrigin::soBeginning); },
         "EStreamError: Seek before the beginning of the stream (offset -1)"},
        {[&] { m.Seek(INT64_MIN, TSeekOrigin::soEnd); },
         "EStreamError: Seek before the beginning of the stream (offset -9223372036854775808)"},
        {[&] { m.Seek(0, static_cast<TSeekOrigin>(3)); }, "EStreamError: Invalid seek origin (3)"},
        {[&] { m.SetSize(-1); }, "EStreamError: Invalid byte count (-1)"},
    };
    // Position 2 is neither the start nor the end, so a refused call that moved the position would
    // show.
    m.SetPosition(2);
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf(c.call), c.error);
        EXPECT_EQ(m.Position(), 2) << c.error; // a refused call moves nothing
    }
    // The content is unchanged as well; for example, SetSize(-1) truncated nothing.
    EXPECT_EQ(ReadAll(m), "abc");
}

TEST(MemoryStream, GrowingPastItsLimitIsRefusedAndKeepsTheContent) {
    TMemoryStream m;
    // MaxSize caps the size in bytes, and filling the stream exactly to the cap is allowed.
    m.MaxSize = 8;
    m.WriteBuffer("12345678", 8);
    EXPECT_EQ(ErrorOf([&] { m.WriteBuffer("9", 1); }),
              "EStreamError: Memory stream too large: 9 bytes asked for, the limit is 8");
    // Only the fact that an error is raised is checked here; the message is left open.
    m.SetPosition(INT64_MAX);
    EXPECT_NE(ErrorOf([&] { m.WriteBuffer("9", 1); }), "");
    EXPECT_EQ(ReadAll(m), "12345678");

    // A script's memory bound is a limit as well.
    TMemoryAccount account;
    account.Limit = 1000;
    // While the scope lives, the stream created under it is held to the account's Limit of 1000.
    TMemoryAccountScope scope(&account);
    TMemoryStream n;
    EXPECT_EQ(ErrorOf([&] { n.SetSize(1001); }),
              "EStreamError: Memory stream too large: 1001 bytes asked for, the limit is 1000");
}

TEST(MemoryStream, LoadingAFileOverTheLimitFailsBeforeReading) {
    test::TempFolder dir;
    // 100 MB without the disk space: a file with a hole.
    const std::string big = dir.File("big.bin");
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 100 << 20 = 104857600 bytes, the size the error reports.
    ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);
    ::close(fd);
    TMemoryStream m;
    m.WriteBuffer("kept", 4);
    // The expected error implies that kDefaultMaxSize is below 104857600.
    EXPECT_EQ(ErrorOf([&] { m.LoadFromFile(big); }),
              "EStreamError: Memory stream too large: 104857600 bytes asked for, the limit is " +
                  std::to_string(TMemoryStream::kDefaultMaxSize));
    // The refused load left the earlier content in place.
    EXPECT_EQ(ReadAll(m), "kept");
}

TEST(MemoryStream, LoadsAndSavesWholeStreamsAndFiles) {
    test::TempFolder dir;
    TMemoryStream a;
    a.WriteBuffer("first line\r\n", 12);
    a.SaveToFile(dir.File("a.txt"));
    // The bytes, \r\n included, reach the file unchanged.
    EXPECT_EQ(test::TempFolder::Read(dir.File("a.txt")), "first line\r\n");

    TMemoryStream b;
    b.WriteBuffer("old content that is longer", 26);
    b.LoadFromFile(dir.File("a.txt"));
    // The longer old content is replaced, not overwritten in place, and the position goes back to
    // 0.
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(ReadAll(b), "first line\r\n");

    // Loading takes the whole source from its start; saving writes at the target's position.
    a.SetPosition(5);
    TMemoryStream c;
    c.LoadFromStream(a);
    EXPECT_EQ(ReadAll(c), "first line\r\n");
    c.SetPosition(6);
    // c's position is 6, so all 12 bytes of a overwrite "line\r\n" and extend c: "first " + "first
    // line\r\n". a's own position of 5 is not used.
    a.SaveToStream(c);
    EXPECT_EQ(ReadAll(c), "first first line\r\n");
    c.LoadFromStream(c); // itself: nothing changes
    EXPECT_EQ(ReadAll(c), "first first line\r\n");
    EXPECT_EQ(ErrorOf([&] { b.LoadFromFile(dir.File("missing")); }),
              "EFOpenError: Cannot open file \"" + dir.File("missing") +
                  "\". No such file or directory");
}

TEST(Stream, CopyFromTakesTheCountOrTheWholeSource) {
    TMemoryStream src;
    src.WriteBuffer("0123456789", 10);
    src.SetPosition(4);
    TMemoryStream dst;
    // A positive count starts at the source's current position (4) and returns the number of bytes
    // copied.
    EXPECT_EQ(dst.CopyFrom(src, 3), 3);
    EXPECT_EQ(ReadAll(dst), "456");
    // More than is left copies what is left.
    dst.Clear();
    src.SetPosition(8);
    // From position 8 only 2 bytes are left.
    EXPECT_EQ(dst.CopyFrom(src, 1000000), 2);
    EXPECT_EQ(ReadAll(dst), "89");
    // 0: the whole source from its beginning.
    dst.Clear();
    EXPECT_EQ(dst.CopyFrom(src, 0), 10);
    EXPECT_EQ(ReadAll(dst), "0123456789");
    EXPECT_EQ(ErrorOf([&] { dst.CopyFrom(src, -1); }), "EStreamError: Invalid byte count (-1)");
}

TEST(FileStream, ModesOpenCreateAndTruncateAsAsked) {
    test::TempFolder dir;
    const std::string f = dir.File("f.txt");
    {
        TFileStream s(f, fmCreate);
        s.WriteBuffer("abcdef", 6);
        s.SetPosition(1);
        EXPECT_EQ(s.ReadString(2), "bc"); // fmCreate reads as well
    }
    {
        TFileStream s(f, fmOpenWrite);
        EXPECT_EQ(s.Size(), 6); // opening for writing does not truncate
        s.Seek(-1, TSeekOrigin::soEnd);
        s.WriteBuffer("F", 1);
        s.SetPosition(0);
        // rfind(..., 0) == 0 checks only the prefix, so the system reason that follows it may
        // vary.
        EXPECT_EQ(ErrorOf([&] { s.ReadString(1); }).rfind("EReadError: Stream read error", 0),
                  0u); // not opened for reading
    }
    {
        TFileStream s(f, fmOpenRead);
        EXPECT_EQ(s.ReadString(100), "abcdeF");
        EXPECT_EQ(
            ErrorOf([&] { s.WriteBuffer("x", 1); }).rfind("EWriteError: Stream write error", 0),
            0u);
        // The file is 6 bytes, so -7 from the end lands before the start; the position stays at 6,
        // where the read left it.
        EXPECT_EQ(ErrorOf([&] { s.Seek(-7, TSeekOrigin::soEnd); }),
                  "EStreamError: Seek before the beginning of the stream (offset -7)");
        EXPECT_EQ(s.Position(), 6);
    }
    {
        TFileStream s(f, fmCreate);
        // Opening an existing file with fmCreate truncates it.
        EXPECT_EQ(s.Size(), 0);
    }
}

TEST(FileStream, FailuresNameTheFileAndTheReason) {
    test::TempFolder dir;
    const struct {
        std::string file;
        uint16_t mode;
        std::string error;
    } cases[] = {
        {dir.File("missing"), fmOpenRead,
         "EFOpenError: Cannot open file \"" + dir.File("missing") +
             "\". No such file or directory"},
        {dir.File("no/such.txt"), fmCreate,
         "EFCreateError: Cannot create file \"" + dir.File("no/such.txt") +
             "\". No such file or directory"},
        {dir.Path(), fmOpenRead,
         "EFOpenError: Cannot open file \"" + dir.Path() + "\". Is a directory"},
        {dir.File("x"), fmOpenReadWrite | 1,
         "EFOpenError: Cannot open file \"" + dir.File("x") + "\". Invalid file mode 3"},
        {dir.File("x"), fmOpenRead | 0x50,
         "EFOpenError: Cannot open file \"" + dir.File("x") + "\". Invalid file mode 80"},
    };
    // The mode message prints the mode in decimal, so 0x50 reads as 80.
    for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { TFileStream s(c.file, c.mode); }), c.error);
}

TEST(FileStream, FifosOpenWithoutWaitingAndReadWhatWasSent) {
    test::TempFolder dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With no reader, opening the FIFO for writing fails with ENXIO instead of blocking; opening
    // it for reading does not wait for a writer.
    EXPECT_EQ(ErrorOf([&] { TFileStream w(fifo, fmOpenWrite); }),
              "EFOpenError: Cannot open file \"" + fifo + "\". No such device or address");
    TFileStream s(fifo, fmOpenRead);
    // With no writer yet, the read returns nothing and the size is 0.
    EXPECT_EQ(s.ReadString(10), "");
    EXPECT_EQ(s.Size(), 0);
    // A pipe has no size: what its writer sent is read all the same, up to the count.
    const int w = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    ASSERT_EQ(::write(w, "piped data", 10), 10);
    ::close(w);
    // Once the writer has closed, reads return what was sent, up to the count: 5 bytes, then the 5
    // left over from a count of 100.
    EXPECT_EQ(s.ReadString(5), "piped");
    EXPECT_EQ(s.ReadString(100), " data");
}

TEST(FileStream, SharingModesRefuseConflictingOpeners) {
    test::TempFolder dir;
    const std::string f = dir.File("shared.txt");
    const uint16_t R = fmOpenRead, W = fmOpenWrite, RW = fmOpenReadWrite;
    const uint16_t Excl = fmShareExclusive, DenyW = fmShareDenyWrite, None = fmShareDenyNone;
    const struct {
        uint16_t first, second;
        bool opens;
    } cases[] = {
        {R | DenyW, R | DenyW, true}, {R | DenyW, W | None, false},
        {R | DenyW, RW, false},       {RW | None, R | DenyW, false},
        {R | None, W | None, true},   {R | None, R | Excl, false},
        {R | Excl, R | None, false},  {R, R, true},
        {RW | DenyW, R | None, true}, {R | None, fmCreate, false},
        {fmCreate, R | None, false},  {W | None, W | None, true},
    };
    for (const auto& c : cases) {
        // The file is rewritten before each case because an fmCreate opener truncates it. The
        // previous first stream is closed at the end of each round, so no earlier opener remains.
        test::TempFolder::Write(f, "content");
        TFileStream first(f, c.first);
        const std::string error = ErrorOf([&] { TFileStream second(f, c.second); });
        const std::string refused = (c.second == fmCreate ? "EFCreateError: Cannot create file \""
                                                          : "EFOpenError: Cannot open file \"") +
                                    f +
                                    "\". The file is in use by another process (sharing violation)";
        // On failure the two modes are printed, to identify the case.
        EXPECT_EQ(error, c.opens ? "" : refused) << c.first << " then " << c.second;
    }
    // A refused creator truncates nothing; closing the first lets the second open.
    test::TempFolder::Write(f, "content");
    {
        TFileStream first(f, R | Excl);
        // The creator is refused while the exclusive reader is open.
        EXPECT_NE(ErrorOf([&] { TFileStream second(f, fmCreate); }), "");
    }
    TFileStream again(f, R | Excl);
    // The refused creator did not truncate the file, and the exclusive open succeeds once the
    // first stream has closed.
    EXPECT_EQ(again.ReadString(100), "content");
}

TEST(StreamBuf, IostreamsReadSeekAndWriteThroughAStream) {
    TMemoryStream m;
    {
        // The buffer reads and writes m directly, so both iostreams below share m's bytes and
        // position.
        TStreamBuf buf(m);
        std::ostream out(&buf);
        out << "line one\n" << 42;
        out.flush();
        // The flush moves "line one\n" (9 bytes) and "42" (2 bytes) into m, giving 11 bytes.
        EXPECT_EQ(m.Size(), 11);
        std::istream in(&buf);
        in.seekg(5);
        std::string word;
        in >> word;
        EXPECT_EQ(word, "one");
        // The >> skips the space at 5 and stops after "one", at 8.
        EXPECT_EQ(static_cast<int>(in.tellg()), 8);
    }
    // Bytes read ahead go back to the stream when the buffer goes.
    EXPECT_EQ(m.Position(), 8);

    // Errors of the stream come out of an iostream that asks for them.
    TMemoryStream small;
    small.MaxSize = 4;
    TStreamBuf buf(small);
    std::ostream out(&buf);
    // With badbit in the exception mask, the iostream rethrows the error the stream raised, not an
    // iostream failure.
    out.exceptions(std::ios::badbit);
    EXPECT_EQ(ErrorOf([&] {
                  out << "too long";
                  out.flush();
              }),
              "EStreamError: Memory stream too large: 8 bytes asked for, the limit is 4");
}

} // namespace
} // namespace pt
