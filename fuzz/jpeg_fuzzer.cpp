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
    if (!fuzz::DrawAsTheSlideshowWould(jpeg, fuzz::Decoding::Reduced)) return 0;
    PixelBuffer screen = fuzz::Screen();
    jpeg.SetApplyOrientation(false);
    jpeg.Draw(screen, Rect(0, 0, jpeg.Width() / 2 + 1, jpeg.Height() / 2 + 1), fuzz::WholeScreen());
    return 0;
}
