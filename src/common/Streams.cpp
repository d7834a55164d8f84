#include "common/Streams.h"

namespace pt {

constinit const TClassInfo TStream::ClassInfo{"TStream", &TObject::ClassInfo, {}};

int64_t TStream::Size() {
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

} // namespace pt
