// The slideshow window in this process, over files in a temporary folder: what its
// creation reads and shows, how an error stops it, and its preview window.
#include "show/UnMain.h"
#include "base/Events.h"
#include "base/Files.h"
#include "base/Handles.h"
#include "store/PictureOrder.h"
#include "store/PositionFile.h"
#include "tests/e2e/ScreenSaverRun.h"
#include "tests/unit/TempFolder.h"
#include "tests/win/LoopUntil.h"
#include "tests/win/PlatformCodePage.h"
#include "tests/win/RenderBackends.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace {

class CapturedErrors {
public:
    CapturedErrors() : previous_(SetErrorReporter([this](const std::string& m) { messages.push_back(m); })) {}
    ~CapturedErrors() { SetErrorReporter(previous_); }
    std::vector<std::string> messages;

private:
    ErrorReporter previous_;
};

// A folder whose files are named from "<folder>\Tolvex", with a 40 x 30 picture.
class SlideshowFiles {
public:
    SlideshowFiles() { picture = writeFile("pic.bmp", e2e::bmpBytes(40, 30, e2e::solid(0x00FF00))); }
    std::string BasePath() const { return folder_.path("Tolvex"); }
    void WriteSettings(const std::vector<std::string>& lines) const { writeLines("Tolvex.INI", lines); }
    void WriteGroup(const std::string& digit, const std::vector<std::string>& lines) const {
        writeLines("TOLVEX" + digit + ".GRD", lines);
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(codepage::widen(folder_.path(name))); }
    std::string WritePicture(const std::string& name, const std::string& bytes) const { return writeFile(name, bytes); }
    std::string picture;

private:
    std::string writeFile(const std::string& name, const std::string& bytes) const {
        e2e::writeBytes(codepage::widen(folder_.path(name)), bytes);
        return folder_.path(name);
    }
    void writeLines(const std::string& name, const std::vector<std::string>& lines) const {
        std::string bytes;
        for (const std::string& line : lines) bytes += platformToAnsi(line) + "\r\n";
        writeFile(name, bytes);
    }
    TempFolder folder_;
};

// Runs the loop until the first picture, read on the reading thread, is shown (or
// a generous deadline passes).
void waitFirstPicture(TFmMain& form) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Application.RunLoopUntil(
        [&] { return form.GrpImage.Picture().Graphic() || std::chrono::steady_clock::now() > end; });
}

// Runs the loop until the next tick's pictures are read ahead (or a generous deadline
// passes), so that a tick then shows them at once.
void waitNextTickPrepared(TFmMain& form) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Application.RunLoopUntil(
        [&] { return !form.FReadAhead || form.FReadAhead->Ready() || std::chrono::steady_clock::now() > end; });
}

// A tick once its pictures are ready, whatever the clock says.
void tickWhenPrepared(TFmMain& form) {
    waitNextTickPrepared(form);
    form.ShowNextPicture();
}

// The form outlives no test: the activation handler it installs goes with it, and
// the application window its destruction shows is hidden again.
struct ApplicationReset {
    ~ApplicationReset() {
        Application.OnActivate = nullptr;
        ShowWindow(Application.Handle(), SW_HIDE);
    }
};

// A full-screen run on the files, its clock standing at `now` until the test moves
// it, created and shown (input does not end it), once its first picture is there.
struct HeldClockRun {
    explicit HeldClockRun(const SlideshowFiles& files) : owner(MakeForm<TFmMain>(files.BasePath())), form(*owner) {
        form.FClock = [this] { return now; };
        form.DoCreate();
        form.FCloseOnInput = false;
        form.Show();
        waitFirstPicture(form);
    }
    ApplicationReset reset;  // goes after the form
    uint64_t now = 0;
    FormPtr<TFmMain> owner;
    TFmMain& form;
};

TEST(SlideshowWindow, CreationReadsTheSettingsShowsTheFirstPictureAndStartsTheTimer) {
    SlideshowFiles files;
    files.WriteSettings(
        {"[Time]", "Count=7", "[Show]", "Size=1", "BackColor=clAqua", "AutoRotate=0", "[File]", "GroupName=旅行"});
    files.WriteGroup("0", {"標準"});
    files.WriteGroup("3", {"旅行", files.picture, files.picture});
    ApplicationReset reset;
    FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.BasePath());
    TFmMain& form = *owner;
    EXPECT_EQ(FmMain, &form);
    form.DoCreate();

    EXPECT_EQ(form.Caption(), "Tolvex Vol.1 スライドショウ");
    EXPECT_EQ(form.FormStyle(), fsStayOnTop);
    EXPECT_EQ(form.BorderStyle(), bsNone);
    EXPECT_EQ(form.WindowState(), wsMaximized);
    EXPECT_EQ(form.Color(), clAqua);
    EXPECT_EQ(form.FShow->FInterval, 700);
    EXPECT_EQ(form.FShow->FSizeMode, 1);
    EXPECT_FALSE(form.FShow->FAutoRotate);
    EXPECT_EQ(form.FShow->FMotion, 0) << "still pictures when the key is missing";
    EXPECT_EQ(form.FShow->FPictureList->Count(), 2);
    waitFirstPicture(form);
    EXPECT_EQ(form.FShow->FSlideIndex, 2);
    EXPECT_TRUE(form.GrpImage.Visible());
    EXPECT_EQ(form.GrpImage.Picture().Width(), 40);
    // Placed in the area the maximized window is going to cover.
    EXPECT_EQ(form.GrpImage.Width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_TRUE(form.Timer1.Enabled());
    EXPECT_EQ(form.Timer1.Interval(), 700);
    EXPECT_TRUE(form.FCloseOnInput);
    EXPECT_EQ(form.FMouseX, -1);
    EXPECT_EQ(form.FMouseY, -1);
}

TEST(SlideshowWindow, AColourThatCannotBeReadStopsTheCreationThere) {
    SlideshowFiles files;
    files.WriteSettings({"[Time]", "Count=7", "[Show]", "BackColor=red"});
    CapturedErrors errors;
    ApplicationReset reset;
    FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.BasePath());
    TFmMain& form = *owner;
    form.DoCreate();

    ASSERT_EQ(errors.messages, std::vector<std::string>{"'red' は整数ではありません"});
    EXPECT_EQ(form.Color(), clBlack);
    EXPECT_FALSE(form.Timer1.Enabled());
    EXPECT_EQ(form.FShow->FPictureList->Count(), 0);
    EXPECT_FALSE(files.Exists("TOLVEX0.GRD"));  // the list was never resolved
}

// Every sampled pixel of the screen has the colour (0x00RRGGBB).
bool screenIsAll(uint32_t colour) {
    const e2e::ScreenShot shot;
    for (int y = 0; y < shot.Height(); y += 37)
        for (int x = 0; x < shot.Width(); x += 41)
            if (shot.Pixel(x, y) != colour) return false;
    return true;
}

TEST(SlideshowWindow, APictureFailingMidRunIsReportedAtItsTurnOverThePictureOnScreenAndStopsTheRun) {
    SlideshowFiles files;
    const std::string broken = files.WritePicture("broken.jpg", "not a JPEG stream");
    const std::string blue = files.WritePicture("blue.bmp", e2e::bmpBytes(40, 30, e2e::solid(0x0000FF)));
    files.WriteSettings({"[Time]", "Count=10", "[Show]", "Size=1", "BackColor=clAqua"});
    files.WriteGroup("0", {"標準", files.picture, broken, blue});
    CapturedErrors errors;
    ApplicationReset reset;
    // Wakes the loop while it waits: once the slideshow has stopped, no message comes.
    struct Ticker {
        UINT_PTR id = SetTimer(nullptr, 0, 20, nullptr);
        ~Ticker() { KillTimer(nullptr, id); }
    } ticker;
    FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.BasePath());
    TFmMain& form = *owner;
    const auto start = std::chrono::steady_clock::now();
    form.DoCreate();
    waitFirstPicture(form);
    // The good picture first; the broken one comes with the first tick.
    ASSERT_TRUE(form.GrpImage.Visible());
    ASSERT_EQ(form.GrpImage.Picture().Width(), 40);
    form.Show();
    const auto deadline = [](int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        return [end] { return std::chrono::steady_clock::now() > end; };
    };
    const auto waitGreen = deadline(20);
    Application.RunLoopUntil([&] { return screenIsAll(0x00FF00) || waitGreen(); });
    ASSERT_TRUE(screenIsAll(0x00FF00));
    // Read ahead at once, the broken picture is reported only at its turn, a second
    // after creation.
    const auto waitError = deadline(20);
    Application.RunLoopUntil([&] { return !errors.messages.empty() || waitError(); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0].rfind("JPEG エラー #", 0), 0u) << errors.messages[0];

    // For one and a half intervals: the picture on screen stays, no further slide and no other error.
    bool otherColour = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    Application.RunLoopUntil([&] {
        otherColour = otherColour || !screenIsAll(0x00FF00);
        return std::chrono::steady_clock::now() > end;
    });
    EXPECT_FALSE(otherColour);
    EXPECT_EQ(errors.messages.size(), 1u);
    EXPECT_TRUE(form.GrpImage.Visible());
    EXPECT_EQ(form.FShow->FSlideIndex, 2);
    form.Close();
}

// While a fade runs its frames have the processor alone: the next tick's pictures
// are read once it is over.
TEST(SlideshowWindow, TheNextTicksPicturesAreReadOnceTheFadeIsOver) {
    SlideshowFiles files;
    const std::string blue = files.WritePicture("blue.bmp", e2e::bmpBytes(40, 30, e2e::solid(0x0000FF)));
    files.WriteSettings({"[Time]", "Count=300", "[Show]", "Size=1", "Fade=10"});
    files.WriteGroup("0", {"標準", files.picture, blue});
    HeldClockRun run(files);
    TFmMain& form = run.form;
    uint64_t& now = run.now;
    tickWhenPrepared(form);
    ASSERT_TRUE(form.FSchedule->Fading());
    ASSERT_TRUE(form.FReadAhead);
    // Frames come while the fade's clock stands still; nothing is read meanwhile.
    const auto framesEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    Application.RunLoopUntil([&] { return std::chrono::steady_clock::now() > framesEnd; });
    EXPECT_TRUE(form.FSchedule->Fading());
    EXPECT_FALSE(form.FReadAhead->Pending());
    now = 1000;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Application.RunLoopUntil([&] { return !form.FSchedule->Fading() || std::chrono::steady_clock::now() > end; });
    ASSERT_FALSE(form.FSchedule->Fading());
    EXPECT_TRUE(form.FReadAhead->Pending());
    waitNextTickPrepared(form);
    EXPECT_TRUE(form.FReadAhead->Ready());
    form.Close();
}

// The screen as a BMP beside the test program, for a look afterwards.
void saveScreen(const std::string& name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    e2e::ScreenShot().SaveBmp(std::filesystem::path(path).parent_path() / codepage::widen(name));
}

// A byte of each pixel blended as the cross-fade does: `to` by weight / 256.
uint32_t blended(uint32_t from, uint32_t to, int weight) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((((from >> shift) & 0xFF) * (256 - weight) + ((to >> shift) & 0xFF) * weight) >> 8) << shift;
    return result;
}

// With the clock held at moments of a fade, the screen shows exactly the fade's
// blend of the two pictures, and once it is over the new picture alone.
void fadeHeldAtMoments(render::BackendKind kind);

TEST(SlideshowWindow, AFadeHeldAtAMomentShowsItsBlendOnTheScreen) { render_backends::OnBoth(fadeHeldAtMoments); }

void fadeHeldAtMoments(render::BackendKind kind) {
    constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
    SlideshowFiles files;
    const std::string red = files.WritePicture("red.bmp", e2e::bmpBytes(64, 48, e2e::solid(kRed)));
    const std::string blue = files.WritePicture("blue.bmp", e2e::bmpBytes(64, 48, e2e::solid(kBlue)));
    files.WriteSettings({"[Time]", "Count=30", "[Show]", "Size=1", "Fade=10"});
    files.WriteGroup("0", {"標準", red, blue});
    const int texturesBefore = render::Direct3DHooks().texturesMadeByFrames;
    HeldClockRun run(files);
    TFmMain& form = run.form;
    uint64_t& now = run.now;
    ASSERT_TRUE(loopUntil([] { return screenIsAll(kRed); }));
    ASSERT_TRUE(form.FRenderer);
    EXPECT_EQ(form.FRenderer->Kind(), kind);
    waitNextTickPrepared(form);
    now = 3000;  // the tick's due time
    form.Timer1Timer();
    ASSERT_TRUE(form.FSchedule->Fading());
    // The device was made from the start on a thread of its own: the first tick's
    // picture too was uploaded on the reading thread, not by the frame that drew it.
    EXPECT_EQ(render::Direct3DHooks().texturesMadeByFrames, texturesBefore);
    const struct {
        uint64_t at;
        int weight;
    } moments[] = {{3000, 0}, {3250, 64}, {3500, 128}, {3750, 192}, {3999, 255}, {4000, 256}};
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.at);
        now = moment.at;
        const uint32_t expected = blended(kRed, kBlue, moment.weight);
        EXPECT_TRUE(loopUntil([&] { return screenIsAll(expected); })) << std::hex << expected;
        if (moment.weight == 128) saveScreen("win_slideshow_fade_half.bmp");
    }
    EXPECT_TRUE(loopUntil([&] { return !form.FSchedule->Fading(); }));
    EXPECT_FALSE(form.FSchedule->FrameAt(now).moving);
    EXPECT_EQ(form.Timer1.Interval(), 2000) << "no more frames: the timer waits for the next tick, due at 6000";
    // Nothing waits for the display any more, and no frame comes.
    EXPECT_FALSE(form.FFrameReady.Watched());
    EXPECT_FALSE(form.FFrameTimer.Running());
    const uint64_t still = form.FPacedFrames;
    EXPECT_FALSE(loopUntil([&] { return form.FPacedFrames != still; }, 1));
    if (kind == render::BackendKind::Direct3D) {
        EXPECT_GT(still, 0u) << "the display paced the fade's frames";
    } else {
        EXPECT_EQ(still, 0u) << "the timer brought them";
    }
    form.Close();
}

// A device the driver removes while a fade runs is made again at once; lost again at
// its first frame, GDI takes over. Either way the screen goes on showing the fade's
// blend of both pictures, nothing frozen or lost, and the run goes on.
TEST(SlideshowWindow, ADeviceRemovedDuringAFadeIsMadeAgainOrGdiTakesOver) {
    constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
    const struct {
        const char* name;
        int removedPresents;
        render::BackendKind after;
    } cases[] = {{"made again", 1, render::BackendKind::Direct3D}, {"lost again: GDI", 2, render::BackendKind::Gdi}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlideshowFiles files;
        const std::string red = files.WritePicture("red.bmp", e2e::bmpBytes(64, 48, e2e::solid(kRed)));
        const std::string blue = files.WritePicture("blue.bmp", e2e::bmpBytes(64, 48, e2e::solid(kBlue)));
        files.WriteSettings({"[Time]", "Count=30", "[Show]", "Size=1", "Fade=10"});
        files.WriteGroup("0", {"標準", red, blue});
        HeldClockRun run(files);
        TFmMain& form = run.form;
        uint64_t& now = run.now;
        ASSERT_TRUE(loopUntil([] { return screenIsAll(kRed); }));
        ASSERT_TRUE(form.FRenderer);
        ASSERT_EQ(form.FRenderer->Kind(), render::BackendKind::Direct3D);
        waitNextTickPrepared(form);
        now = 3000;
        form.Timer1Timer();
        ASSERT_TRUE(form.FSchedule->Fading());
        // Each frame comes from the test alone: one the device did not show is not
        // drawn again by a later frame of the timer or the display.
        form.FPaceFrames = false;
        form.Timer1.SetEnabled(false);
        render::Direct3DHooks().removedPresents = c.removedPresents;
        const int devicesBefore = render::Direct3DHooks().devicesMade;
        now = 3500;
        form.Timer1Timer();
        EXPECT_TRUE(loopUntil([&] { return screenIsAll(blended(kRed, kBlue, 128)); }));
        EXPECT_EQ(render::Direct3DHooks().removedPresents, 0);
        EXPECT_EQ(render::Direct3DHooks().devicesMade, devicesBefore + 1) << "the lost device was made again";
        EXPECT_EQ(form.FRenderer->Kind(), c.after);
        now = 3750;
        form.Timer1Timer();
        EXPECT_TRUE(loopUntil([&] { return screenIsAll(blended(kRed, kBlue, 192)); }));
        now = 4000;
        form.Timer1Timer();
        EXPECT_TRUE(loopUntil([&] { return screenIsAll(kBlue); }));
        EXPECT_FALSE(form.FSchedule->Fading());
        render::Direct3DHooks().removedPresents = 0;
        form.Close();
    }
}

// A picture whose red grows with x (0 .. 255) and blue with y (0 .. 191).
std::string gradientBmp() {
    return e2e::bmpBytes(256, 192,
                         [](int x, int y) { return static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y); });
}

// Whether pixels of width x height filled with the gradient show `part` of it: at
// each point, the picture's point there, within the levels two resamplings may
// differ by.
bool showsPartOfGradient(const std::function<uint32_t(int x, int y)>& pixelAt, int width, int height,
                         const PicturePart& part) {
    for (int y = height / 8; y < height * 7 / 8; y += height / 7)
        for (int x = width / 8; x < width * 7 / 8; x += width / 9) {
            const double u = part.left + (x + 0.5) / width * part.Width();
            const double v = part.top + (y + 0.5) / height * part.Height();
            const double red = u * 256 - 0.5, blue = v * 192 - 0.5;
            const uint32_t pixel = pixelAt(x, y);
            if (std::abs(static_cast<double>(pixel >> 16 & 0xFF) - red) > 2.5 ||
                std::abs(static_cast<double>(pixel & 0xFF) - blue) > 2.5)
                return false;
        }
    return true;
}

// With pan and zoom, the screen at a held moment shows the part of the picture its
// path has reached: a picture whose red grows with x and blue with y, filling the
// screen, read back at points of the screen.
void movingAlongItsPath(render::BackendKind kind);

TEST(SlideshowWindow, APictureMovingAlongItsPathShowsThePartReachedOnTheScreen) {
    render_backends::OnBoth(movingAlongItsPath);
}

void movingAlongItsPath(render::BackendKind kind) {
    SlideshowFiles files;
    const std::string gradient = files.WritePicture("gradient.bmp", gradientBmp());
    files.WriteSettings({"[Time]", "Count=30", "[Show]", "Size=1", "Motion=2"});
    files.WriteGroup("0", {"標準", gradient, gradient});
    HeldClockRun run(files);
    TFmMain& form = run.form;
    uint64_t& now = run.now;
    EXPECT_EQ(form.FShow->FMotion, 2);
    ASSERT_TRUE(loopUntil([&] { return form.FRenderer != nullptr; }));
    EXPECT_EQ(form.FRenderer->Kind(), kind);
    if (kind == render::BackendKind::Direct3D) {
        // The display paces the frames, faster than the processor's 30 a second; they
        // come while the clock is held, and the timer waits for the tick alone.
        EXPECT_LT(form.FFramePacer.Refresh(), 1000000 / 30);
        const uint64_t before = form.FPacedFrames;
        EXPECT_TRUE(loopUntil([&] { return form.FPacedFrames >= before + 10; }));
        EXPECT_EQ(form.Timer1.Interval(), 3000);
        // A frame the card has not drawn yet holds the next back, the window's thread
        // looking again without waiting in the driver.
        render::Direct3DHooks().framesUndrawn = true;
        uint64_t held = form.FPacedFrames;
        EXPECT_TRUE(loopUntil([&] {
            const bool still = form.FPacedFrames == held;
            held = form.FPacedFrames;
            return still && form.FFrameTimer.Running();
        }));
        EXPECT_FALSE(loopUntil([&] { return form.FPacedFrames != held; }, 1));
        render::Direct3DHooks().framesUndrawn = false;
        EXPECT_TRUE(loopUntil([&] { return form.FPacedFrames >= held + 10; }));
    } else {
        EXPECT_EQ(form.Timer1.Interval(), Schedule::kMotionFramePeriod) << "the timer brings the frames";
    }
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const auto showsPart = [&](const PicturePart& part) {
        const e2e::ScreenShot shot;
        return showsPartOfGradient([&](int x, int y) { return shot.Pixel(x, y); }, width, height, part);
    };
    const auto partAt = [&](uint64_t moment) {
        const Frame frame = form.FSchedule->FrameAt(moment);
        return frame.monitors.at(0).views.at(0).part;
    };
    for (uint64_t moment : {0, 1000, 1500, 2999, 3000}) {
        SCOPED_TRACE(moment);
        now = moment;
        const PicturePart part = partAt(moment);
        if (moment == 0) {
            EXPECT_EQ(part, PicturePart{}) << "the first picture zooms in from all of it";
        }
        EXPECT_TRUE(loopUntil([&] { return showsPart(part); }))
            << part.left << " " << part.top << " " << part.right << " " << part.bottom;
        if (moment == 1500) saveScreen("win_slideshow_zoom_middle.bmp");
        if (moment == 3000) saveScreen("win_slideshow_zoom_end.bmp");
    }
    EXPECT_NEAR(1 / partAt(3000).Width(), 1.3, 1e-9) << "ends at the strong zoom";
    form.Close();
}

// The preview's picture moves too, in the host's client area (drawn into the
// window's pixels: Wine shows no child window of another thread's host).
TEST(SlideshowWindow, ThePreviewsPictureMovesToo) {
    SlideshowFiles files;
    const std::string gradient = files.WritePicture("gradient.bmp", gradientBmp());
    files.WriteSettings({"[Time]", "Count=30", "[Show]", "Size=1", "Motion=1"});
    files.WriteGroup("0", {"標準", gradient});
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 50, 60, 200, 150, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    PreviewWnd = host;
    {
        ApplicationReset reset;
        FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.BasePath());
        TFmMain& form = *owner;
        uint64_t now = 0;
        form.FClock = [&now] { return now; };
        form.DoCreate();
        form.Show();
        waitFirstPicture(form);
        PixelBuffer pixels(200, 150);
        for (uint64_t moment : {0, 1500, 3000}) {
            SCOPED_TRACE(moment);
            now = moment;
            const Frame frame = form.FSchedule->FrameAt(moment);
            EXPECT_EQ(frame.moving, moment < 3000);
            const PicturePart part = frame.monitors.at(0).views.at(0).part;
            if (moment > 0) {
                EXPECT_GT(1 / part.Width(), 1.0) << "zoomed";
            }
            form.PaintTo(pixels);
            EXPECT_TRUE(showsPartOfGradient([&](int x, int y) { return pixels.Pixel(x, y); }, 200, 150, part))
                << part.left << " " << part.top << " " << part.right << " " << part.bottom;
        }
    }
    PreviewWnd = nullptr;
    DestroyWindow(host);
}

// A picture that records the thread it is let go of on.
class ThreadRecordingGraphic : public TGraphic {
public:
    explicit ThreadRecordingGraphic(std::atomic<DWORD>& freedOn) : freedOn_(freedOn) {}
    ~ThreadRecordingGraphic() override { freedOn_ = GetCurrentThreadId(); }
    int Width() const override { return 40; }
    int Height() const override { return 30; }
    void Decode(RowSink&, int, int) const override {}
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<ThreadRecordingGraphic>(freedOn_); }
    void LoadFromFile(const std::string&) override {}
    void Clear() override {}

private:
    std::atomic<DWORD>& freedOn_;
};

// A picture a tick replaces is let go of on the reading thread, never on the
// window's: at once after a cut, once the fade is over after a fade.
TEST(SlideshowWindow, APictureATickReplacesIsLetGoOfOnTheReadingThread) {
    for (const char* fade : {"Fade=0", "Fade=10"}) {
        SCOPED_TRACE(fade);
        SlideshowFiles files;
        files.WriteSettings({"[Time]", "Count=30", "[Show]", "Size=1", fade});
        files.WriteGroup("0", {"標準", files.picture, files.picture});
        HeldClockRun run(files);
        TFmMain& form = run.form;
        uint64_t& now = run.now;
        // The picture on screen, as the schedule knows it, is one that records its end.
        std::atomic<DWORD> freedOn{0};
        form.GrpImage.Picture().Take(std::make_unique<ThreadRecordingGraphic>(freedOn));
        waitNextTickPrepared(form);
        now = 3000;
        form.Timer1Timer();
        if (form.FSchedule->Fading()) {
            const auto framesEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            Application.RunLoopUntil([&] { return std::chrono::steady_clock::now() > framesEnd; });
            EXPECT_EQ(freedOn, 0u) << "drawn while it fades out";
            now = 4000;
        }
        EXPECT_TRUE(loopUntil([&] { return freedOn != 0; }));
        EXPECT_NE(freedOn, GetCurrentThreadId());
        form.Close();
    }
}

TEST(SlideshowWindow, TheFirstMousePositionIsRecordedAndAnyOtherCloses) {
    SlideshowFiles files;
    ApplicationReset reset;
    FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.BasePath());
    TFmMain& form = *owner;
    form.DoCreate();
    form.Show();
    ASSERT_TRUE(form.Visible());
    form.FMouseX = form.FMouseY = -1;  // whatever the system reported on showing

    form.FormMouseMove(0, 5, 9);
    form.FormMouseMove(0, 5, 9);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.FMouseX, 5);
    EXPECT_EQ(form.FMouseY, 9);
    form.FCloseOnInput = false;
    form.FormMouseMove(0, 6, 9);
    EXPECT_TRUE(form.Visible());
    form.FCloseOnInput = true;
    form.FormMouseMove(0, 5, 10);
    EXPECT_FALSE(form.Visible());  // closed: a form that is not the main form hides

    // Destroyed outside the preview, the window shows the application window.
    owner.reset();
    EXPECT_TRUE(IsWindowVisible(Application.Handle()));
}

TEST(SlideshowWindow, ThePreviewIsAChildOfTheHostCoveringItsClientArea) {
    SlideshowFiles files;
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 50, 60, 200, 150, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    PreviewWnd = host;
    ApplicationReset reset;
    {
        FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.BasePath());
        TFmMain& form = *owner;
        form.DoCreate();
        form.Show();
        HWND window = form.Handle();
        EXPECT_EQ(GetParent(window), host);
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        EXPECT_TRUE(style & WS_CHILD);
        EXPECT_FALSE(style & WS_POPUP);
        RECT rect{};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, 50);
        EXPECT_EQ(rect.top, 60);
        EXPECT_EQ(rect.right, 250);
        EXPECT_EQ(rect.bottom, 210);
    }
    // Destroyed in the preview, the window leaves the application window hidden.
    EXPECT_FALSE(IsWindowVisible(Application.Handle()));
    EXPECT_EQ(FmMain, nullptr);
    PreviewWnd = nullptr;
    DestroyWindow(host);
}

// A full-screen run keeps its place in TOLVEX.POS: at most once in the interval while
// it runs, and when it ends. The preview starts at the place but never writes it.
TEST(SlideshowWindow, AFullScreenRunKeepsItsPlaceAndThePreviewDoesNot) {
    SlideshowFiles files;
    files.WriteSettings({"[Time]", "Count=300", "[Show]", "Order=1"});
    files.WriteGroup("0", {"標準", files.picture, files.picture, files.picture});
    const std::string positions = store::PositionFilePath(files.BasePath());
    const auto lastShown = [&] {
        const store::GroupPlaces places = store::ReadPositionFile(positions);
        return places.count(0) ? places.at(0).last : -2;
    };
    ApplicationReset reset;
    {
        FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.BasePath());
        TFmMain& form = *owner;
        form.DoCreate();
        waitFirstPicture(form);
        tickWhenPrepared(form);
        EXPECT_FALSE(files.Exists("TOLVEX.POS")) << "written within the interval";
        form.FPlaceWriteInterval = 0;
        tickWhenPrepared(form);
        ASSERT_TRUE(form.FPlaceWriter);
        form.FPlaceWriter->Flush();
        EXPECT_EQ(lastShown(), 2) << "the third picture";
        form.FPlaceWriteInterval = 60000;
        tickWhenPrepared(form);
        form.FPlaceWriter->Flush();
        EXPECT_EQ(lastShown(), 2) << "written again within the interval";
    }
    EXPECT_EQ(lastShown(), 0) << "the fourth picture, the first again, at the end";

    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 50, 60, 200, 150, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    PreviewWnd = host;
    {
        FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.BasePath());
        TFmMain& form = *owner;
        form.DoCreate();
        waitFirstPicture(form);
        EXPECT_EQ(form.FShow->FSlideIndex, 3) << "showing the second picture, the next after the place";
        form.FPlaceWriteInterval = 0;
        tickWhenPrepared(form);
    }
    PreviewWnd = nullptr;
    DestroyWindow(host);
    EXPECT_EQ(lastShown(), 0);
}

// A group with a folder entry goes on from the place the last run kept: its reading
// thread reads the place once the folder's first list has come, and the run keeps
// its own place in turn.
TEST(SlideshowWindow, AGroupWithAFolderEntryGoesOnFromThePlaceKept) {
    SlideshowFiles files;
    const std::string base = files.BasePath();
    const std::string photos = base.substr(0, base.size() - std::string("Tolvex").size()) + "photos";
    std::filesystem::create_directories(codepage::widen(photos));
    std::vector<std::string> pictures;
    for (const auto& [name, width] :
         std::vector<std::pair<std::string, int>>{{"a.bmp", 40}, {"b.bmp", 30}, {"c.bmp", 20}})
        pictures.push_back(files.WritePicture("photos\\" + name, e2e::bmpBytes(width, 30, e2e::solid(0x00FF00))));
    files.WriteSettings({"[Time]", "Count=300", "[Show]", "Order=1"});
    files.WriteGroup("0", {"標準", photos + "\\"});
    TStringList list;
    for (const std::string& picture : pictures) list.Add(picture);
    const std::string positions = store::PositionFilePath(base);
    // a.bmp shown last; another group's place, which the run keeps as it found it.
    const store::GroupPlace other = store::ListPlace(list, 5, 3);
    store::WritePositionFile(positions, {{0, store::ListPlace(list, 0, 2)}, {5, other}});
    ApplicationReset reset;
    std::function<bool()> watchEnded;
    {
        FormPtr<TFmMain> owner = MakeForm<TFmMain>(base);
        TFmMain& form = *owner;
        form.DoCreate();
        ASSERT_TRUE(form.FFolderWatch);
        watchEnded = form.FFolderWatch->EndedTest();
        waitFirstPicture(form);
        ASSERT_TRUE(form.GrpImage.Picture().Graphic());
        EXPECT_EQ(form.GrpImage.Picture().Width(), 30) << "b.bmp, after the place kept";
        EXPECT_EQ(form.FShow->FOrder, store::omContinue);
        tickWhenPrepared(form);
        EXPECT_EQ(form.GrpImage.Picture().Width(), 20);
    }
    const store::GroupPlaces places = store::ReadPositionFile(positions);
    ASSERT_EQ(places.count(0), 1u);
    EXPECT_EQ(places.at(0).last, 2) << "c.bmp shown last";
    ASSERT_EQ(places.count(5), 1u);
    EXPECT_EQ(places.at(5), other);
    // What the run started ends on its own.
    EXPECT_TRUE(e2e::waitFor(watchEnded, 30));
    EXPECT_TRUE(ReadAhead::WaitForThreads(std::chrono::seconds(30)));
}

// The place is written while another program reads the positions file (a starting
// preview); while one holds it so that it cannot be replaced, the write fails and
// comes again at the next interval, not before.
TEST(SlideshowWindow, APlaceIsWrittenWhileThePositionsFileIsReadAndRetriedAtTheNextIntervalWhileItIsHeld) {
    SlideshowFiles files;
    files.WriteSettings({"[Time]", "Count=300", "[Show]", "Order=1"});
    files.WriteGroup("0", {"標準", files.picture, files.picture, files.picture, files.picture});
    const std::string positions = store::PositionFilePath(files.BasePath());
    store::WritePositionFile(positions, {});
    const auto lastShown = [&] {
        const store::GroupPlaces places = store::ReadPositionFile(positions);
        return places.count(0) ? places.at(0).last : -2;
    };
    ApplicationReset reset;
    FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.BasePath());
    TFmMain& form = *owner;
    uint64_t now = 0;
    form.FClock = [&now] { return now; };
    form.DoCreate();
    waitFirstPicture(form);
    const auto tickAndFlush = [&form] {
        tickWhenPrepared(form);
        if (form.FPlaceWriter) form.FPlaceWriter->Flush();
    };
    form.FPlaceWriteInterval = 0;
    {
        files::ReadingFile reader(positions);
        ASSERT_EQ(reader.openError(), 0);
        tickAndFlush();
        EXPECT_EQ(lastShown(), 1) << "the second picture, written under the reader";
    }
    {
        FileHandle held(CreateFileW(codepage::widen(positions).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        form.FPlaceWriteInterval = 60000;
        now += 60000;
        tickAndFlush();
    }
    EXPECT_EQ(lastShown(), 1) << "the file was held";
    tickAndFlush();
    EXPECT_EQ(lastShown(), 1) << "written again within the interval";
    now += 60000;
    tickAndFlush();
    EXPECT_EQ(lastShown(), 0) << "the fifth picture, the first again, at the next interval";
}

// The first picture is laid out for the host's client area, not for the screen: as
// created, before the window is shown, and once shown.
TEST(SlideshowWindow, ThePreviewsFirstPictureFitsTheHostInSizeModes0And2) {
    struct Case {
        int mode;
        int width, height;  // the picture
        TRect expected;     // GrpImage in the 200 x 150 host
    };
    const Case cases[] = {
        {0, 40, 30, Rect(0, 0, 200, 150)},   // natural size, drawn centred over the client area
        {2, 60, 60, Rect(25, 0, 175, 150)},  // as high as the host, centred
        {2, 80, 40, Rect(0, 25, 200, 125)},  // as wide as the host, centred
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.width << " x " << c.height);
        SlideshowFiles files;
        const std::string picture = files.WritePicture("p.bmp", e2e::bmpBytes(c.width, c.height, e2e::solid(0x00FF00)));
        files.WriteSettings({"[Time]", "Count=300", "[Show]", "Size=" + std::to_string(c.mode)});
        files.WriteGroup("0", {"標準", picture});
        HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 50, 60, 200, 150, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        PreviewWnd = host;
        {
            ApplicationReset reset;
            FormPtr<TFmMain> owner = MakeForm<TFmMain>(files.BasePath());
            TFmMain& form = *owner;
            form.DoCreate();
            waitFirstPicture(form);
            EXPECT_EQ(form.GrpImage.BoundsRect(), c.expected);
            form.Show();
            EXPECT_EQ(form.ClientRect(), Rect(0, 0, 200, 150));
            EXPECT_EQ(form.GrpImage.BoundsRect(), c.expected);
        }
        PreviewWnd = nullptr;
        DestroyWindow(host);
    }
}

}  // namespace
