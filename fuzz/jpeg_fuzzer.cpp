// libFuzzer target: any bytes read as a JPEG file (its EXIF orientation and ICC
// profile with it), then drawn reduced (scaled decoding) and one way more: at
// natural size cut off (cropped decoding), reduced and cut off, enlarged, or as
// stored, without the orientation.
#include "base/SysUtils.h"
#include "fuzz/FuzzPictures.h"
#include "picture/Jpeg.h"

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
    // Every decode is costly here, libjpeg being instrumented too: each input is
    // drawn stretched to the screen and one more way chosen by its bytes (of the
    // shared ways and, as stored without the orientation, a way of this target), so
    // that every way is taken across the inputs while a run stays short.
    const unsigned choice = fuzz::ChoiceOf(data, size) % fuzz::kWays;
    const unsigned ways = 1u | (choice + 1 < fuzz::kWays ? 2u << choice : 0u);
    if (!fuzz::DrawAsTheSlideshowWould(jpeg, fuzz::Decoding::Reduced, ways) || choice + 1 < fuzz::kWays) return 0;
    PixelBuffer screen = fuzz::Screen();
    jpeg.SetApplyOrientation(false);
    jpeg.Draw(screen, Rect(0, 0, jpeg.Width() / 2 + 1, jpeg.Height() / 2 + 1), fuzz::WholeScreen());
    return 0;
}
