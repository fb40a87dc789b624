// The memory a picture takes on its way to a 1920 x 1080 screen, each picture in a
// fresh process: the peak resident size and the highest address space above the
// idle process while it is loaded and drawn, and what stays resident once it is let
// go (the kept blocks). A second load and draw of the same file then shows whether
// it finds its memory in place: its time and its page faults.
//
// Usage: bench_memory_bench [folder for the generated pictures]
// (internally also: --draw <file> <stretch|fit|mode2>, run in a fresh process).
#include "picture/Graphics.h"
#include "picture/PictureKinds.h"

#include "bench/PhotoPictures.h"
#include "bench/Usage.h"
#include "bench/native/ChildProcess.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

constexpr char kUsage[] =
    "Usage: bench_memory_bench [folder for the generated pictures]\n"
    "Draws wide and large pictures on a 1920x1080 screen, each in a fresh process, and\n"
    "prints the memory each takes: peak resident size and address space above the idle\n"
    "process, and what stays resident after the picture is let go. The folder defaults\n"
    "to memory-bench-files beside the program.\n";

// A field of /proc/self/status, in KiB.
long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return -1;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

enum class Placing { Stretch, Fit, ModeTwo };

// Where a picture goes: stretched over the screen; as large as fits, centred; or as
// size mode 2 places it, one side as long as the screen's (the width for a landscape
// picture, the height otherwise), centred and cut off where it overflows.
TRect Destination(const TGraphic& picture, Placing placing) {
    if (placing == Placing::Stretch) return Rect(0, 0, kScreenWidth, kScreenHeight);
    int width = kScreenWidth, height = kScreenHeight;
    if (placing == Placing::ModeTwo) {
        if (picture.Width() > picture.Height())
            height = static_cast<int>(int64_t{picture.Height()} * kScreenWidth / picture.Width());
        else
            width = static_cast<int>(int64_t{picture.Width()} * kScreenHeight / picture.Height());
    } else {
        const double scale = std::min(static_cast<double>(kScreenWidth) / picture.Width(),
                                      static_cast<double>(kScreenHeight) / picture.Height());
        width = static_cast<int>(picture.Width() * scale);
        height = static_cast<int>(picture.Height() * scale);
    }
    const int left = (kScreenWidth - width) / 2, top = (kScreenHeight - height) / 2;
    return Rect(left, top, left + width, top + height);
}

// Child process: prints peak resident, peak address space and kept resident above
// idle (MiB), then the second draw's milliseconds and minor page faults.
int DrawOne(const std::string& path, Placing placing) {
    PixelBuffer screen(kScreenWidth, kScreenHeight);
    screen.Fill(Rect(0, 0, kScreenWidth, kScreenHeight), 0);
    // One heap for all threads: glibc otherwise reserves (never commits) 64 to 128
    // MiB of address space for a heap of the first thread that frees memory. And the
    // idle process has run a thread once, whose stack glibc keeps for the next one.
    // Neither is the picture's memory, nor exists as such on Windows.
    mallopt(M_ARENA_MAX, 1);
    std::thread([] { delete new int(1); }).join();
    const long idleResident = StatusKilobytes("VmRSS");
    const long idleSpace = StatusKilobytes("VmSize");
    uint32_t seen = 0;
    {
        std::unique_ptr<TGraphic> picture = PictureKindOf(path)->create();
        picture->LoadFromFile(path);
        picture->Draw(screen, Destination(*picture, placing), Rect(0, 0, kScreenWidth, kScreenHeight));
        seen = screen.Pixel(kScreenWidth / 2, kScreenHeight / 2);
    }
    const long peakResident = StatusKilobytes("VmHWM");
    const long peakSpace = StatusKilobytes("VmPeak");
    const long keptResident = StatusKilobytes("VmRSS");
    const long faults = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_ptr<TGraphic> picture = PictureKindOf(path)->create();
        picture->LoadFromFile(path);
        picture->Draw(screen, Destination(*picture, placing), Rect(0, 0, kScreenWidth, kScreenHeight));
    }
    const double again = Milliseconds(start);
    std::printf("%.1f %.1f %.1f %.1f %ld\n", (peakResident - idleResident) / 1024.0, (peakSpace - idleSpace) / 1024.0,
                (keptResident - idleResident) / 1024.0, again, MinorFaults() - faults);
    return seen == 0xFFFFFFFF;  // keeps the draw
}

// A PNG of one row of one colour: a few KiB of file for megabytes of pixels.
void WriteWidePng(const std::string& path, int width) {
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3, 0x80);
    png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

double FileMebibytes(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return static_cast<double>(info.st_size) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--draw") == 0) {
        const std::string placing = argv[3];
        return DrawOne(argv[2], placing == "stretch" ? Placing::Stretch
                                : placing == "mode2" ? Placing::ModeTwo
                                                     : Placing::Fit);
    }
    if (argc > 1 && bench::IsOption(argv[1])) return bench::AnswerOption(argv[1], kUsage);
    const std::string self = argv[0];
    const std::string folder = argc > 1 ? argv[1] : self.substr(0, self.find_last_of('/') + 1) + "memory-bench-files";
    mkdir(folder.c_str(), 0755);

    struct Picture {
        std::string name;
        bool stretch;
        std::string (*write)();
    };
    const Picture pictures[] = {
        {"wide-1000000x1.png", true, nullptr},
        {"wide-1048576x1.bmp", true, [] { return bench::PhotoBmp(1048576, 1); }},
        {"progressive-12000x8000-420.jpg", false,
         [] {
             bench::JpegOptions options;
             options.subsampling = 2;
             options.progressive = true;
             return bench::PhotoJpeg(12000, 8000, options);
         }},
        {"progressive-5120x2880-444.jpg", false,
         [] {
             bench::JpegOptions options;
             options.subsampling = 1;
             options.progressive = true;
             return bench::PhotoJpeg(5120, 2880, options);
         }},
    };
    std::printf("Drawn on %dx%d in a fresh process (MiB above the idle process); then drawn again.\n", kScreenWidth,
                kScreenHeight);
    std::printf("%-34s %9s %10s %14s %9s %13s %12s\n", "picture", "file MiB", "peak RSS", "address space", "kept RSS",
                "again ms", "again faults");
    for (const Picture& picture : pictures) {
        const std::string path = folder + "/" + picture.name;
        if (!bench::Exists(path)) {
            if (picture.write)
                std::ofstream(path, std::ios::binary) << picture.write();
            else
                WriteWidePng(path, 1000000);
        }
        const bench::ChildRun child =
            bench::RunChild({self, "--draw", path, picture.stretch ? "stretch" : "fit"}, true);
        double peak = 0, space = 0, kept = 0, again = 0;
        long faults = 0;
        if (!WIFEXITED(child.status) ||
            std::sscanf(child.output.c_str(), "%lf %lf %lf %lf %ld", &peak, &space, &kept, &again, &faults) != 5) {
            std::printf("%-34s failed\n", picture.name.c_str());
            continue;
        }
        std::printf("%-34s %9.2f %10.1f %14.1f %9.1f %13.1f %12ld\n", picture.name.c_str(), FileMebibytes(path), peak,
                    space, kept, again, faults);
    }
    return 0;
}
