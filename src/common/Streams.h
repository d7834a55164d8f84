// Byte streams: the abstract TStream (a position over a sequence of bytes) that string lists,
// the XML document and scripts read and write through, the file stream TFileStream over a
// file descriptor, the memory stream TMemoryStream, and TStreamBuf, which lets code written
// for std::istream / std::ostream read and write a TStream.
//
// Invariants:
//  - A position is never negative: a seek that would go before the start raises EStreamError
//    and leaves the position where it was. A position past the end is allowed; writing there
//    fills the gap with zero bytes.
//  - Counts are checked before any memory is touched: a negative count raises EStreamError,
//    a count larger than what is there reads what is there.
//  - A memory stream never holds more than its MaxSize bytes; growing past it raises
//    EStreamError and leaves the content as it was (no allocation is attempted).
//  - Every file that a stream opens for writing is opened by OpenFileForWriting (Streams.cpp):
//    checks on writing files have that one home.
// Errors are EScriptError with the class names scripts see (EFOpenError, EFCreateError,
// EReadError, EWriteError, EStreamError). See docs/classes.md "Streams".
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "common/Classes.h"

namespace pt {

enum class TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// File modes: one access mode, or-ed with one share mode; fmCreate alone creates.
inline constexpr uint16_t fmCreate = 0xFFFF;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

// EFOpenError "Cannot open file "<path>". <reason>" and EFCreateError "Cannot create file
// "<path>". <reason>"; the reason of an errno value is the system's text for it.
[[noreturn]] void RaiseFileOpenError(const std::string& path, std::string_view reason);
[[noreturn]] void RaiseFileCreateError(const std::string& path, std::string_view reason);
std::string ErrnoText(int err);

class TStream : public TObject {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const noexcept override { return ClassInfo; }

    // Reads up to count bytes at the position into buffer and advances; returns the number
    // read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes at the position and advances; returns the number written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t Size();

    // Up to count bytes from the position (fewer at the end); the buffer is sized by what
    // is there, not by count. A negative count raises EStreamError.
    std::string ReadString(int64_t count);
    // Writes all of count bytes or raises EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source's position (0: all of source from its start); stops
    // early at source's end. Returns the number copied.
    int64_t CopyFrom(TStream& source, int64_t count);

protected:
    // Raises EStreamError for a negative count.
    static void CheckCount(int64_t count);
    // The position an origin and offset give; raises EStreamError when it is negative.
    static int64_t TargetPosition(int64_t offset, TSeekOrigin origin, int64_t position,
                                  int64_t size);
};

// A file opened by name. Access and sharing follow the mode (docs/classes.md "Streams"):
// fmCreate creates or truncates the file for reading and writing; fmOpenRead / fmOpenWrite /
// fmOpenReadWrite open an existing file; fmShareExclusive and fmShareDenyWrite take an
// advisory lock (flock, exclusive or shared) that conflicting openers see as a sharing error.
class TFileStream : public TStream {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const noexcept override { return ClassInfo; }

    // Raises EFOpenError (or EFCreateError for fmCreate) when the file cannot be opened.
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;

    const std::string& FileName() const noexcept { return fileName_; }

private:
    std::string fileName_;
    int fd_ = -1;
};

// The descriptor of a file opened for writing (flags: O_ flags beyond O_CLOEXEC, with
// O_WRONLY or O_RDWR), or -1 with errno set. The one place that opens files for writing.
int OpenFileForWriting(const std::string& fileName, int flags);

// Bytes in memory.
class TMemoryStream : public TStream {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const noexcept override { return ClassInfo; }

    // The default bound of a memory stream's size.
    static constexpr int64_t kDefaultMaxSize = int64_t{64} << 20;

    TMemoryStream() = default;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

    // Changes the size (new bytes are zero); the position stays, even past the new end.
    void SetSize(int64_t size);
    void Clear() noexcept;
    // Replaces the content with the whole of source (read from its start); the position
    // becomes 0. Past MaxSize nothing is read or changed.
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& fileName);
    // Writes the whole content at the target's position.
    void SaveToStream(TStream& target);
    void SaveToFile(const std::string& fileName);

    const char* Memory() const noexcept { return data_.data(); }
    std::string_view View() const noexcept { return {data_.data(), data_.size()}; }

    // Bytes the stream may hold; growing past it raises EStreamError "Memory stream too
    // large: <n> bytes asked for, the limit is <MaxSize>".
    int64_t MaxSize = kDefaultMaxSize;

private:
    void CheckSize(int64_t size) const;
    std::vector<char> data_;
    int64_t position_ = 0;
};

// A std::streambuf over a TStream, for readers and writers written for iostreams. Reads go
// through a 4096-byte buffer; writes are collected and flushed on sync, on seeking and at
// destruction. Seeking (tellg / seekg / tellp / seekp) maps to the stream's position.
// Errors of the stream propagate out of the iostream when its exceptions() include badbit.
class TStreamBuf : public std::streambuf {
public:
    explicit TStreamBuf(TStream& stream);
    ~TStreamBuf() override;
    TStreamBuf(const TStreamBuf&) = delete;
    TStreamBuf& operator=(const TStreamBuf&) = delete;

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    bool FlushPut();
    void DropGet();

    TStream& stream_;
    char get_[4096];
    char put_[4096];
};

} // namespace pt
