// What a user of the running slideshow waits for, in this process's own full-screen
// slideshow window in size mode 2:
//  - each slide of camera-like photos: the time the window's thread spends at a tick
//    of the slide timer (the tick's handler and the paint it asks for), the time to
//    the picture read back from the screen, and the time the reading thread takes to
//    prepare the next tick's picture. Beside it, the whole process of a Windows
//    djpeg.exe built from the same libjpeg-turbo decoding the same file at full size,
//    and decoding an 8 x 8 JPEG, whose time is the cost of starting a process: the
//    difference is djpeg.exe's decode. Slides and djpeg.exe runs alternate; wall
//    times, medians;
//  - the cross-fade of 1 s between the photos: its frames per second, the longest
//    gap between two frames against the mean, the CPU time of the window's thread
//    and of the process while it runs, and of the process between two fades.
//
// Usage: bench_slide_bench [folder for the generated photos]
// djpeg.exe is TOLVEX_DJPEG (a Windows path, or under Wine a Unix one), else the
// set-up's build in build/deps. The files of the folder TOLVEX_SLIDE_EXTRA, when
// set, are shown and timed after the photos (without djpeg.exe beside them). WINE_BENCH_SCREEN, when set
// (1920x1080x24), is the screen the run must see. (internally also: --write-photos <folder>, run as a child process so
// that the encoder's memory stays out of the slideshow's peak working set; --run-djpeg <djpeg.exe>, the child process
// that starts the djpeg.exe runs)
#include "base/CodePage.h"
#include "base/Handles.h"
#include "render/Direct3D.h"
#include "show/UnMain.h"

#include "bench/PhotoPictures.h"
#include "bench/Usage.h"
#include "bench/win/WindowsPath.h"
#include "tests/e2e/ScreenSaverRun.h"
#include "tests/unit/TempFolder.h"

#include <psapi.h>
#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr int kRounds = 7;         // timed rounds over the photos, after one untimed round
constexpr int kProbeRounds = 3;    // rounds that time the paint's parts
constexpr int kFades = 6;          // timed cross-fades, after one untimed
constexpr int kFadeTime = 1000;    // milliseconds
constexpr int kIdleTime = 2000;    // milliseconds of the slideshow between two fades
constexpr int kMotions = 4;        // timed stretches of pan and zoom, after one untimed
constexpr int kMotionTime = 3000;  // milliseconds of each
const char* const kTinyPhoto = "tiny-8x8.jpg";
// Drawn over the window before each slide, so that a picture read back from the
// screen can only have come from that slide's paint.
constexpr COLORREF kMarker = RGB(255, 0, 255);

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? NAN : values[values.size() / 2];
}

std::vector<std::wstring> Arguments() {
    int count = 0;
    std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    return std::vector<std::wstring>(arguments.get(), arguments.get() + count);
}

std::filesystem::path ThisProgram() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::filesystem::path DjpegPath() {
    if (const wchar_t* given = _wgetenv(L"TOLVEX_DJPEG"); given && *given) return WindowsPath(given);
    // build/windows/bench/ -> build/deps/mingw/bin/
    return (ThisProgram().parent_path() / L"../../deps/mingw/bin/djpeg.exe").lexically_normal();
}

bool FileExists(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// One run of a program to its end: its wall time from the start to the end of the
// wait, and its exit code.
struct ProcessRun {
    double wall = NAN;
    DWORD exitCode = 0;
};

ProcessRun RunProcess(const std::filesystem::path& program, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const LARGE_INTEGER start = Now();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        throw std::runtime_error("cannot start " + codepage::narrow(program.wstring()) + " (error " +
                                 std::to_string(GetLastError()) + ")");
    const OwnedHandle process(info.hProcess), thread(info.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    ProcessRun run;
    run.wall = Milliseconds(start, Now());
    GetExitCodeProcess(process.get(), &run.exitCode);
    return run;
}

// djpeg.exe decoding the file at full size with the integer DCT, its output thrown away.
double DjpegRun(const std::filesystem::path& djpeg, const std::string& file) {
    const ProcessRun run = RunProcess(djpeg, L"-dct int -outfile NUL \"" + codepage::widen(file) + L"\"");
    if (run.exitCode != 0)
        throw std::runtime_error("djpeg.exe failed on " + file + " (exit code " + std::to_string(run.exitCode) + ")");
    return run.wall;
}

// The runner's side: one file path a line on its standard input, one djpeg.exe run
// for each, its wall time in milliseconds a line on its standard output.
int RunDjpegs(const std::filesystem::path& djpeg) {
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string file(line);
        while (!file.empty() && (file.back() == '\n' || file.back() == '\r')) file.pop_back();
        std::printf("%.3f\n", DjpegRun(djpeg, file));
        std::fflush(stdout);
    }
    return 0;
}

// djpeg.exe runs started by a child process of ours, the runner. Under Wine a
// process that starts another forks, which write-protects all of its memory: the
// slides after each start paid a page fault for each page they wrote again (a
// 3840x2160 slide took 430 ms instead of 160).
class DjpegRunner {
public:
    explicit DjpegRunner(const std::filesystem::path& djpeg) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE childInput = nullptr, childOutput = nullptr, toChild = nullptr, fromChild = nullptr;
        if (!CreatePipe(&childInput, &toChild, &inherited, 0)) throw std::runtime_error("cannot make a pipe");
        const OwnedHandle input(childInput);
        toChild_.reset(toChild);
        if (!CreatePipe(&fromChild, &childOutput, &inherited, 0)) throw std::runtime_error("cannot make a pipe");
        const OwnedHandle output(childOutput);
        fromChild_.reset(fromChild);
        SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);

        const std::filesystem::path self = ThisProgram();
        std::wstring commandLine = L"\"" + self.wstring() + L"\" --run-djpeg \"" + djpeg.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput;
        startup.hStdOutput = childOutput;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                            &info))
            throw std::runtime_error("cannot start the djpeg.exe runner");
        process_.reset(info.hProcess);
        CloseHandle(info.hThread);
    }
    // The end of its input ends the runner.
    ~DjpegRunner() {
        toChild_.reset();
        WaitForSingleObject(process_.get(), 10000);
    }
    DjpegRunner(const DjpegRunner&) = delete;
    DjpegRunner& operator=(const DjpegRunner&) = delete;

    // The wall time of one djpeg.exe run on the file.
    double Run(const std::string& file) {
        const std::string request = file + "\n";
        DWORD written = 0;
        if (!WriteFile(toChild_.get(), request.data(), static_cast<DWORD>(request.size()), &written, nullptr) ||
            written != request.size())
            throw std::runtime_error("the djpeg.exe runner ended");
        std::string answer;
        char c = 0;
        DWORD read = 0;
        while (ReadFile(fromChild_.get(), &c, 1, &read, nullptr) && read == 1 && c != '\n') answer += c;
        if (c != '\n') throw std::runtime_error("the djpeg.exe runner ended without an answer for " + file);
        return std::atof(answer.c_str());
    }

private:
    OwnedHandle process_, toChild_, fromChild_;
};

// --- The photos ---------------------------------------------------------------

std::string PhotoPath(const std::filesystem::path& folder, const char* name) {
    return codepage::narrow((folder / name).wstring());
}

bool HavePhotos(const std::filesystem::path& folder) {
    if (!FileExists(folder / kTinyPhoto)) return false;
    for (const bench::CameraPhoto& photo : bench::kCameraPhotos)
        if (!FileExists(folder / photo.name)) return false;
    return true;
}

// Written under another name and renamed, so that an interrupted run leaves no
// truncated photo to be taken for a finished one.
void WritePhoto(const std::filesystem::path& folder, const char* name, const std::string& bytes) {
    const std::filesystem::path path = folder / name, part = folder / (std::string(name) + ".part");
    e2e::writeBytes(part, bytes);
    if (!MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw std::runtime_error("cannot write " + PhotoPath(folder, name));
}

int WritePhotos(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    if (!FileExists(folder / kTinyPhoto)) WritePhoto(folder, kTinyPhoto, bench::SensorPhotoJpeg(8, 8, 2, false));
    for (const bench::CameraPhoto& photo : bench::kCameraPhotos) {
        if (FileExists(folder / photo.name)) continue;
        std::printf("  writing %s\n", photo.name);
        std::fflush(stdout);
        WritePhoto(folder, photo.name, bench::CameraPhotoJpeg(photo));
    }
    return 0;
}

// Pictures of other kinds timed beside the photos: the files of the folder
// TOLVEX_SLIDE_EXTRA (a Windows path, or under Wine a Unix one), by name.
std::vector<std::filesystem::path> ExtraPictures() {
    std::vector<std::filesystem::path> pictures;
    const wchar_t* given = _wgetenv(L"TOLVEX_SLIDE_EXTRA");
    if (!given || !*given) return pictures;
    for (const auto& entry : std::filesystem::directory_iterator(WindowsPath(given)))
        if (entry.is_regular_file()) pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

bool IsJpeg(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension == ".jpg" || extension == ".JPG" || extension == ".jpeg";
}

// --- The screen ---------------------------------------------------------------

// Runs the thread's messages until the condition holds or the deadline passes,
// waking for each message and at least every `pollMilliseconds`.
// The application's own loop runs them, as in the running slideshow: what it waits
// for besides messages (a frame's waitable object) is waited for too.
bool PollUntil(const std::function<bool()>& done, int seconds, DWORD pollMilliseconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const UINT_PTR waking = SetTimer(nullptr, 0, pollMilliseconds, nullptr);
    Application.RunLoopUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
    KillTimer(nullptr, waking);
    return done();
}

uint32_t Rgb(COLORREF colour) { return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour); }

// Covers the window's client area with the marker colour, on the screen. A paint
// still to come would cover the marker: it is made first, and the marker drawn
// again when it does not show within a while.
bool Mark(TFmMain& form) {
    HWND window = form.Handle();
    RECT client{};
    GetClientRect(window, &client);
    const GdiObject brush(CreateSolidBrush(kMarker));
    for (int attempt = 0; attempt < 5; ++attempt) {
        UpdateWindow(window);
        HDC dc = GetDC(window);
        FillRect(dc, &client, static_cast<HBRUSH>(brush.get()));
        ReleaseDC(window, dc);
        GdiFlush();
        if (PollUntil([&] { return e2e::screenPixel(client.right / 2, client.bottom / 2) == Rgb(kMarker); }, 2, 1))
            return true;
    }
    return false;
}

// Where the picture control stands: its centre must show the picture, and a point
// of the margin beside it (when there is one) the background.
struct Placement {
    int pictureX = 0, pictureY = 0;
    bool margin = false;
    int marginX = 0, marginY = 0;
};

Placement PlacementOf(const TImage& image) {
    const TRect bounds = image.BoundsRect();
    Placement place;
    place.pictureX = (bounds.Left + bounds.Right) / 2;
    place.pictureY = (bounds.Top + bounds.Bottom) / 2;
    if (bounds.Left > 0) {
        place.margin = true;
        place.marginX = bounds.Left / 2;
        place.marginY = place.pictureY;
    } else if (bounds.Top > 0) {
        place.margin = true;
        place.marginX = place.pictureX;
        place.marginY = bounds.Top / 2;
    }
    return place;
}

bool ShowsPicture(uint32_t pixel, uint32_t background) { return pixel != Rgb(kMarker) && pixel != background; }

// --- The slideshow ------------------------------------------------------------

struct SlideTimes {
    double tick = NAN;     // ShowNextPicture: takes the pictures read ahead, lays them out
    double paint = NAN;    // UpdateWindow + GdiFlush: the paint of the whole window
    double screen = NAN;   // until the screen read back shows the picture
    double prepare = NAN;  // from the tick until the next tick's pictures are ready
    // With a probe: the window's pixels drawn into it before the paint, the first
    // time after the tick and once more.
    double firstCompose = NAN, compose = NAN;
    double Total() const { return tick + paint + screen; }
    double WindowThread() const { return tick + paint; }
};

bool ReadAheadReady(const TFmMain& form) { return form.FReadAhead && form.FReadAhead->Ready(); }

// One slide, as a tick brings it, with its pictures read ahead: the time from the
// tick to the picture on the screen, then the time until the next tick's pictures
// are ready. Throws when the picture does not show or the margin is not background.
// With a probe, the window's pixels are drawn into it twice between the tick and
// the paint: the first draw shows any work the paint leaves to later, the second
// what the paint's own drawing costs, the rest of the paint being Win32's.
SlideTimes Slide(TFmMain& form, uint32_t background, PixelBuffer* probe = nullptr) {
    if (!PollUntil([&] { return ReadAheadReady(form); }, 60, 1))
        throw std::runtime_error("the pictures of the tick were never read ahead");
    if (!Mark(form)) throw std::runtime_error("the marker drawn over the window never showed on the screen");
    SlideTimes times;
    const LARGE_INTEGER start = Now();
    form.ShowNextPicture();
    const LARGE_INTEGER tickEnd = Now();
    LARGE_INTEGER ticked = tickEnd;
    if (probe) {
        times.tick = Milliseconds(start, ticked);
        form.PaintTo(*probe);
        const LARGE_INTEGER first = Now();
        form.PaintTo(*probe);
        const LARGE_INTEGER again = Now();
        times.firstCompose = Milliseconds(ticked, first);
        times.compose = Milliseconds(first, again);
        ticked = again;
    }
    UpdateWindow(form.Handle());
    GdiFlush();
    const LARGE_INTEGER painted = Now();
    // An idle moment of the message loop, when Wine hands window contents to the display.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    const Placement place = PlacementOf(form.GrpImage);
    if (!PollUntil([&] { return ShowsPicture(e2e::screenPixel(place.pictureX, place.pictureY), background); }, 10, 1))
        throw std::runtime_error("the slide's picture never showed on the screen");
    const LARGE_INTEGER shown = Now();
    if (!probe) times.tick = Milliseconds(start, ticked);
    times.paint = Milliseconds(ticked, painted);
    times.screen = Milliseconds(painted, shown);
    if (place.margin && e2e::screenPixel(place.marginX, place.marginY) != background)
        throw std::runtime_error("the margin beside the picture is not the background colour");
    if (!PollUntil([&] { return ReadAheadReady(form); }, 60, 1))
        throw std::runtime_error("the pictures of the next tick were never read ahead");
    times.prepare = Milliseconds(tickEnd, Now());
    return times;
}

// The median of one figure of several slides or fades.
template <typename Record, typename Value>
double MedianOf(const std::vector<Record>& records, Value value) {
    std::vector<double> values;
    for (const Record& record : records) values.push_back(std::invoke(value, record));
    return Median(values);
}

// --- The cross-fade -----------------------------------------------------------

double CpuMilliseconds(const FILETIME& kernel, const FILETIME& user) {
    const auto ticks = [](const FILETIME& time) {
        return static_cast<double>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 10000.0;  // 100 ns units
}

double ThreadCpu() {
    FILETIME created, exited, kernel, user;
    return GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user) ? CpuMilliseconds(kernel, user) : NAN;
}

double ProcessCpu() {
    FILETIME created, exited, kernel, user;
    return GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) ? CpuMilliseconds(kernel, user)
                                                                                   : NAN;
}

struct FadeTimes {
    double fps = NAN;                          // frames painted while the fade ran, a second
    double meanGap = NAN, longestGap = NAN;    // ms between two frames
    double threadCpu = NAN, processCpu = NAN;  // % of one processor while the fade ran
    double idleCpu = NAN;                      // % of one processor after it, until the next tick
};

// The frames a stretch of `wall` ms showed and the CPU time (ms) it took, as FadeTimes.
FadeTimes FramesBetween(const std::vector<LARGE_INTEGER>& frames, const char* what, double wall, double threadCpu,
                        double processCpu) {
    if (frames.size() < 2) throw std::runtime_error(std::string("the ") + what + " painted fewer than two frames");
    FadeTimes times;
    times.longestGap = 0;
    for (size_t i = 1; i < frames.size(); ++i)
        times.longestGap = std::max(times.longestGap, Milliseconds(frames[i - 1], frames[i]));
    times.meanGap = Milliseconds(frames.front(), frames.back()) / static_cast<double>(frames.size() - 1);
    times.fps = 1000.0 / times.meanGap;
    times.threadCpu = 100.0 * threadCpu / wall;
    times.processCpu = 100.0 * processCpu / wall;
    return times;
}

// Every frame the window shows while recording, through its renderer or painted.
struct FrameClock {
    bool recording = false;
    std::vector<LARGE_INTEGER> frames;
};

void AddFrameClock(TFmMain& form, FrameClock& clock) {
    form.FOnFrame = [&clock] {
        if (clock.recording) clock.frames.push_back(Now());
    };
}

// TOLVEX_BENCH_BACKEND=gdi: the run draws with the processor, as where no hardware
// device can be had; otherwise with Direct3D where it can.
void ChooseBackend() {
    const char* backend = std::getenv("TOLVEX_BENCH_BACKEND");
    if (backend && std::string(backend) == "gdi") render::Direct3DHooks().failedCreations = 1 << 30;
}

const char* BackendName(const TFmMain& form) {
    if (!form.FRenderer) return "none (painted by the window)";
    return form.FRenderer->Kind() == render::BackendKind::Direct3D ? "Direct3D" : "GDI";
}

// TOLVEX_SLIDE_QUICK=1: two timed rounds of slides without djpeg.exe beside them
// and without the paint's parts, for the frames' figures.
bool Quick() {
    const char* quick = std::getenv("TOLVEX_SLIDE_QUICK");
    return quick && std::string(quick) == "1";
}

// One tick with its cross-fade, as the running slideshow shows it (the frame timer
// in the message loop), from the tick to the last frame, then the slideshow left
// alone until the next tick's pictures are ready and for `kIdleTime` more.
FadeTimes Fade(TFmMain& form, FrameClock& clock) {
    if (!PollUntil([&] { return ReadAheadReady(form); }, 60, 1))
        throw std::runtime_error("the pictures of the tick were never read ahead");
    clock.frames.clear();
    clock.recording = true;
    const double threadStart = ThreadCpu(), processStart = ProcessCpu();
    const LARGE_INTEGER start = Now();
    form.ShowNextPicture();
    if (!form.FSchedule->Fading()) throw std::runtime_error("the tick started no fade");
    if (!PollUntil([&] { return !form.FSchedule->Fading(); }, 10, 1)) throw std::runtime_error("the fade never ended");
    UpdateWindow(form.Handle());  // its last frame: the new pictures alone
    GdiFlush();
    const LARGE_INTEGER end = Now();
    const double threadEnd = ThreadCpu(), processEnd = ProcessCpu();
    clock.recording = false;

    FadeTimes times = FramesBetween(clock.frames, "fade", Milliseconds(start, end), threadEnd - threadStart,
                                    processEnd - processStart);

    if (!PollUntil([&] { return ReadAheadReady(form); }, 60))
        throw std::runtime_error("the pictures of the next tick were never read ahead");
    const double idleStart = ProcessCpu();
    const LARGE_INTEGER idleFrom = Now();
    PollUntil([&] { return Milliseconds(idleFrom, Now()) >= kIdleTime; }, 60, kIdleTime / 4);
    times.idleCpu = 100.0 * (ProcessCpu() - idleStart) / Milliseconds(idleFrom, Now());
    return times;
}

void ReportFades(TFmMain& form, FrameClock& clock) {
    form.FFadeTime = kFadeTime;
    form.FSchedule->SetFadeTime(kFadeTime);
    std::vector<FadeTimes> fades;
    for (int round = 0; round <= kFades; ++round) {
        const FadeTimes times = Fade(form, clock);
        if (round > 0) fades.push_back(times);
    }
    double longest = 0;
    for (const FadeTimes& times : fades) longest = std::max(longest, times.longestGap);
    std::printf(
        "\nThe cross-fade of %d ms between the photos, %d times after an untimed one, in the message loop as\n"
        "the slideshow runs (the next tick's picture is read once it is over): frames painted a second, the\n"
        "gaps between two frames, the CPU time of the window's thread and of the process while it ran, and of\n"
        "the process for %d ms once the next tick's picture was ready. Medians; the longest gap of all fades.\n",
        kFadeTime, kFades, kIdleTime);
    const double fps = MedianOf(fades, &FadeTimes::fps), mean = MedianOf(fades, &FadeTimes::meanGap);
    std::printf("  frames a second %.1f, mean gap %.1f ms, longest gap %.1f ms (%.2f x the mean)\n", fps, mean, longest,
                longest / mean);
    std::printf("  CPU while fading: window's thread %.0f %%, process %.0f %%; between fades: process %.1f %%\n",
                MedianOf(fades, &FadeTimes::threadCpu), MedianOf(fades, &FadeTimes::processCpu),
                MedianOf(fades, &FadeTimes::idleCpu));
}

// --- Pan and zoom -------------------------------------------------------------

// A stretch of a picture moving, as the running slideshow shows it between two
// ticks, once the fade into it is over and the next tick's pictures are read: only
// the motion's frames run.
FadeTimes Motion(TFmMain& form, FrameClock& clock) {
    if (!PollUntil([&] { return ReadAheadReady(form); }, 60, 1))
        throw std::runtime_error("the pictures of the tick were never read ahead");
    form.ShowNextPicture();
    if (!PollUntil([&] { return !form.FSchedule->Fading() && ReadAheadReady(form); }, 60, 1))
        throw std::runtime_error("the fade never ended or the next tick was never read ahead");
    clock.frames.clear();
    clock.recording = true;
    const double threadStart = ThreadCpu(), processStart = ProcessCpu();
    const LARGE_INTEGER start = Now();
    PollUntil([&] { return Milliseconds(start, Now()) >= kMotionTime; }, 60, kMotionTime / 4);
    const LARGE_INTEGER end = Now();
    const double threadEnd = ThreadCpu(), processEnd = ProcessCpu();
    clock.recording = false;
    if (!form.FSchedule->FrameAt(form.FClock()).moving) throw std::runtime_error("the picture did not move");
    return FramesBetween(clock.frames, "motion", Milliseconds(start, end), threadEnd - threadStart,
                         processEnd - processStart);
}

// The same photos in a slideshow with the strong pan and zoom ("Motion=2").
void ReportMotion(const std::function<void(const std::vector<std::string>&)>& writeSettings,
                  const std::string& basePath, int pictures) {
    writeSettings({"[Time]", "Count=300", "[Show]", "Size=2", "Fade=10", "Motion=2", "[File]", "GroupName=標準"});
    FrameClock clock;
    FormPtr<TFmMain> owner = MakeForm<TFmMain>(basePath);
    TFmMain& form = *owner;
    form.DoCreate();
    form.FCloseOnInput = false;
    AddFrameClock(form, clock);
    form.Show();
    std::vector<FadeTimes> stretches;
    for (int round = 0; round <= std::min(kMotions, pictures); ++round) {
        const FadeTimes times = Motion(form, clock);
        if (round > 0) stretches.push_back(times);
    }
    double longest = 0;
    for (const FadeTimes& times : stretches) longest = std::max(longest, times.longestGap);
    std::printf(
        "\nPan and zoom (strong), %d ms of a photo moving between two ticks, %zu times after an untimed one,\n"
        "once the fade into it is over and the next tick's picture is read: frames painted a second, the gaps\n"
        "between two frames, the CPU time of the window's thread and of the process. Medians; the longest gap\n"
        "of all.\n",
        kMotionTime, stretches.size());
    const double fps = MedianOf(stretches, &FadeTimes::fps), mean = MedianOf(stretches, &FadeTimes::meanGap);
    std::printf("  frames a second %.1f, mean gap %.1f ms, longest gap %.1f ms (%.2f x the mean)\n", fps, mean, longest,
                longest / mean);
    std::printf("  CPU while moving: window's thread %.0f %%, process %.0f %%; per frame %.2f ms\n",
                MedianOf(stretches, &FadeTimes::threadCpu), MedianOf(stretches, &FadeTimes::processCpu),
                MedianOf(stretches, &FadeTimes::threadCpu) / 100.0 * mean);
}

struct Memory {
    double workingSet = NAN, peakWorkingSet = NAN;  // MiB
};

Memory ProcessMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    Memory memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        memory.workingSet = static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
        memory.peakWorkingSet = static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
    }
    return memory;
}

// "1920x1080x24" -> 1920, 1080; false when the text is no such size.
bool ParseScreen(const char* text, int& width, int& height) {
    return text && std::sscanf(text, "%dx%d", &width, &height) == 2;
}

int Run(const std::filesystem::path& folder) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    std::printf("Screen seen by the slideshow: %d x %d\n", screenWidth, screenHeight);
    std::fflush(stdout);  // shown even if the run ends abruptly
    int wantedWidth = 0, wantedHeight = 0;
    if (ParseScreen(std::getenv("WINE_BENCH_SCREEN"), wantedWidth, wantedHeight) &&
        (wantedWidth != screenWidth || wantedHeight != screenHeight)) {
        std::fprintf(stderr, "bench_slide_bench: the screen is %d x %d, not the %d x %d of WINE_BENCH_SCREEN\n",
                     screenWidth, screenHeight, wantedWidth, wantedHeight);
        return 1;
    }
    ChooseBackend();
    const bool quick = Quick();
    const int rounds = quick ? 2 : kRounds;
    const std::filesystem::path djpeg = DjpegPath();
    if (!FileExists(djpeg)) {
        std::fprintf(stderr,
                     "bench_slide_bench: djpeg.exe not found at %s\n"
                     "  (scripts/setup.sh builds it into build/deps/mingw/bin; TOLVEX_DJPEG names another)\n",
                     codepage::narrow(djpeg.wstring()).c_str());
        return 1;
    }

    if (!HavePhotos(folder)) {
        std::printf("Writing the camera-like photos once into %s\n", codepage::narrow(folder.wstring()).c_str());
        std::fflush(stdout);
        const ProcessRun writer = RunProcess(ThisProgram(), L"--write-photos \"" + folder.wstring() + L"\"");
        if (writer.exitCode != 0 || !HavePhotos(folder)) {
            std::fprintf(stderr, "bench_slide_bench: the photos could not be written\n");
            return 1;
        }
    }
    std::vector<std::string> paths, names;
    for (const bench::CameraPhoto& photo : bench::kCameraPhotos) {
        paths.push_back(PhotoPath(folder, photo.name));
        names.push_back(photo.name);
    }
    for (const std::filesystem::path& extra : ExtraPictures()) {
        paths.push_back(codepage::narrow(extra.wstring()));
        names.push_back(codepage::narrow(extra.filename().wstring()));
    }
    const std::string tiny = PhotoPath(folder, kTinyPhoto);

    // The slideshow's files: scaled to fit the screen, a 30 s interval, so that no
    // tick of the timer comes between the slides the benchmark gives, and a fade
    // (the slides are cuts until the fades are timed).
    TempFolder files;
    const auto writeAnsi = [&files](const std::string& name, const std::vector<std::string>& lines) {
        std::string bytes;
        for (const std::string& line : lines) bytes += platformToAnsi(line) + "\r\n";
        e2e::writeBytes(codepage::widen(files.path(name)), bytes);
    };
    writeAnsi("Tolvex.INI", {"[Time]", "Count=300", "[Show]", "Size=2", "Fade=10", "[File]", "GroupName=標準"});
    std::vector<std::string> group{"標準"};
    group.insert(group.end(), paths.begin(), paths.end());
    writeAnsi("TOLVEX0.GRD", group);

    // Started before the window, so that its own start-up's cost to this process
    // falls on the untimed round.
    DjpegRunner djpegRunner(djpeg);
    const Memory idle = ProcessMemory();
    FrameClock frameClock;
    FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.path("Tolvex"));
    TFmMain& form = *owner;
    form.DoCreate();
    // The benchmark's own pointer and windows must not end the run.
    form.FCloseOnInput = false;
    form.FFadeTime = 0;
    form.FSchedule->SetFadeTime(0);
    AddFrameClock(form, frameClock);
    form.Show();
    const uint32_t background = Rgb(ColorToRGB(form.Color()));
    // Every monitor: the window covers them all.
    const int desktopLeft = GetSystemMetrics(SM_XVIRTUALSCREEN), desktopTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const RECT desktop{desktopLeft, desktopTop, desktopLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                       desktopTop + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const bool up = PollUntil(
        [&] {
            RECT window{};
            GetWindowRect(form.Handle(), &window);
            const Placement place = PlacementOf(form.GrpImage);
            return IsWindowVisible(form.Handle()) && window.left == desktop.left && window.top == desktop.top &&
                   window.right == desktop.right && window.bottom == desktop.bottom && form.GrpImage.Visible() &&
                   ShowsPicture(e2e::screenPixel(place.pictureX, place.pictureY), background);
        },
        60);
    if (!up || form.FShow->FPictureList->Count() != static_cast<int>(paths.size())) {
        std::fprintf(stderr, "bench_slide_bench: the slideshow window did not come up full screen with its photos\n");
        return 1;
    }
    std::printf("Drawn with: %s\n", BackendName(form));

    std::printf(
        "\nPer slide in the running slideshow (size mode 2), its pictures read ahead: the window's thread at the\n"
        "tick, split into the tick's handler (takes the pictures, lays them out) and the paint of the window\n"
        "(UpdateWindow, GdiFlush); then the rest of the hand-over to the display, until the picture is read back\n"
        "from the screen; and the reading thread's preparation of the picture (from the tick before to ready:\n"
        "read, decode, scale). Beside it the whole process of djpeg.exe -dct int -outfile NUL (the same\n"
        "libjpeg-turbo, full size) on the same file, and on an 8 x 8 JPEG: its start-up, taken off for the net\n"
        "decode. One untimed round, then %d rounds of slides alternating with djpeg.exe runs; wall times\n"
        "(QueryPerformanceCounter), medians, on a machine shared with other work.\n\n",
        rounds);
    std::fflush(stdout);

    const size_t count = paths.size();
    std::vector<std::vector<SlideTimes>> slides(count);
    std::vector<std::vector<double>> djpegTimes(count);
    std::vector<std::vector<double>> prepareTimes(count);
    std::vector<double> tinyTimes;
    for (int round = 0; round <= rounds; ++round) {
        for (size_t slide = 0; slide < count; ++slide) {
            const int index = form.FShow->FSlideIndex - 1;  // the picture this tick shows
            const SlideTimes times = Slide(form, background);
            const bool jpeg = !quick && IsJpeg(paths[static_cast<size_t>(index)]);
            const double full = jpeg ? djpegRunner.Run(paths[static_cast<size_t>(index)]) : NAN;
            const double start = jpeg ? djpegRunner.Run(tiny) : NAN;
            Application.ProcessMessages();
            if (round == 0) continue;
            slides[static_cast<size_t>(index)].push_back(times);
            prepareTimes[(static_cast<size_t>(index) + 1) % count].push_back(times.prepare);
            if (!jpeg) continue;
            djpegTimes[static_cast<size_t>(index)].push_back(full);
            tinyTimes.push_back(start);
        }
    }
    const Memory last = ProcessMemory();

    // Where the paint's time goes: our drawing of the window's pixels (PaintTo, into
    // a buffer kept as the window keeps its own), the first time after the tick and
    // once more, apart from the Win32 paint that follows. After the memory figures,
    // which this buffer would change.
    PixelBuffer probe(screenWidth, screenHeight);
    std::vector<std::vector<SlideTimes>> probed(count);
    for (int round = 0; round < (quick ? 0 : kProbeRounds); ++round) {
        for (size_t slide = 0; slide < count; ++slide) {
            const int index = form.FShow->FSlideIndex - 1;
            probed[static_cast<size_t>(index)].push_back(Slide(form, background, &probe));
        }
    }

    const double startUp = Median(tinyTimes);
    std::printf("  %-38s %7s %7s %7s %7s %8s %8s %8s %8s\n", "file", "tick", "paint", "window", "screen", "prepare",
                "djpeg ms", "net ms", "prep/net");
    for (size_t i = 0; i < count; ++i) {
        const double djpegMedian = Median(djpegTimes[i]), net = djpegMedian - startUp;
        const double window = MedianOf(slides[i], &SlideTimes::WindowThread), prepare = Median(prepareTimes[i]);
        std::printf("  %-38s %7.1f %7.1f %7.1f %7.1f %8.1f %8.1f %8.1f %8.2f  (window <= 5 ms: %s)\n", names[i].c_str(),
                    MedianOf(slides[i], &SlideTimes::tick), MedianOf(slides[i], &SlideTimes::paint), window,
                    MedianOf(slides[i], &SlideTimes::screen), prepare, djpegMedian, net, prepare / net,
                    window <= 5.0 ? "met" : "NOT met");
    }
    std::printf("  djpeg.exe on the 8 x 8 JPEG (process start-up): %.1f ms\n", startUp);

    std::printf(
        "\nThe paint's parts (%d more rounds, medians): our drawing of the window's pixels (TForm::PaintTo into\n"
        "a kept buffer, as the paint draws) right after the tick and once more, then the paint itself; its\n"
        "Win32 part (SetDIBitsToDevice, the copy to the display) is the paint less the second draw.\n",
        kProbeRounds);
    std::printf("  %-38s %9s %9s %9s %9s\n", "file", "1st draw", "2nd draw", "paint", "Win32");
    for (size_t i = 0; i < count; ++i) {
        const double draw = MedianOf(probed[i], &SlideTimes::compose), paint = MedianOf(probed[i], &SlideTimes::paint);
        std::printf("  %-38s %9.1f %9.1f %9.1f %9.1f\n", names[i].c_str(),
                    MedianOf(probed[i], &SlideTimes::firstCompose), draw, paint, paint - draw);
    }

    std::printf("\nWorking set: %.1f MiB before the window, %.1f MiB after the slides, peak %.1f MiB\n",
                idle.workingSet, last.workingSet, last.peakWorkingSet);
    std::fflush(stdout);
    ReportFades(form, frameClock);
    owner.reset();
    ReportMotion([&](const std::vector<std::string>& lines) { writeAnsi("Tolvex.INI", lines); }, files.path("Tolvex"),
                 static_cast<int>(count));
    return 0;
}

}  // namespace

int main() {
    try {
        const std::vector<std::wstring> arguments = Arguments();
        if (arguments.size() == 3 && arguments[1] == L"--write-photos") return WritePhotos(arguments[2]);
        if (arguments.size() == 3 && arguments[1] == L"--run-djpeg") return RunDjpegs(arguments[2]);
        if (arguments.size() > 1 && bench::IsOption(codepage::narrow(arguments[1])))
            return bench::AnswerOption(codepage::narrow(arguments[1]),
                                       "Usage: bench_slide_bench [folder for the generated photos]\n"
                                       "Times slides of camera-like photos in a full-screen slideshow window beside\n"
                                       "djpeg.exe (TOLVEX_DJPEG). The folder defaults to slide-bench-files beside the\n"
                                       "program.\n");
        const std::filesystem::path folder = arguments.size() > 1 ? std::filesystem::path(arguments[1])
                                                                  : ThisProgram().parent_path() / L"slide-bench-files";
        return Run(folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_slide_bench: %s\n", error.what());
        return 1;
    }
}
