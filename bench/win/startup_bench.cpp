// Start-up and idle cost of the screen saver: the time from starting Tolvex.scr to
// its first picture on the screen for a 6000 x 4000 JPEG, and the CPU time the
// process uses while that picture stays on the screen for 10 seconds.
#include "tests/e2e/ScreenSaverRun.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace e2e;

namespace {

std::filesystem::path screenSaverExecutable() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().parent_path() / L"Tolvex.scr";
}

// Detail everywhere, like a photograph, and never near black.
uint32_t photoLike(int x, int y) {
    const uint32_t noise = static_cast<uint32_t>((x * 7919) ^ (y * 104729) ^ (x * y)) & 0x3F;
    const uint32_t red = 96 + (x * 96 / 6000) + noise, green = 64 + (y * 96 / 4000) + (noise >> 1),
                   blue = 128 + ((x + y) & 0x3F);
    return (red << 16) | (green << 8) | blue;
}

double seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Kernel plus user time of a process, in seconds.
double cpuSeconds(HANDLE process) {
    FILETIME creation, exit, kernel, user;
    GetProcessTimes(process, &creation, &exit, &kernel, &user);
    auto value = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return value(kernel) + value(user);
}

bool pictureShown() {
    const uint32_t pixel = screenPixel(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    return !similar(pixel, 0x000000, 40);
}

}  // namespace

int main() {
    ScreenSaverFolder folder(screenSaverExecutable());
    std::printf("writing a 6000 x 4000 JPEG...\n");
    const std::string jpeg = jpegBytes(6000, 4000, photoLike);
    const std::string path = folder.WritePicture("big.jpg", jpeg);
    std::printf("  %.1f MB\n", static_cast<double>(jpeg.size()) / 1e6);
    // One picture, changed only after 20 seconds; scaled to the screen.
    folder.WriteSettings({"[Time]", "Count=200", "[Show]", "Size=2", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {path});

    std::vector<double> startTimes;
    for (int run = 0; run < 3; ++run) {
        while (pictureShown()) Sleep(20);  // the previous run's picture is gone
        LARGE_INTEGER start, shown;
        QueryPerformanceCounter(&start);
        ScreenSaverProcess process(folder.Executable(), L"/s");
        if (!waitFor(pictureShown, 30)) {
            std::printf("no picture appeared\n");
            return 1;
        }
        QueryPerformanceCounter(&shown);
        startTimes.push_back(seconds(start, shown));
        std::printf("start to first picture: %.0f ms\n", startTimes.back() * 1000);

        if (run == 0) {
            const double before = cpuSeconds(process.Handle());
            Sleep(10000);
            const double used = cpuSeconds(process.Handle()) - before;
            std::printf("CPU while the picture stays 10 s: %.0f ms (%.2f%% of one core); start-up took %.0f ms CPU\n",
                        used * 1000, used / 10 * 100, before * 1000);
        }
    }
    std::sort(startTimes.begin(), startTimes.end());
    std::printf("start to first picture, median of %zu: %.0f ms\n", startTimes.size(), startTimes[1] * 1000);
    return 0;
}
