// libFuzzer target: any bytes read as a BMP file, then drawn as the slideshow would,
// stretched to a fixed size, and converted whole.
#include "base/SysUtils.h"
#include "fuzz/FuzzPictures.h"
#include "picture/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBitmap bitmap;
    try {
        bitmap.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    if (!fuzz::DrawAsTheSlideshowWould(bitmap)) return 0;
    PixelBuffer screen = fuzz::Screen();
    bitmap.Draw(screen, Rect(-5, -7, 200, 150), Rect(3, 3, 13, 10));
    bitmap.ToPixels();
    return 0;
}
