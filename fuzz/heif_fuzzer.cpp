// libFuzzer target: any bytes read as a HEIF file (HEIC, AVIF), then drawn as the
// slideshow would.
#include "fuzz/FuzzPictures.h"
#include "picture/Heif.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::LoadAndDraw<THeifImage>(data, size);
}
