/*
 * Implements byte streams in three layers. A base TStream derives size, bounded string reads,
 * buffered writes and copying from the Read, Write and Seek of its subclasses. A file stream over
 * a POSIX descriptor emulates share modes with open-file-description locks. A memory stream is a
 * vector capped by the current script's memory account. TStreamBuf adapts any TStream to
 * std::streambuf with one get and one put buffer. It flushes pending output and seeks back over
 * unread input before reading, writing the other way or seeking, so the stream's position always
 * matches what the iostream user has consumed.
 */
#include "common/Streams.h"

#include "platform/Sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "value/fs_errors.h"
#include "value/fs_memory.h"

namespace pt {

namespace {

// 65536 bytes, the block size for ReadString's fallback reads and for CopyFrom.
constexpr int64_t kCopyBlock = 64 * 1024;

[[noreturn]] void RaiseStreamError(std::string message) {
    RaiseError("EStreamError", std::move(message));
}

} // namespace

// ---- errors ----------------------------------------------------------------------------------

std::string ErrnoText(int err) {
    // The GNU strerror_r may return either this buffer or a static string, and the result is
    // copied into the std::string before the buffer goes out of scope.
    char buf[256];
    // The GNU strerror_r returns the text (maybe a static one), never failing.
    return ::strerror_r(err, buf, sizeof buf);
}

void RaiseFileOpenError(const std::string& path, std::string_view reason) {
    RaiseError("EFOpenError", "Cannot open file \"" + path + "\". " + std::string(reason));
}

void RaiseFileCreateError(const std::string& path, std::string_view reason) {
    RaiseError("EFCreateError", "Cannot create file \"" + path + "\". " + std::string(reason));
}

// ---- TStream ---------------------------------------------------------------------------------

constinit const TClassInfo TStream::ClassInfo{"TStream", &TObject::ClassInfo, {}};

// Learns the size by seeking to the end and then restores the position. At position 10 of a
// 100-byte stream it returns 100 and leaves the position at 10.
int64_t TStream::Size() {
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

// Zero is allowed; only negative counts raise.
void TStream::CheckCount(int64_t count) {
    if (count < 0) RaiseStreamError("Invalid byte count (" + std::to_string(count) + ")");
}

// Positions past the end are allowed; only a negative or overflowing target raises. With soEnd,
// size 100 and offset -30 the target is 70, while offset -130 gives -30 and raises.
int64_t TStream::TargetPosition(int64_t offset, TSeekOrigin origin, int64_t position,
                                int64_t size) {
    int64_t base = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning:
        break;
    case TSeekOrigin::soCurrent:
        base = position;
        break;
    case TSeekOrigin::soEnd:
        base = size;
        break;
    default:
        RaiseStreamError("Invalid seek origin (" + std::to_string(static_cast<int>(origin)) + ")");
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        RaiseStreamError("Seek before the beginning of the stream (offset " +
                         std::to_string(offset) + ")");
    return target;
}

// Reads up to count bytes from the current position and returns fewer when the stream runs out.
std::string TStream::ReadString(int64_t count) {
    CheckCount(count);
    // The buffer is sized by what the stream holds, so that a huge count allocates nothing
    // beyond the bytes really there; a stream that has more than its size told (a pipe, a
    // file that grew) is read on in blocks.
    const int64_t left = std::max<int64_t>(0, Size() - Position());
    std::string out;
    int64_t got = 0;
    // First asks for what Size promised, then continues in 64K blocks only while each Read fills
    // its request. For count 1000000 with 10 bytes left: 10 bytes are read, then a 65536-byte
    // block is tried, and its short Read ends the loop.
    int64_t want = std::min(count, left);
    while (got < count) {
        if (want <= 0) want = std::min(count - got, kCopyBlock);
        // Charged before the resize, so the script's memory bound is checked before anything is
        // allocated.
        ChargeScriptMemory(static_cast<size_t>(want));
        out.resize(static_cast<size_t>(got + want));
        const int64_t n = Read(out.data() + got, want);
        got += std::max<int64_t>(n, 0);
        if (n < want) break;
        want = 0;
    }
    // Trims the unused tail of the last block.
    out.resize(static_cast<size_t>(got));
    return out;
}

// A short write raises EWriteError; a zero count never calls Write.
void TStream::WriteBuffer(const void* buffer, int64_t count) {
    CheckCount(count);
    if (count != 0 && Write(buffer, count) != count)
        RaiseError("EWriteError", "Stream write error");
}

// A count of 0 means the whole source: it is rewound and Size() bytes are copied. Any other count
// copies from the source's current position. The copy stops early when Read returns nothing, and a
// short write raises through WriteBuffer.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    CheckCount(count);
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Sized min(count, 64K), so small copies allocate little; for an empty source the vector is
    // empty and the loop never runs.
    std::vector<char> block(static_cast<size_t>(std::min(count, kCopyBlock)));
    int64_t copied = 0;
    while (copied < count) {
        const int64_t n = source.Read(block.data(), std::min<int64_t>(count - copied, kCopyBlock));
        if (n <= 0) break;
        WriteBuffer(block.data(), n);
        copied += n;
    }
    return copied;
}

// ---- TFileStream -----------------------------------------------------------------------------

constinit const TClassInfo TFileStream::ClassInfo{"TFileStream", &TStream::ClassInfo, {}};

namespace {

// Sharing between streams of this and other processes, with open-file-description locks on
// four bytes far past any real data: an opener holds a shared lock on "has read" / "has
// write" for the access it has and on "denies read" / "denies write" for what it denies. It
// may open when nobody else denies what it asks for and nobody else has what it denies. The
// locks are advisory: programs that do not take them are not stopped.
constexpr off_t kShareLockBase = std::numeric_limits<off_t>::max() - 8;
// Offsets from kShareLockBase of the four lock bytes; the base leaves room for them below the
// largest off_t.
enum ShareByte { kHasRead, kHasWrite, kDeniesRead, kDeniesWrite };

struct Sharing {
    bool read, write, denyRead, denyWrite;
};

// Probes with a write lock, which conflicts with any read lock held by another open file
// description. Locks held through this same descriptor do not conflict, so only other openers are
// seen.
bool HeldByOthers(int fd, ShareByte b) {
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = kShareLockBase + b;
    lk.l_len = 1;
    // A file system without these locks shares everything.
    if (::fcntl(fd, F_OFD_GETLK, &lk) != 0) return false;
    return lk.l_type != F_UNLCK;
}

// A shared read lock, so any number of openers can hold the same byte. The lock lasts until the
// descriptor is closed; the result is ignored and the call does not wait.
void Hold(int fd, ShareByte b) {
    struct flock lk {};
    lk.l_type = F_RDLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = kShareLockBase + b;
    lk.l_len = 1;
    (void)::fcntl(fd, F_OFD_SETLK, &lk);
}

// False when another opener's sharing forbids this one.
bool Share(int fd, const Sharing& s) {
    // Every conflict is checked before any byte is held, so a refused opener leaves no locks
    // behind.
    if ((s.read && HeldByOthers(fd, kDeniesRead)) || (s.write && HeldByOthers(fd, kDeniesWrite)) ||
        (s.denyRead && HeldByOthers(fd, kHasRead)) || (s.denyWrite && HeldByOthers(fd, kHasWrite)))
        return false;
    if (s.read) Hold(fd, kHasRead);
    if (s.write) Hold(fd, kHasWrite);
    if (s.denyRead) Hold(fd, kDeniesRead);
    if (s.denyWrite) Hold(fd, kDeniesWrite);
    return true;
}

constexpr std::string_view kSharingViolation =
    "The file is in use by another process (sharing violation)";

} // namespace

// The sandbox check comes before open. The file gets close-on-exec and permissions 0666, as
// reduced by the umask.
int OpenFileForWriting(const std::string& fileName, int flags) {
    CheckSandboxWrite(fileName);
    return ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
}

// mode is fmCreate as a whole, or else an access value in bits 0–1 plus a share value in bits 4–7.
TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
    const bool create = mode == fmCreate;
    const int access = mode & 3;
    const int share = mode & 0xF0;
    // Closes any open descriptor before raising, so a failed constructor leaks nothing.
    auto fail = [&](std::string_view reason) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (create) RaiseFileCreateError(fileName, reason);
        RaiseFileOpenError(fileName, reason);
    };
    // Not checked for fmCreate. Access 3 is refused, as are share values other than 0,
    // fmShareExclusive, fmShareDenyWrite, 0x30 and fmShareDenyNone.
    if (!create &&
        (access == 3 || (share != 0 && share != fmShareExclusive && share != fmShareDenyWrite &&
                         share != 0x30 && share != fmShareDenyNone)))
        fail("Invalid file mode " + std::to_string(mode));
    // Opening does not wait: a FIFO without a peer gives an empty stream (reading) or an
    // error (writing) instead of blocking the script.
    if (create)
        fd_ = OpenFileForWriting(fileName, O_RDWR | O_CREAT | O_NONBLOCK);
    else if (access == fmOpenRead) {
        // Read-only opens get the sandbox read check; every other mode goes through the write
        // check in OpenFileForWriting.
        CheckSandboxRead(fileName);
        fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } else
        fd_ =
            OpenFileForWriting(fileName, (access == fmOpenWrite ? O_WRONLY : O_RDWR) | O_NONBLOCK);
    if (fd_ < 0) fail(ErrnoText(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(ErrnoText(errno));
    // POSIX lets a directory be opened read-only, so it is refused here with the EISDIR text.
    if (S_ISDIR(st.st_mode)) fail(ErrnoText(EISDIR));
    const int fl = ::fcntl(fd_, F_GETFL);
    // Non-blocking mode is cleared once open, so later reads and writes wait normally.
    if (fl >= 0) (void)::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
    // fmCreate opens for reading and writing and shares nothing, as creating a file always did.
    Sharing s{};
    // For fmOpenRead | fmShareDenyWrite this sets read and denyWrite and clears write and
    // denyRead.
    s.read = create || access != fmOpenWrite;
    s.write = create || access != fmOpenRead;
    s.denyRead = create || share == fmShareExclusive || share == 0x30;
    s.denyWrite = create || share == fmShareExclusive || share == fmShareDenyWrite;
    // Only regular files take share locks; FIFOs and devices are shared freely.
    if (S_ISREG(st.st_mode) && !Share(fd_, s)) fail(kSharingViolation);
    // Truncated only once the sharing allows it: an opener that is refused changes nothing.
    if (create && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) fail(ErrnoText(errno));
}

// Closing the descriptor also releases its share locks.
TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

// Loops until count bytes are read or end of file, retrying on EINTR. Each read call asks for at
// most 1 GiB, and an error raises EReadError.
int64_t TFileStream::Read(void* buffer, int64_t count) {
    CheckCount(count);
    int64_t got = 0;
    auto* p = static_cast<char*>(buffer);
    while (got < count) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(count - got, 1 << 30));
        const ssize_t n = ::read(fd_, p + got, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseError("EReadError", "Stream read error: " + ErrnoText(errno));
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Mirrors Read. A write that returns 0 ends the loop, and the caller sees a short count.
int64_t TFileStream::Write(const void* buffer, int64_t count) {
    CheckCount(count);
    int64_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        const ssize_t n = ::write(fd_, p + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseError("EWriteError", "Stream write error: " + ErrnoText(errno));
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Query-only path: unlike the general path, a position query on a pipe reports 0 instead of
    // raising.
    if (origin == TSeekOrigin::soCurrent && offset == 0) {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        return at < 0 ? 0 : at; // a pipe has no position: it stays at 0
    }
    const off_t current = ::lseek(fd_, 0, SEEK_CUR);
    const int64_t target = TargetPosition(offset, origin, current < 0 ? 0 : current,
                                          origin == TSeekOrigin::soEnd ? Size() : 0);
    const off_t at = ::lseek(fd_, static_cast<off_t>(target), SEEK_SET);
    if (at < 0) RaiseStreamError("Stream seek error: " + ErrnoText(errno));
    return at;
}

// Overrides the base's seek-based Size with fstat, leaving the position untouched. Pipes and
// devices report 0.
int64_t TFileStream::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return st.st_size;
}

// ---- TMemoryStream ---------------------------------------------------------------------------

constinit const TClassInfo TMemoryStream::ClassInfo{"TMemoryStream", &TStream::ClassInfo, {}};

// The limit is MaxSize, or the account's limit when one is set and smaller. With a 1 MiB account
// limit, asking for 2 MiB raises.
void TMemoryStream::CheckSize(int64_t size) const {
    // A script under a memory bound cannot hold a stream larger than the bound either.
    int64_t limit = MaxSize;
    if (const TMemoryAccount* a = CurrentMemoryAccount(); a && a->Limit > 0)
        limit = std::min(limit, a->Limit);
    if (size > limit)
        RaiseStreamError("Memory stream too large: " + std::to_string(size) +
                         " bytes asked for, the limit is " + std::to_string(limit));
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    CheckCount(count);
    const int64_t size = Size();
    if (position_ >= size) return 0;
    const int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

// Writing past the end grows the vector and zero-fills the gap: with size 4, position 10 and 2
// bytes written, the size becomes 12 and bytes 4–9 are zero.
int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    CheckCount(count);
    if (count == 0) return 0;
    int64_t end = 0;
    // On overflow the size check gets the largest int64 instead of the wrapped sum.
    if (__builtin_add_overflow(position_, count, &end))
        CheckSize(std::numeric_limits<int64_t>::max());
    if (end > Size()) SetSize(end);
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

// Seeking past the end is allowed; the size changes only on the next write.
int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    position_ = TargetPosition(offset, origin, position_, Size());
    return position_;
}

// Shrinking does not move position_; Read then returns 0 until the position is moved back.
void TMemoryStream::SetSize(int64_t size) {
    CheckCount(size);
    CheckSize(size);
    data_.resize(static_cast<size_t>(size));
}

void TMemoryStream::Clear() noexcept {
    // Swapping with an empty vector frees the capacity as well, which clear() would keep.
    std::vector<char>().swap(data_);
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    // Loading from itself only rewinds, since the bytes are already there.
    if (&source == this) {
        position_ = 0;
        return;
    }
    source.SetPosition(0);
    const int64_t size = source.Size();
    CheckSize(size);
    // Filled into a separate vector and swapped in only after a full read, so a failure leaves the
    // old contents.
    std::vector<char> data(static_cast<size_t>(size));
    int64_t got = 0;
    while (got < size) {
        const int64_t n = source.Read(data.data() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    if (got != size) RaiseError("EReadError", "Stream read error");
    data_.swap(data);
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    // Denies writers while loading, so another opener of this kind cannot change the file
    // mid-read.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& target) {
    if (&target == this) return;
    // Writes all the data, whatever the current position.
    target.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    // fmCreate creates or truncates the file and denies all sharing while it is open.
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---- TStreamBuf ------------------------------------------------------------------------------

TStreamBuf::TStreamBuf(TStream& stream) : stream_(stream) {
    // The get area starts empty, so the first read goes to underflow; the put area spans all of
    // put_.
    setg(get_, get_, get_);
    setp(put_, put_ + sizeof put_);
}

// Errors are swallowed because a destructor must not throw.
TStreamBuf::~TStreamBuf() {
    try {
        FlushPut();
        DropGet();
    } catch (...) {
        // A writer that cares about errors syncs (flush) before the buffer goes.
    }
}

bool TStreamBuf::FlushPut() {
    const std::ptrdiff_t n = pptr() - pbase();
    // The put area is reset before writing, so bytes from a failed write are dropped rather than
    // retried.
    setp(put_, put_ + sizeof put_);
    if (n <= 0) return true;
    return stream_.Write(put_, n) == n;
}

void TStreamBuf::DropGet() {
    // Bytes read ahead but not consumed go back to the stream.
    const std::ptrdiff_t ahead = egptr() - gptr();
    setg(get_, get_, get_);
    // Seeks back over bytes read ahead but not consumed, so the stream's position matches what the
    // reader took.
    if (ahead > 0) stream_.Seek(-ahead, TSeekOrigin::soCurrent);
}

TStreamBuf::int_type TStreamBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Pending output is written first, so the read starts where the writer left off.
    if (!FlushPut()) return traits_type::eof();
    const int64_t n = stream_.Read(get_, sizeof get_);
    if (n <= 0) return traits_type::eof();
    setg(get_, get_, get_ + n);
    return traits_type::to_int_type(*gptr());
}

TStreamBuf::int_type TStreamBuf::overflow(int_type c) {
    DropGet();
    if (!FlushPut()) return traits_type::eof();
    // An eof argument only flushes; otherwise c goes into the now empty buffer.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize TStreamBuf::xsputn(const char* s, std::streamsize n) {
    DropGet();
    // Data that fits is buffered. Larger data flushes the buffer and is written straight to the
    // stream, which keeps the byte order.
    if (n <= epptr() - pptr()) {
        std::memcpy(pptr(), s, static_cast<size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    if (!FlushPut()) return 0;
    return stream_.Write(s, n);
}

int TStreamBuf::sync() {
    if (!FlushPut()) return -1;
    DropGet();
    return 0;
}

TStreamBuf::pos_type TStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                         std::ios_base::openmode) {
    if (!FlushPut()) return pos_type(off_type(-1));
    DropGet();
    // The open mode is ignored, and any direction other than beg or cur counts as the end.
    const TSeekOrigin origin = dir == std::ios_base::beg   ? TSeekOrigin::soBeginning
                               : dir == std::ios_base::cur ? TSeekOrigin::soCurrent
                                                           : TSeekOrigin::soEnd;
    return pos_type(off_type(stream_.Seek(off, origin)));
}

TStreamBuf::pos_type TStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

} // namespace pt
