// libFuzzer target: any bytes read as a WebP file, then drawn as the slideshow would.
#include "fuzz/FuzzPictures.h"
#include "picture/WebP.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::LoadAndDraw<TWebPImage>(data, size, fuzz::Decoding::Reduced);
}
