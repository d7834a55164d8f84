// Byte streams: the abstract TStream (a position over a sequence of bytes) that string lists,
// the XML document and scripts read and write through. TFileStream and TMemoryStream derive
// from it.
#pragma once

#include <cstdint>

#include "common/Classes.h"

namespace pt {

enum class TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const noexcept override { return ClassInfo; }

    // Reads up to count bytes at the position into buffer and advances; returns the number read.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes at the position and advances; returns the number written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
};

} // namespace pt
