// libFuzzer target: any bytes read as EXIF data for its orientation, as a JPEG's
// APP1 payload and as the bare TIFF structure of other formats.
#include "picture/Exif.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the size given, so that any read past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const auto orientation = ExifOrientation(bytes.data(), bytes.size());
    if (orientation && (static_cast<int>(*orientation) < 1 || static_cast<int>(*orientation) > 8)) __builtin_trap();
    return 0;
}
