// What users see of camera-like photographs, natively:
//  - the whole process of drawing one photo (bench_decode_bench --draw: load, decode,
//    scale to a 1920 x 1080 screen, blend) beside the whole process of
//    `djpeg -dct int` decoding the same file at full size; runs alternate, medians;
//  - the memory of a running slideshow over 500 slides (the slideshow's own slide
//    advance, which loads, lays out and renders, then a paint of the whole screen):
//    its peak and its steady size above the idle process.
//
// Usage: bench_photo_bench [folder for the generated pictures]
// (internally also: --slideshow <width> <height> <file>..., run in a fresh process).
#include "base/SysUtils.h"
#include "show/SlideShow.h"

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

namespace {

constexpr int kRuns = 7;
constexpr int kSlides = 500;

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One run of a whole process, its output thrown away.
struct Process {
    double wall = NAN;  // from fork to exit, milliseconds
    double cpu = NAN;   // user + system
};

Process RunProcess(const std::vector<std::string>& command) {
    const bench::ChildRun child = bench::RunChild(command, false);
    const int status = child.status;
    Process run;
    run.wall = child.wall;
    run.cpu = child.cpu;
    // The draw child's exit status carries a pixel so the draw is kept: only a
    // failure to start or a crash counts.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
        std::fprintf(stderr, "failed: %s\n", command[0].c_str());
        return Process{};
    }
    return run;
}

// --- Slideshow memory -------------------------------------------------------

struct ProcessMemory {
    long residentKilobytes = 0;
    long peakKilobytes = 0;
};

ProcessMemory ReadMemory() {
    ProcessMemory memory;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) memory.residentKilobytes = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) memory.peakKilobytes = std::atol(line.c_str() + 6);
    }
    return memory;
}

class StoppedTimer : public IntervalTimer {
public:
    int Interval() const override { return interval_; }
    void SetInterval(int milliseconds) override { interval_ = milliseconds; }

private:
    int interval_ = 0;
};

// Child process: a slideshow of the files on a screen of width x height in size
// mode 2, kSlides slides, each advanced by the slideshow's own code and then painted
// whole into the window's pixels. Prints the memory above the idle process (peak,
// and resident after the last slide), and the median time of a slide.
int RunSlideShow(int width, int height, const std::vector<std::string>& paths) {
    SlideShow show;
    TImage image;
    image.SetCenter(true);
    image.SetParentClientSize(width, height);
    PixelBuffer window(width, height);
    show.FInterval = 5000;
    show.FSizeMode = 2;
    TStringList list;
    for (const std::string& path : paths) list.Add(path);
    show.FPictureList = MakePictureList(std::move(list));
    StoppedTimer timer;
    const ProcessMemory idle = ReadMemory();
    std::vector<double> slides;
    for (int slide = 0; slide < kSlides; ++slide) {
        const auto start = std::chrono::steady_clock::now();
        ShowNextPicture(show, image, timer, [](const std::string&) { return true; });
        image.Paint(window, Rect(0, 0, width, height));
        slides.push_back(Milliseconds(start));
    }
    const ProcessMemory last = ReadMemory();
    std::printf("%.1f %.1f %.2f\n", (last.peakKilobytes - idle.residentKilobytes) / 1024.0,
                (last.residentKilobytes - idle.residentKilobytes) / 1024.0, bench::Median(slides));
    return window.Pixel(width / 2, height / 2) == 0xFFFFFFFF;  // keeps the paint
}

// Runs the slideshow child and prints its figures beside the target.
void SlideShowMemory(const std::string& self, const char* title, int width, int height,
                     const std::vector<std::string>& paths, double targetMebibytes) {
    std::vector<std::string> command = {self, "--slideshow", std::to_string(width), std::to_string(height)};
    command.insert(command.end(), paths.begin(), paths.end());
    const std::string output = bench::RunChild(command, true, true).output;
    double peak = NAN, steady = NAN, slide = NAN;
    if (std::sscanf(output.c_str(), "%lf %lf %lf", &peak, &steady, &slide) != 3) {
        std::printf("  %-44s failed\n", title);
        return;
    }
    std::printf("  %-44s peak +%6.1f MiB  steady +%6.1f MiB  %7.1f ms a slide  (target peak <= %.1f: %s)\n", title,
                peak, steady, slide, targetMebibytes, peak <= targetMebibytes ? "met" : "NOT met");
}

// --- Pictures ---------------------------------------------------------------

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PhotoPath(const std::string& folder, const bench::CameraPhoto& photo) { return folder + "/" + photo.name; }

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--slideshow") == 0)
        return RunSlideShow(std::atoi(argv[2]), std::atoi(argv[3]), std::vector<std::string>(argv + 4, argv + argc));

    if (argc > 1 && bench::IsOption(argv[1]))
        return bench::AnswerOption(argv[1],
                                   "Usage: bench_photo_bench [folder for the generated pictures]\n"
                                   "Times camera-like photos drawn on a 1920x1080 screen beside djpeg, and the memory\n"
                                   "of a slideshow of 500 slides. The folder defaults to photo-bench-files beside the\n"
                                   "program.\n");
    const std::string self = argv[0];
    const std::string binFolder = self.substr(0, self.find_last_of('/') + 1);
    const std::string drawer = binFolder + "bench_decode_bench";
    const std::string folder = argc > 1 ? argv[1] : binFolder + "photo-bench-files";
    mkdir(folder.c_str(), 0755);

    for (const bench::CameraPhoto& photo : bench::kCameraPhotos) {
        const std::string path = PhotoPath(folder, photo);
        if (!bench::Exists(path)) WriteFile(path, bench::CameraPhotoJpeg(photo));
    }

    std::printf(
        "Camera-like photos (sensor noise, quality 92): the whole process of our draw to a 1920x1080 screen\n"
        "(bench_decode_bench --draw) beside the whole process of `djpeg -dct int` decoding at full size;\n"
        "%d alternating runs each, medians of wall and CPU (user + system) time.\n\n",
        kRuns);
    if (!bench::HaveProgram("djpeg") || !bench::Exists(drawer)) {
        std::printf("  djpeg or %s missing\n", drawer.c_str());
    } else {
        std::printf("  %-38s %6s %8s %8s %8s %8s %7s %7s\n", "file", "bpp", "ours ms", "djpeg ms", "ours CPU",
                    "djpg CPU", "wall x", "CPU x");
        for (const bench::CameraPhoto& photo : bench::kCameraPhotos) {
            const std::string path = PhotoPath(folder, photo);
            const double bitsPerPixel =
                bench::SizeOfFile(path) * 8.0 / (static_cast<double>(photo.width) * photo.height);
            std::vector<double> oursWall, oursCpu, djpegWall, djpegCpu;
            for (int run = 0; run < kRuns; ++run) {
                const Process ours = RunProcess({drawer, "--draw", path});
                const Process djpeg = RunProcess({"djpeg", "-dct", "int", "-outfile", "/dev/null", path});
                oursWall.push_back(ours.wall);
                oursCpu.push_back(ours.cpu);
                djpegWall.push_back(djpeg.wall);
                djpegCpu.push_back(djpeg.cpu);
            }
            const double wallRatio = bench::Median(oursWall) / bench::Median(djpegWall);
            const double cpuRatio = bench::Median(oursCpu) / bench::Median(djpegCpu);
            std::printf("  %-38s %6.2f %8.1f %8.1f %8.1f %8.1f %7.2f %7.2f  (target <= 1.00: %s)\n", photo.name,
                        bitsPerPixel, bench::Median(oursWall), bench::Median(djpegWall), bench::Median(oursCpu),
                        bench::Median(djpegCpu), wallRatio, cpuRatio, wallRatio <= 1.0 ? "met" : "NOT met");
        }
    }

    // Four files of each kind in turn, so that each slide loads another file.
    const std::string bmpPath = folder + "/slides-4000x3000-24.bmp";
    if (!bench::Exists(bmpPath)) WriteFile(bmpPath, bench::PhotoBmp(4000, 3000));
    const std::string jpegPath = folder + "/slides-3840x2160-420.jpg";
    if (!bench::Exists(jpegPath)) WriteFile(jpegPath, bench::SensorPhotoJpeg(3840, 2160, 2, false));
    std::vector<std::string> bmps, jpegs;
    for (int copy = 1; copy <= 4; ++copy) {
        const std::string bmp = folder + "/slide-" + std::to_string(copy) + ".bmp";
        const std::string jpeg = folder + "/slide-" + std::to_string(copy) + ".jpg";
        if (!bench::Exists(bmp)) std::system(("cp '" + bmpPath + "' '" + bmp + "'").c_str());
        if (!bench::Exists(jpeg)) std::system(("cp '" + jpegPath + "' '" + jpeg + "'").c_str());
        bmps.push_back(bmp);
        jpegs.push_back(jpeg);
    }
    std::printf(
        "\nSlideshow memory over %d slides in size mode 2 (natively: the slideshow's slide advance, which\n"
        "loads, lays out and renders, then a paint of the whole window's pixels): the process's peak and\n"
        "its resident size after the last slide, above the idle process with the window's pixels.\n",
        kSlides);
    constexpr double kMebibyte = 1024.0 * 1024.0;
    const double bitmap = 4000.0 * 3000 * 3 / kMebibyte;
    for (const auto& screen : {std::pair<int, int>{1920, 1080}, std::pair<int, int>{3840, 2160}}) {
        const double twoScreens = 2.0 * screen.first * screen.second * 4 / kMebibyte;
        const std::string size = std::to_string(screen.first) + "x" + std::to_string(screen.second);
        SlideShowMemory(self, ("BMP 4000x3000 24-bit on " + size).c_str(), screen.first, screen.second, bmps,
                        bitmap + twoScreens);
        SlideShowMemory(self, ("JPEG 3840x2160 4:2:0 on " + size).c_str(), screen.first, screen.second, jpegs, 64);
    }
    return 0;
}
