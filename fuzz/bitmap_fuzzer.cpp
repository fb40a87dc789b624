// libFuzzer target: any bytes read as a BMP file, then drawn scaled, at natural
// size and cut off, as the slideshow would.
#include "fuzz/FuzzPictures.h"
#include "vcl/Bitmap.h"
#include "vcl/SysUtils.h"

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
    if (!fuzz::SmallEnoughToDraw(bitmap)) return 0;
    const int width = bitmap.Width(), height = bitmap.Height();
    PixelBuffer screen(96, 64);
    const TRect all = Rect(0, 0, 96, 64);
    bitmap.Draw(screen, all, all);
    bitmap.Draw(screen, Rect(48 - width / 2, 32 - height / 2, 48 - width / 2 + width, 32 - height / 2 + height), all);
    bitmap.Draw(screen, Rect(-5, -7, 200, 150), Rect(10, 10, 40, 30));
    if (int64_t{width} * height <= 1 << 20) bitmap.ToPixels();
    return 0;
}
