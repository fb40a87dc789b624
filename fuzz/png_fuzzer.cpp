// libFuzzer target: any bytes read as a PNG file, then drawn as the slideshow would.
#include "fuzz/FuzzPictures.h"
#include "picture/Png.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::LoadAndDraw<TPngImage>(data, size);
}
