// Times "file to the pixels of a 1920 x 1080 screen in size mode 2" for a 6000 x
// 4000 photo-like JPEG beside the same file carrying an EXIF orientation and a
// Display P3 profile (which the drawing turns and converts to sRGB). Each draw is
// a fresh process; the kinds alternate, and the medians are compared.
//
// Usage: bench_metadata_bench [folder for the generated pictures] [runs]
// (internally also: --draw <file>, run in fresh processes).
#include "base/Files.h"
#include "picture/Jpeg.h"

#include "bench/PhotoPictures.h"
#include "bench/Usage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <jpeglib.h>
#include <lcms2.h>

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Size mode 2: one side equals the screen's, the aspect ratio kept, centred.
TRect ModeTwoDestination(int width, int height) {
    // The smaller ratio wins so that both sides fit. For 6000 x 4000 the ratios are 0.32 and 0.27,
    // so 0.27 gives 1620 x 1080, and the 300 spare columns leave 150 on the left.
    const double scale =
        std::min(static_cast<double>(kScreenWidth) / width, static_cast<double>(kScreenHeight) / height);
    const int w = static_cast<int>(width * scale), h = static_cast<int>(height * scale);
    const int left = (kScreenWidth - w) / 2, top = (kScreenHeight - h) / 2;
    return Rect(left, top, left + w, top + h);
}

// CPU time of this process: on a machine shared with other work, the figure that
// the others disturb least.
double CpuMilliseconds() {
    // RUSAGE_SELF sums the CPU time of all threads in the process, so a draw that uses several
    // threads can show more CPU than elapsed time.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs in the child process and prints elapsed and CPU milliseconds, in the order in which main's
// fscanf reads them. The screen buffer is made before either clock starts, so its allocation is
// not counted.
int DrawOne(const std::string& path) {
    PixelBuffer screen(kScreenWidth, kScreenHeight);
    const double cpuStart = CpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    TJPEGImage picture;
    picture.LoadFromFile(path);
    picture.Draw(screen, ModeTwoDestination(picture.Width(), picture.Height()),
                 Rect(0, 0, kScreenWidth, kScreenHeight));
    std::printf("%.3f %.3f\n", Milliseconds(start), CpuMilliseconds() - cpuStart);
    // The exit status is 1 when the centre pixel is white, which is not a failure; main therefore
    // judges a child by its printed figures and ignores the status.
    return screen.Pixel(kScreenWidth / 2, kScreenHeight / 2) == 0xFFFFFFFF;  // keeps the draw
}

// Builds one JPEG marker segment. The big-endian length counts its own two bytes but not the
// marker: the 32-byte EXIF payload gives 34, stored as 00 22. A payload may hold at most 65533
// bytes, as the length has only 16 bits.
std::string Segment(int marker, const std::string& payload) {
    const size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           payload;
}

// EXIF (big-endian) with the orientation tag only.
std::string Exif(int orientation) {
    const char tiff[] = {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
                         0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<char>(orientation),
                         0,    0,    0, 0,  0, 0};
    // Both lengths are given explicitly because the data contains zero bytes, at which a plain C
    // string conversion would stop.
    return std::string("Exif\0\0", 6) + std::string(tiff, sizeof tiff);
}

// Builds the profile in memory with Little CMS and puts the ICC header before it, marked as chunk
// 1 of 1. The whole profile must therefore fit into a single segment, beside the 14 header bytes.
std::string DisplayP3Chunk() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // Parametric type 4 takes gamma, a, b, c, d: from d upwards the result is (a*x + b)^gamma,
    // below it c*x. At x = 0.04045 both branches give about 0.0031, so the curve has no visible
    // step.
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile keeps its own copy of the curve, and the three channels share one pointer, so it
    // is freed exactly once.
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // With no buffer, this first call only reports the size needed; the second one fills the
    // string.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return std::string("ICC_PROFILE\0\1\1", 14) + bytes;
}

// Takes a copy, so sorting leaves the caller's run order alone. Needs at least one value; an even
// count gives the upper of the two middle values, such as the third of four.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Tested before the other options because the children started below re-enter main here, and
    // their output must be the two figures alone.
    if (argc == 3 && std::string(argv[1]) == "--draw") return DrawOne(argv[2]);
    if (argc > 1 && bench::IsOption(argv[1]))
        return bench::AnswerOption(argv[1],
                                   "Usage: bench_metadata_bench [folder for the generated pictures] [runs]\n"
                                   "Times a 6000x4000 JPEG drawn on a 1920x1080 screen beside the same file with an\n"
                                   "EXIF orientation and a Display P3 profile. The folder defaults to\n"
                                   "/tmp/tolvex-metadata-bench, the runs to 9.\n");
    const std::string folder = argc > 1 ? argv[1] : "/tmp/tolvex-metadata-bench";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    std::system(("mkdir -p '" + folder + "'").c_str());
    const std::string plainPath = folder + "/plain.jpg";
    // An existing plain picture is reused, so a change to the generator shows only after the file
    // is deleted; the tagged copies are written anew each time.
    if (!files::fileExists(plainPath)) files::writeAllReplacing(plainPath, bench::PhotoJpeg(6000, 4000, 2));
    const std::string plain = files::readAll(plainPath);
    struct Kind {
        const char* what;
        std::string path;
        std::vector<double> inside, whole, cpu;
    };
    // The untagged picture must stay first: the report takes kinds[0] as the base of every
    // percentage.
    std::vector<Kind> kinds{{"untagged", plainPath, {}, {}, {}}};
    // In EXIF, 3 stands for a half turn and 6 for a quarter turn, which swaps width and height.
    const struct {
        const char* what;
        int orientation;  // 0: no EXIF
        bool profile;
    } tagged[] = {{"orientation 3", 3, false},
                  {"Display P3", 0, true},
                  {"orientation 3 + Display P3", 3, true},
                  {"orientation 6 + Display P3", 6, true}};
    for (const auto& t : tagged) {
        const std::string path = folder + "/tagged-" + std::to_string(kinds.size()) + ".jpg";
        // The first two bytes are the JPEG start marker, which has to stay in front, so the
        // segments go right after it. The rest is copied unchanged, so every kind decodes the same
        // compressed data.
        files::writeAllReplacing(path, plain.substr(0, 2) + (t.orientation ? Segment(0xE1, Exif(t.orientation)) : "") +
                                           (t.profile ? Segment(0xE2, DisplayP3Chunk()) : "") + plain.substr(2));
        kinds.push_back({t.what, path, {}, {}, {}});
    }
    // Each round draws every kind once, so a slow spell of the machine falls on all of them rather
    // than on one.
    for (int run = 0; run < runs; ++run) {
        for (Kind& kind : kinds) {
            const auto start = std::chrono::steady_clock::now();
            FILE* child = popen(("'" + std::string(argv[0]) + "' --draw '" + kind.path + "'").c_str(), "r");
            double inside = 0, cpu = 0;
            // A child that cannot start or load its picture prints no pair of numbers, and the
            // whole benchmark then ends with status 1.
            if (!child || std::fscanf(child, "%lf %lf", &inside, &cpu) != 2) return 1;
            // Waits for the child to exit, so the whole-process time taken next covers the shell,
            // start-up, drawing and shutdown.
            pclose(child);
            kind.whole.push_back(Milliseconds(start));
            kind.inside.push_back(inside);
            kind.cpu.push_back(cpu);
        }
    }
    std::printf("6000 x 4000 JPEG to 1920 x 1080 in size mode 2, %d alternating runs, medians:\n", runs);
    for (const Kind& kind : kinds) {
        // Percentage difference from the base: 110 ms against 100 ms gives +10.0, and the untagged
        // row, compared with itself, gives +0.0.
        auto change = [&](double value, double base) { return 100 * (value / base - 1); };
        std::printf(
            "  %-28s whole process %7.1f ms (%+5.1f%%), load + draw %7.1f ms (%+5.1f%%), its CPU %7.1f ms (%+5.1f%%)\n",
            kind.what, Median(kind.whole), change(Median(kind.whole), Median(kinds[0].whole)), Median(kind.inside),
            change(Median(kind.inside), Median(kinds[0].inside)), Median(kind.cpu),
            change(Median(kind.cpu), Median(kinds[0].cpu)));
    }
    return 0;
}
