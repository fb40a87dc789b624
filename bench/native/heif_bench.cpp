// HEIC and AVIF photos of a phone's size, drawn natively:
//  - the whole process of our draw of each file on a 1920 x 1080 screen in size
//    mode 2 (bench_decode_bench --draw: start, read, decode, scale, blend) beside the
//    whole process of libheif's own `heif-dec` (built by the set-up from the same
//    source) writing the same file to y4m;
//    runs alternate, medians of wall and CPU (user + system) time;
//  - the peak memory of that draw above the idle process (bench_memory_bench --draw
//    <file> mode2), against the picture's full pixels plus two screens.
// The two files are made once with libheif's encoders (x265, aom) from camera-like
// pixels and kept.
//
// Usage: bench_heif_bench [folder for the generated pictures] [rounds]
//        bench_heif_bench --write-heif <folder>
//        bench_heif_bench --write-single <folder>
#include "bench/PhotoPictures.h"
#include "bench/Usage.h"
#include "bench/native/ChildProcess.h"
#include "tests/unit/HeifFormats.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] =
    "Usage: bench_heif_bench [folder for the generated pictures] [rounds]\n"
    "       bench_heif_bench --write-heif <folder>\n"
    "       bench_heif_bench --write-single <folder>\n"
    "Times 4032x3024 and 8064x6048 HEICs and AVIFs (grids of 512x512 tiles, quality 90) drawn\n"
    "on a 1920x1080 screen in size mode 2,\n"
    "each in a fresh process, beside `heif-dec FILE OUT.y4m` (rounds alternating runs\n"
    "each, 7 unless given), and the peak memory of the draw above the idle process. The\n"
    "folder defaults to heif-bench-files beside the program. --write-heif only writes the\n"
    "pictures into the folder (for the same files elsewhere, under Wine); --write-single writes\n"
    "an 8064x6048 HEIC of one coded picture, timed by no benchmark here (bench_exit_bench).\n";

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kDefaultRounds = 7;
constexpr int kTile = 512;

// A file of the bench: its name, size, codec and libheif's quality for it (0 to 100,
// the same scale for both codecs: x265's rate factor and aom's quantizer level).
struct HeifPhoto {
    const char* name;
    int width, height;
    heif_compression_format format;
    int quality;
    int tile = kTile;  // 0: one coded picture
};

// Grids of 512 x 512 tiles, as phones store their photos: 12 MP and 48 MP.
constexpr HeifPhoto kPhotos[] = {
    {"camera-4032x3024-grid-q90.heic", 4032, 3024, heif_compression_HEVC, 90},
    {"camera-4032x3024-grid-q90.avif", 4032, 3024, heif_compression_AV1, 90},
    {"camera-8064x6048-grid-q90.heic", 8064, 6048, heif_compression_HEVC, 90},
    {"camera-8064x6048-grid-q90.avif", 8064, 6048, heif_compression_AV1, 90},
};

// What phones without grids write, for the benchmark of the end of a run during a
// decode; not timed here.
constexpr HeifPhoto kSinglePhotos[] = {
    {"camera-8064x6048-single-q90.heic", 8064, 6048, heif_compression_HEVC, 90, 0},
};

std::string CameraHeif(const HeifPhoto& photo) {
    picture_formats::Rgba picture{photo.width, photo.height, {}};
    picture.bytes.reserve(static_cast<size_t>(photo.width) * photo.height * 4);
    bench::JpegOptions sensor;
    sensor.brightnessNoise = bench::kSensorBrightnessNoise;
    sensor.colourNoise = bench::kSensorColourNoise;
    bench::PhotoRgbRows(photo.width, photo.height, sensor, [&picture, &photo](const unsigned char* row) {
        for (int x = 0; x < photo.width; ++x) {
            picture.bytes.insert(picture.bytes.end(), row + 3 * x, row + 3 * x + 3);
            picture.bytes.push_back(255);
        }
    });
    heif_formats::HeifForm form;
    form.format = photo.format;
    form.quality = photo.quality;
    form.tileWidth = form.tileHeight = photo.tile;
    form.fastEncoder = true;
    return heif_formats::EncodeHeif(picture, form);
}

// Writes the pictures missing from the folder; false when one could not be written.
template <size_t count>
bool WritePhotos(const std::string& folder, const HeifPhoto (&photos)[count]) {
    mkdir(folder.c_str(), 0755);
    for (const HeifPhoto& photo : photos) {
        const std::string path = folder + "/" + photo.name;
        if (bench::Exists(path)) continue;
        std::fprintf(stderr, "writing %s\n", path.c_str());
        const std::string bytes = CameraHeif(photo);
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

// Our draw child's exit status carries a pixel so that the draw is kept: only a
// failure to start or a crash counts; heif-dec must succeed.
bool Succeeded(const bench::ChildRun& run, bool exitCodeCounts) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) != 127 && (!exitCodeCounts || WEXITSTATUS(run.status) == 0);
}

struct Timings {
    std::vector<double> wall, cpu, peak;
    void Add(const bench::ChildRun& run) {
        wall.push_back(run.wall);
        cpu.push_back(run.cpu);
        peak.push_back(run.peakKilobytes / 1024.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-heif") == 0) return WritePhotos(argv[2], kPhotos) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--write-single") == 0) return WritePhotos(argv[2], kSinglePhotos) ? 0 : 1;
    if (argc > 1 && bench::IsOption(argv[1])) return bench::AnswerOption(argv[1], kUsage);
    const std::string self = argv[0];
    const std::string binFolder = self.substr(0, self.find_last_of('/') + 1);
    const std::string drawer = binFolder + "bench_decode_bench";
    const std::string measurer = binFolder + "bench_memory_bench";
    const std::string folder = argc > 1 ? argv[1] : binFolder + "heif-bench-files";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
    // Written by a process of its own: a child forked from a process that had encoded
    // them would start with its memory, and heif-dec's peak would count it.
    if (bench::RunChild({self, "--write-heif", folder}, false, true).status != 0) return 1;
    if (!bench::Exists(TOLVEX_HEIF_DEC) || !bench::Exists(drawer) || !bench::Exists(measurer)) {
        std::printf("%s, %s or %s missing\n", TOLVEX_HEIF_DEC, drawer.c_str(), measurer.c_str());
        return 1;
    }
    const std::string scratch = folder + "/scratch.y4m";

    // The bound for a 12 MP photo: one row of tiles and two screens, about.
    constexpr double kPeakBound12Mp = 48;
    std::printf(
        "Photos (grids of %dx%d tiles) drawn on a %dx%d screen in size mode 2 (bench_decode_bench --draw,\n"
        "the whole process) beside `heif-dec FILE OUT.y4m` (the whole process, libheif's own decoder of\n"
        "the same build): %d alternating rounds, medians of wall and CPU (user + system) time in ms;\n"
        "targets ours <= 1.0 x heif-dec's wall and <= 1.1 x its CPU. Peak memory of the draw above the\n"
        "idle process (bench_memory_bench --draw FILE mode2), target <= %.0f MiB for 12 MP; beside it\n"
        "heif-dec's whole peak resident size.\n\n",
        kTile, kTile, kScreenWidth, kScreenHeight, rounds, kPeakBound12Mp);
    std::printf("  %-31s %5s %8s %8s %8s %8s %6s %6s %-7s %9s %-8s %9s\n", "file", "bpp", "ours ms", "ours CPU",
                "dec ms", "dec CPU", "wall x", "CPU x", "targets", "peak MiB", "<= 48", "dec MiB");
    for (const HeifPhoto& photo : kPhotos) {
        const std::string path = folder + "/" + photo.name;
        const double bitsPerPixel = bench::SizeOfFile(path) * 8.0 / (static_cast<double>(photo.width) * photo.height);
        Timings ours, convert;
        bool failed = false;
        for (int round = 0; round < rounds && !failed; ++round) {
            const bench::ChildRun draw = bench::RunChild({drawer, "--draw", path}, false);
            const bench::ChildRun written = bench::RunChild({TOLVEX_HEIF_DEC, "--quiet", path, scratch}, false);
            failed = !Succeeded(draw, false) || !Succeeded(written, true);
            ours.Add(draw);
            convert.Add(written);
        }
        std::remove(scratch.c_str());
        const bench::ChildRun memory = bench::RunChild({measurer, "--draw", path, "mode2"}, true);
        double peak = NAN;
        if (failed || !Succeeded(memory, false) || std::sscanf(memory.output.c_str(), "%lf", &peak) != 1) {
            std::printf("  %-27s failed\n", photo.name);
            continue;
        }
        const double wallRatio = bench::Median(ours.wall) / bench::Median(convert.wall);
        const double cpuRatio = bench::Median(ours.cpu) / bench::Median(convert.cpu);
        const bool twelve = int64_t{photo.width} * photo.height <= 4032 * 3024;
        std::printf("  %-31s %5.2f %8.1f %8.1f %8.1f %8.1f %6.2f %6.2f %-7s %9.1f %-8s %9.1f\n", photo.name,
                    bitsPerPixel, bench::Median(ours.wall), bench::Median(ours.cpu), bench::Median(convert.wall),
                    bench::Median(convert.cpu), wallRatio, cpuRatio,
                    wallRatio <= 1.0 && cpuRatio <= 1.1 ? "met" : "NOT met", peak,
                    !twelve                  ? "-"
                    : peak <= kPeakBound12Mp ? "met"
                                             : "NOT met",
                    bench::Median(convert.peak));
    }
    return 0;
}
