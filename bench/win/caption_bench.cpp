// What a caption adds to the preparation of a picture on the reading thread: its
// text drawn with GDI in the UI font and outlined, once per picture, on screens of
// 1024x768, 1920x1080 and 3840x2160 (at 96, 96 and 192 DPI). Each round prepares a
// 12-megapixel photo for the screen as the reading thread does (read, decode, scale),
// alternately without and with its caption, so that the machine's noise falls on both
// alike; the caption alone is timed as well. The target: at most 2 ms a picture.
#include "picture/Jpeg.h"
#include "show/Caption.h"
#include "show/CaptionText.h"
#include "show/Placement.h"

#include "bench/PhotoPictures.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Dates and folders that differ from picture to picture, as a slideshow's do.
std::string DateOf(int i) {
    return std::to_string(2000 + i % 25) + "年" + std::to_string(1 + i % 12) + "月" + std::to_string(1 + i % 28) + "日";
}

// The photo with an EXIF segment after its start, holding the DateTime tag alone
// (little-endian TIFF: IFD0 of one ASCII entry, its text at offset 26).
std::string WithExifDate(const std::string& jpeg) {
    const std::string tiff = std::string("II*\0\x08\0\0\0\x01\0\x32\x01\x02\0\x14\0\0\0\x1A\0\0\0\0\0\0\0", 26) +
                             std::string("2009:08:14 10:20:30\0", 20);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const size_t length = payload.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) +
           payload + jpeg.substr(2);
}

}  // namespace

int main() {
    const std::string photo = WithExifDate(bench::PhotoJpeg(4000, 3000, 2));
    const struct { int width, height, dpi; } screens[] = {{1024, 768, 96}, {1920, 1080, 96}, {3840, 2160, 192}};
    constexpr int kRounds = 15;
    const CaptionStyle style{store::cmDateAndFolder, UserLongDate, SystemFontTextDrawer()};
    std::printf("caption of date and folder; medians of %d rounds, in ms\n", kRounds);
    // "first": the run's first caption, which sets up GDI's fonts; "max": the largest
    // of the others.
    std::printf("%-16s %10s %10s %10s %10s %10s %10s\n", "screen", "caption", "first", "max", "without", "with",
                "added");
    bool first = true;
    for (const auto& screen : screens) {
        const CaptionMetrics metrics = CaptionSize(screen.height, screen.height, screen.dpi);
        const TRect area = Rect(0, 0, screen.width, screen.height);
        std::vector<double> captionTimes, without, with;
        for (int round = 0; round < 2 * kRounds; ++round) {
            const bool captioned = round % 2 == 1;
            const auto start = Clock::now();
            TJPEGImage picture;
            picture.LoadFromBytes(photo);
            TImage image;
            image.SetCenter(true);
            image.SetParentClientSize(screen.width, screen.height);
            image.Picture().Assign(picture);
            LayoutPicture(image, smKeepAspect);
            image.Prepare();
            if (captioned) {
                const auto captionStart = Clock::now();
                // Folders named like a user's, a different one each time (the date is
                // the photo's own).
                const std::string path =
                    "C:\\写真\\" + DateOf(round) + " 家族旅行\\IMG_" + std::to_string(round) + ".JPG";
                const auto caption = MakeCaption(style, path, picture, area, metrics);
                captionTimes.push_back(Milliseconds(Clock::now() - captionStart));
                if (!caption) {
                    std::fprintf(stderr, "no caption made\n");
                    return 1;
                }
            }
            (captioned ? with : without).push_back(Milliseconds(Clock::now() - start));
        }
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d@%d", screen.width, screen.height, screen.dpi);
        const double firstTime = first ? captionTimes.front() : 0;
        if (first) captionTimes.erase(captionTimes.begin());
        first = false;
        std::printf("%-16s %10.2f %10.1f %10.2f %10.1f %10.1f %10.2f\n", name, Median(captionTimes), firstTime,
                    *std::max_element(captionTimes.begin(), captionTimes.end()), Median(without), Median(with),
                    Median(with) - Median(without));
    }
    return 0;
}
