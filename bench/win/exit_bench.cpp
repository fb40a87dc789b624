// The end of a run while its picture is being read, as the user sees it: the time
// from the first mouse movement until the slideshow's window is hidden, and until
// its process has ended, while the reading thread is inside the decode of an
// 8064 x 6048 picture: a HEIC grid of 512 x 512 tiles, a HEIC of one coded picture
// (which libheif cannot stop part-way) and a baseline JPEG of the same size (written
// here); beside them a run showing a small picture, with nothing being read. The
// mouse moves at once when the window has the focus, or half a second later (well
// inside the HEIF decodes, which take seconds under Wine); a run whose picture was
// on the screen before the movement is counted apart. Runs alternate; medians and the
// slowest. Full screen in size mode 2 on the bench's screen.
//
// Usage: bench_exit_bench <folder>
// The folder (a Windows path, or under Wine a Unix one) holds
// camera-8064x6048-grid-q90.heic and camera-8064x6048-single-q90.heic, as
// `bench_heif_bench --write-heif` and `--write-single` write them.
#include "base/CodePage.h"
#include "bench/PhotoPictures.h"
#include "bench/Usage.h"
#include "bench/win/WindowsPath.h"
#include "tests/e2e/ScreenSaverRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr char kUsage[] =
    "Usage: bench_exit_bench <folder>\n"
    "Times the end of a full-screen run after a mouse movement (window hidden, process ended)\n"
    "while an 8064x6048 HEIC grid, HEIC of one coded picture or JPEG is being read, and\n"
    "while a small picture is shown. The folder holds camera-8064x6048-grid-q90.heic and\n"
    "camera-8064x6048-single-q90.heic (bench_heif_bench --write-heif, --write-single).\n";

constexpr int kRounds = 7;
const char* const kGrid = "camera-8064x6048-grid-q90.heic";
const char* const kSingle = "camera-8064x6048-single-q90.heic";

std::filesystem::path screenSaverExecutable() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().parent_path() / L"Tolvex.scr";
}

uint32_t centrePixel() { return screenPixel(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2); }

// One kind of run: its own folder of Tolvex.scr with a group of the one picture.
struct Case {
    const char* what = "";
    std::unique_ptr<ScreenSaverFolder> folder;
    bool whileReading = false;  // moved while the picture is read, else once it is shown
    int delay = 0;              // milliseconds from the focus to the first movement
    std::vector<double> hidden, ended;
    int shownBefore = 0, failed = 0;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double slowest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Starts the run, waits until its window has the focus (and the case's delay, or for
// a shown picture until it is shown), then moves the mouse every 20 ms and times the
// window's hiding and the process's end from the first movement.
void runOnce(Case& c) {
    using Clock = std::chrono::steady_clock;
    SetCursorPos(100, 100);
    ScreenSaverProcess process(c.folder->Executable(), L"/s");
    HWND window = waitForFocusedSlideshow(process);
    if (!window) {
        ++c.failed;
        return;
    }
    if (c.whileReading) {
        Sleep(static_cast<DWORD>(c.delay));
        if (!similar(centrePixel(), 0x000000, 8)) ++c.shownBefore;
    } else if (!waitFor([] { return !similar(centrePixel(), 0x000000, 8); })) {
        ++c.failed;
        return;
    }
    const auto start = Clock::now();
    std::optional<Clock::duration> hidden, ended;
    auto lastMove = start - std::chrono::seconds(1);
    int x = 100;
    while (!ended && Clock::now() - start < std::chrono::seconds(60)) {
        if (Clock::now() - lastMove >= std::chrono::milliseconds(20)) {
            x += 10;
            moveMouseTo(x % 1000, 100);
            lastMove = Clock::now();
        }
        if (!hidden && !IsWindowVisible(window)) hidden = Clock::now() - start;
        if (!process.Running()) ended = Clock::now() - start;
        Sleep(2);
    }
    if (!hidden || !ended || process.ExitCode() != 0) {
        ++c.failed;
        return;
    }
    const auto milliseconds = [](Clock::duration time) {
        return std::chrono::duration<double, std::milli>(time).count();
    };
    c.hidden.push_back(milliseconds(*hidden));
    c.ended.push_back(milliseconds(*ended));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || bench::IsOption(argv[1])) return bench::AnswerOption(argc == 2 ? argv[1] : "--usage", kUsage);
    const std::filesystem::path heif = WindowsPath(codepage::widen(argv[1]));
    for (const char* name : {kGrid, kSingle})
        if (!std::filesystem::is_regular_file(heif / name)) {
            std::fprintf(stderr, "bench_exit_bench: %s is missing\n",
                         codepage::narrow((heif / name).wstring()).c_str());
            return 1;
        }

    const std::filesystem::path executable = screenSaverExecutable();
    std::vector<Case> cases;
    // The pictures are written once, into a folder of their own.
    ScreenSaverFolder pictures(executable);
    const auto add = [&](const char* what, bool whileReading, const std::string& name, const std::string& bytes) {
        const std::string path = pictures.WritePicture(name, bytes);
        for (const int delay : whileReading ? std::vector<int>{0, 500} : std::vector<int>{0}) {
            Case& c = cases.emplace_back();
            c.what = what;
            c.whileReading = whileReading;
            c.delay = delay;
            c.folder = std::make_unique<ScreenSaverFolder>(executable);
            c.folder->WriteSettings({"[Time]", "Count=50", "[Show]", "Size=2"});
            c.folder->WriteGroup(0, "標準", {path});
        }
    };
    std::printf("writing an 8064 x 6048 JPEG...\n");
    add("small picture shown", false, "small.bmp", bmpBytes(64, 48, solid(0xC08040)));
    add("JPEG 8064x6048 being read", true, "camera-8064x6048.jpg", bench::SensorPhotoJpeg(8064, 6048, 2, false));
    add("HEIC grid 8064x6048 being read", true, kGrid, readBytes(heif / kGrid));
    add("HEIC single 8064x6048 being read", true, kSingle, readBytes(heif / kSingle));

    // Round 0 is untimed: the files come into the disk cache.
    for (int round = 0; round <= kRounds; ++round) {
        for (Case& c : cases) runOnce(c);
        if (round > 0) continue;
        for (Case& c : cases) {
            c.hidden.clear(), c.ended.clear();
            c.shownBefore = c.failed = 0;
        }
    }

    std::printf("The end of a run after a mouse movement on %d x %d, %d rounds, ms from the first movement\n",
                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), kRounds);
    std::printf("%-34s %8s %22s %22s  %s\n", "", "moved at", "window hidden med/max", "process ended med/max", "notes");
    int status = 0;
    for (const Case& c : cases) {
        std::string notes;
        if (c.shownBefore) notes += std::to_string(c.shownBefore) + " shown before the movement; ";
        if (c.failed) notes += std::to_string(c.failed) + " failed; ";
        const std::string moved = c.whileReading ? "+" + std::to_string(c.delay) + " ms" : "shown";
        std::printf("%-34s %8s %10.0f / %-9.0f %10.0f / %-9.0f  %s\n", c.what, moved.c_str(), median(c.hidden),
                    slowest(c.hidden), median(c.ended), slowest(c.ended), notes.c_str());
        if (c.failed) status = 1;
    }
    return status;
}
