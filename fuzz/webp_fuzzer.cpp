// libFuzzer target: any bytes read as a WebP file, then drawn as the slideshow would.
#include "fuzz/FuzzPictures.h"
#include "vcl/SysUtils.h"
#include "vcl/WebP.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TWebPImage picture;
    try {
        picture.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    fuzz::DrawAsTheSlideshowWould(picture, fuzz::Decoding::Reduced);
    return 0;
}
