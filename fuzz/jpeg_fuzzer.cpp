// libFuzzer target: any bytes read as a JPEG file (its EXIF orientation and ICC
// profile with it), then drawn reduced (scaled decoding), at natural size cut off
// (cropped decoding), enlarged, and once more as stored, without the orientation.
#include "fuzz/FuzzPictures.h"
#include "vcl/Jpeg.h"
#include "vcl/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const EJPEG&) {
        return 0;
    }
    if (!fuzz::SmallEnoughToDraw(jpeg)) return 0;
    const int width = jpeg.Width(), height = jpeg.Height();
    PixelBuffer screen(96, 64);
    const TRect all = Rect(0, 0, 96, 64);
    jpeg.Draw(screen, all, all);
    jpeg.Draw(screen, Rect(48 - width / 2, 32 - height / 2, 48 - width / 2 + width, 32 - height / 2 + height), all);
    jpeg.Draw(screen, Rect(-3, -5, width / 3 + 1, height / 3 + 1), Rect(20, 10, 60, 50));
    jpeg.Draw(screen, Rect(0, 0, width * 2 + 1, height * 2 + 1), Rect(30, 20, 50, 40));
    jpeg.SetApplyOrientation(false);
    jpeg.Draw(screen, Rect(0, 0, jpeg.Width() / 2 + 1, jpeg.Height() / 2 + 1), all);
    return 0;
}
