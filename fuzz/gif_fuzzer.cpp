// libFuzzer target: any bytes read as a GIF file, then drawn as the slideshow would.
#include "fuzz/FuzzPictures.h"
#include "picture/Gif.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::LoadAndDraw<TGIFImage>(data, size);
}
