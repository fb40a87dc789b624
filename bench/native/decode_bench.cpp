// Times "file to the pixels of a 1920 x 1080 screen in size mode 2" for large JPEG
// and BMP pictures, beside libjpeg-turbo's djpeg and ImageMagick's convert on the
// same files, and reports the ratios and the peak memory of our decode.
//
// Usage: bench_decode_bench [folder for the generated pictures]
// (internally also: --draw <file> and --read <file>, run in fresh processes).
#include "base/Files.h"
#include "base/SysUtils.h"
#include "picture/Bitmap.h"
#include "picture/Jpeg.h"
#include "picture/PictureKinds.h"

#include "bench/PhotoPictures.h"
#include "bench/Usage.h"
#include "bench/native/ChildProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kRuns = 5;

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double CpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Size mode 2 for a landscape picture: as wide as the screen, centred.
TRect ModeTwoDestination(int width, int height) {
    const long double ratio = static_cast<long double>(height) / width;
    const int scaledHeight = static_cast<int>(ratio * kScreenWidth);
    const int top = (kScreenHeight - scaledHeight) / 2;
    return Rect(0, top, kScreenWidth, top + scaledHeight);
}

// Child process: load and draw one picture, print milliseconds and the memory
// taken above the idle process.
int DrawOne(const std::string& path) {
    PixelBuffer screen(kScreenWidth, kScreenHeight);
    const long idle = PeakKilobytes();
    const double cpuStart = CpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TGraphic> picture = PictureKindOf(path)->create();
    picture->LoadFromFile(path);
    picture->Draw(screen, ModeTwoDestination(picture->Width(), picture->Height()),
                  Rect(0, 0, kScreenWidth, kScreenHeight));
    const double elapsed = Milliseconds(start);
    std::printf("%.3f %ld %.3f\n", elapsed, PeakKilobytes() - idle, CpuMilliseconds() - cpuStart);
    return screen.Pixel(kScreenWidth / 2, kScreenHeight / 2) == 0xFFFFFFFF;  // keeps the draw
}

int ReadOne(const std::string& path) {
    const double cpuStart = CpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    const std::string bytes = files::readAll(path);
    std::printf("%.3f 0 %.3f\n", Milliseconds(start), CpuMilliseconds() - cpuStart);
    return bytes.empty();
}

struct Measure {
    double milliseconds = 0;     // wall time
    double cpuMilliseconds = 0;  // user + system time of the whole process
    double peakMebibytes = 0;
};

// Runs a command `kRuns` times; keeps the fastest run. `reportsItself`: the
// command prints its own time and memory (our child modes); otherwise the wall
// time of the whole process is taken.
Measure Run(const std::vector<std::string>& command, bool reportsItself, int runs = kRuns) {
    Measure best{1e18, 1e18, 0};
    for (int run = 0; run < runs; ++run) {
        const bench::ChildRun child = bench::RunChild(command, reportsItself);
        const int status = child.status;
        const double wall = child.wall, cpu = child.cpu;
        const std::string& output = child.output;
        if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && !reportsItself)) {
            std::fprintf(stderr, "failed: %s\n", command[0].c_str());
            return Measure{NAN, NAN, NAN};
        }
        Measure measure{wall, cpu, 0};
        if (reportsItself) {
            long kilobytes = 0;
            std::sscanf(output.c_str(), "%lf %ld %lf", &measure.milliseconds, &kilobytes, &measure.cpuMilliseconds);
            measure.peakMebibytes = kilobytes / 1024.0;
        }
        if (measure.milliseconds < best.milliseconds) {
            best.milliseconds = measure.milliseconds;
            best.peakMebibytes = measure.peakMebibytes;
        }
        best.cpuMilliseconds = std::min(best.cpuMilliseconds, measure.cpuMilliseconds);
    }
    return best;
}

void WriteJpeg(const std::string& path, int width, int height, int subsampling) {
    std::ofstream(path, std::ios::binary) << bench::PhotoJpeg(width, height, subsampling);
}

void WriteBmp(const std::string& path, int width, int height) {
    std::ofstream(path, std::ios::binary) << bench::PhotoBmp(width, height);
}

// A non-interlaced 8-bit RGB PNG.
void WritePng(const std::string& path, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    bench::PhotoRgbRows(width, height, bench::JpegOptions{}, [&](unsigned char* row) { png_write_row(png, row); });
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A lossy WebP of quality 90.
void WriteWebP(const std::string& path, int width, int height) {
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 3);
    bench::PhotoRgbRows(width, height, bench::JpegOptions{},
                        [&](unsigned char* row) { pixels.insert(pixels.end(), row, row + width * 3); });
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeRGB(pixels.data(), width, height, width * 3, 90, &output);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(output), static_cast<std::streamsize>(size));
    WebPFree(output);
}

std::string FileSize(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", info.st_size / 1e6);
    return text;
}

void PrintRow(const char* what, const Measure& measure) {
    std::printf("  %-36s %9.1f ms wall %9.1f ms CPU", what, measure.milliseconds, measure.cpuMilliseconds);
    if (measure.peakMebibytes > 0) std::printf("   peak +%.1f MiB", measure.peakMebibytes);
    std::printf("\n");
}

void PrintRatio(const char* what, const Measure& ours, const Measure& other, double target) {
    const double wall = ours.milliseconds / other.milliseconds;
    const double cpu = ours.cpuMilliseconds / other.cpuMilliseconds;
    std::printf("  %-36s %9.2f wall    %9.2f CPU     (target <= %.2f: %s)\n", what, wall, cpu, target,
                wall <= target && cpu <= target ? "met" : (wall <= target || cpu <= target ? "met in one" : "NOT met"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--draw") == 0) return DrawOne(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return ReadOne(argv[2]);

    if (argc > 1 && bench::IsOption(argv[1]))
        return bench::AnswerOption(argv[1],
                                   "Usage: bench_decode_bench [folder for the generated pictures]\n"
                                   "Times large JPEG, PNG, WebP and BMP pictures drawn on a 1920x1080 screen, beside\n"
                                   "djpeg, convert, pngtopnm and dwebp. The folder defaults to decode-bench-files\n"
                                   "beside the program.\n");
    const std::string self = argv[0];
    const std::string folder = argc > 1 ? argv[1] : self.substr(0, self.find_last_of('/') + 1) + "decode-bench-files";
    mkdir(folder.c_str(), 0755);
    const std::string jpeg420 = folder + "/photo-6000x4000-420.jpg";
    const std::string jpeg444 = folder + "/photo-6000x4000-444.jpg";
    const std::string jpegHd = folder + "/photo-1920x1080-420.jpg";
    const std::string bmp = folder + "/photo-4000x3000-24.bmp";
    if (!bench::Exists(jpeg420)) WriteJpeg(jpeg420, 6000, 4000, 2);
    if (!bench::Exists(jpeg444)) WriteJpeg(jpeg444, 6000, 4000, 1);
    if (!bench::Exists(jpegHd)) WriteJpeg(jpegHd, 1920, 1080, 2);
    if (!bench::Exists(bmp)) WriteBmp(bmp, 4000, 3000);

    const bool haveDjpeg = bench::HaveProgram("djpeg");
    const bool haveConvert = bench::HaveProgram("convert");
    std::printf(
        "File to the pixels of a %dx%d screen in size mode 2, fastest of %d runs. Ours: wall and CPU\n"
        "(user + system) time of load + draw, measured inside a fresh process; djpeg and convert: wall\n"
        "and CPU time of the whole process.\n",
        kScreenWidth, kScreenHeight, kRuns);
    const struct {
        const char* title;
        const std::string& path;
        bool large;
    } jpegs[] = {{"JPEG 6000x4000 4:2:0", jpeg420, true},
                 {"JPEG 6000x4000 4:4:4", jpeg444, true},
                 {"JPEG 1920x1080 4:2:0", jpegHd, false}};
    for (const auto& jpeg : jpegs) {
        std::printf("\n%s (%s)\n", jpeg.title, FileSize(jpeg.path).c_str());
        const Measure ours = Run({self, "--draw", jpeg.path}, true);
        PrintRow("Tolvex TJPEGImage load + draw", ours);
        Measure djpegFull{NAN, NAN, 0}, convert{NAN, NAN, 0};
        if (haveDjpeg) {
            djpegFull = Run({"djpeg", "-dct", "int", "-outfile", "/dev/null", jpeg.path}, false);
            PrintRow("djpeg full size", djpegFull);
            if (jpeg.large)
                PrintRow("djpeg -scale 3/8",
                         Run({"djpeg", "-dct", "int", "-scale", "3/8", "-outfile", "/dev/null", jpeg.path}, false));
        }
        if (haveConvert) {
            convert = Run({"convert", jpeg.path, "-resize", "1920x1280", "bmp:/dev/null"}, false);
            PrintRow("convert -resize 1920x1280", convert);
        }
        if (haveDjpeg) PrintRatio("ours / djpeg full size", ours, djpegFull, 1.0);
        if (haveConvert) PrintRatio("ours / convert", ours, convert, 0.25);
        if (jpeg.large)
            std::printf("  %-36s %9.1f MiB (target <= 64: %s)\n", "peak memory above the idle process",
                        ours.peakMebibytes, ours.peakMebibytes <= 64 ? "met" : "NOT met");
    }

    // PNG and WebP against their libraries' own tools decoding at full size; the
    // runs alternate between ours and theirs, as the machine's load varies.
    const std::string png = folder + "/photo-6000x4000.png";
    const std::string webp = folder + "/photo-6000x4000-q90.webp";
    if (!bench::Exists(png)) WritePng(png, 6000, 4000);
    if (!bench::Exists(webp)) WriteWebP(webp, 6000, 4000);
    const struct {
        const char* title;
        const std::string& path;
        const char* tool;
        std::vector<std::string> command;
    } others[] = {{"PNG 6000x4000 RGB non-interlaced", png, "pngtopnm", {"pngtopnm", png}},
                  {"WebP 6000x4000 lossy q90", webp, "dwebp", {"dwebp", "-quiet", webp, "-ppm", "-o", "/dev/null"}}};
    for (const auto& other : others) {
        std::printf("\n%s (%s)\n", other.title, FileSize(other.path).c_str());
        if (!bench::HaveProgram(other.tool)) {
            std::printf("  %s missing\n", other.tool);
            continue;
        }
        Measure ours{1e18, 1e18, 0}, theirs{1e18, 1e18, 0};
        for (int run = 0; run < kRuns; ++run) {
            const Measure a = Run({self, "--draw", other.path}, true, 1);
            const Measure b = Run(other.command, false, 1);
            if (a.milliseconds < ours.milliseconds) ours = a;
            if (b.milliseconds < theirs.milliseconds) theirs = b;
        }
        PrintRow("Tolvex load + draw", ours);
        PrintRow((std::string(other.tool) + " full size").c_str(), theirs);
        PrintRatio((std::string("ours / ") + other.tool).c_str(), ours, theirs, 1.2);
        std::printf("  %-36s %9.1f MiB (target <= 64: %s)\n", "peak memory above the idle process", ours.peakMebibytes,
                    ours.peakMebibytes <= 64 ? "met" : "NOT met");
    }

    std::printf("\nBMP 4000x3000 24-bit (%s)\n", FileSize(bmp).c_str());
    const Measure ours = Run({self, "--draw", bmp}, true);
    PrintRow("Tolvex TBitmap load + draw", ours);
    const Measure raw = Run({self, "--read", bmp}, true);
    PrintRow("reading the file", raw);
    if (haveConvert)
        PrintRow("convert -resize 1920x1440", Run({"convert", bmp, "-resize", "1920x1440", "bmp:/dev/null"}, false));
    PrintRatio("ours / reading the file", ours, raw, 2.0);
    return 0;
}
