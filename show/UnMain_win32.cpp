#include "show/UnMain.h"

#include "base/Events.h"
#include "base/IniFiles.h"
#include "base/Texts.h"
#include "picture/Blend.h"
#include "picture/PixelMemory.h"
#include "render/DisplayRefresh.h"
#include "render/Gdi.h"
#include "show/CaptionText.h"
#include "show/Dealing.h"
#include "show/Placement.h"
#include "store/GroupStore.h"
#include "store/Settings.h"
#include "vcl/DialogDpi.h"

#include <algorithm>
#include <chrono>

TFmMain* FmMain = nullptr;
HWND PreviewWnd = nullptr;

namespace {

// The display monitors as Win32 reports them, in physical pixels (the program is
// per-monitor DPI aware).
std::vector<MonitorArea> displayMonitors() {
    struct Enumeration {
        std::vector<MonitorArea> monitors;
        std::exception_ptr error;
    } enumeration;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) noexcept -> BOOL {
            auto& state = *reinterpret_cast<Enumeration*>(data);
            state.error = CatchAll([&] {
                MONITORINFO info{};
                info.cbSize = sizeof info;
                if (!GetMonitorInfoW(monitor, &info)) return;
                state.monitors.push_back(
                    {Rect(info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom),
                     (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
            });
            return state.error ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&enumeration));
    if (enumeration.error) std::rethrow_exception(enumeration.error);
    return enumeration.monitors;
}

// The DPI of a monitor as Windows reports it (the system's where it cannot tell).
UINT monitorDpi(HMONITOR monitor) {
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto getDpiForMonitor = [] {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFunction>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 0, y = 0;
    if (getDpiForMonitor && getDpiForMonitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK && y > 0) return y;
    return SystemDpi();
}

constexpr int64_t kDrawnCheckMicroseconds = 2000;

int64_t steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The captions of an area of this height on the monitor: sized from the monitor's
// height and DPI.
CaptionMetrics captionSizeOn(HMONITOR monitor, int areaHeight) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const int monitorHeight =
        GetMonitorInfoW(monitor, &info) ? info.rcMonitor.bottom - info.rcMonitor.top : GetSystemMetrics(SM_CYSCREEN);
    return CaptionSize(areaHeight, monitorHeight, static_cast<int>(monitorDpi(monitor)));
}

}  // namespace

TFmMain::TFmMain() : TFmMain(store::BasePath(Application.ExeName())) {}

TFmMain::TFmMain(std::string basePath) : basePath_(std::move(basePath)) {
    FmMain = this;
    SetCaption(LoadStr(IDS_SLIDESHOW_CAPTION));
    SetFormStyle(fsStayOnTop);
    GrpImage.SetCenter(true);
    Timer1.SetEnabled(false);
    Timer1.OnTimer = [this] { Timer1Timer(); };
    FPictureReady.OnSignal = [this] { PictureReady(); };
    FListingChanged.OnSignal = [this] { ListingChanged(); };
    FFrameReady.OnSignal = [this] { frameReady(); };
    FDeviceMade.OnSignal = [this] {
        if (FSchedule) carryOut();
    };
    FFrameTimer.OnTimer = [this] { pacedFrame(); };
    FClock = [] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };

    OnCreate = [this] { FormCreate(); };
    OnDestroy = [this] { FormDestroy(); };
    OnKeyDown = [this](WORD& key, TShiftState shift) { FormKeyDown(key, shift); };
    OnMouseMove = [this](TShiftState shift, int x, int y) { FormMouseMove(shift, x, y); };

    addFrameChild();
    addImageChild(GrpImage);
}

// A picture's control places it and takes the mouse movements over it; the frame
// child draws it.
void TFmMain::addImageChild(TImage& image) {
    TGraphicChild child;
    child.BoundsRect = [this, &image] { return imageBounds(image); };
    child.Visible = [&image] { return image.Visible(); };
    child.OnMouseMove = [this, &image](TShiftState shift, int x, int y) {
        if (!coversMonitors()) return FormMouseMove(shift, x, y);
        // Over several monitors one first position holds for the whole window: every
        // position is taken in client coordinates, whichever control delivers it.
        const TRect bounds = imageBounds(image);
        FormMouseMove(shift, x + bounds.Left, y + bounds.Top);
    };
    AddGraphicChild(std::move(child));
}

TRect TFmMain::imageBounds(const TImage& image) const {
    if (!coversMonitors()) return image.BoundsRect();
    return SeenBounds(image);
}

TFmMain::~TFmMain() = default;

void TFmMain::FormCreate() {
    Application.OnActivate = [this] { AppActivate(); };
    FMouseX = -1;
    FMouseY = -1;
    Timer1.SetEnabled(false);
    FCloseOnInput = true;
    SetColor(clBlack);
    SetBorderStyle(bsNone);
    SetWindowState(wsMaximized);
    keepMemoryForMonitors();
    coverMonitors();
    FShow = std::make_unique<SlideShow>();
    FShow->FSlideIndex = 1;
    {
        TIniFile ini(store::SettingsFilePath(basePath_));
        const store::Settings settings = store::ReadSlideshowSettings(ini);
        FShow->FInterval = settings.IntervalMilliseconds();
        FFileCount = settings.fileCount;
        FShow->FSizeMode = settings.sizeMode;
        FShow->FAutoRotate = settings.AutoRotate();
        FShow->FMonitors = settings.monitors;
        FShow->FMatchShape = settings.MatchShape();
        FFadeTime = FadeDuration(settings.fade, FShow->FInterval);
        FMotion = settings.Motion();
        // With an interval of 0 the first picture stays for good, and stands still.
        FShow->FMotion = FShow->FInterval > 0 ? FMotion : 0;
        FShow->FMotionSeed = store::FreshSeed();
        SetColor(settings.BackColor());
        FCaptionMode = settings.Caption();
        FShow->FCaptionStyle = {FCaptionMode, UserLongDate, SystemFontTextDrawer()};
        TStringList list;
        FGroupSlot = store::ResolveSlideshowList(basePath_, ini, settings.groupName, FFileCount, list);
        if (FGroupSlot >= 0 && store::HasFolderEntries(list)) {
            watchFolders(settings.Order(), std::move(list));
        } else {
            FShow->FPictureList = MakePictureList(std::move(list));
            if (settings.Order() != store::omFromFirst && FGroupSlot >= 0) {
                FPlaces = store::ReadPositionFile(store::PositionFilePath(basePath_));
                const auto kept = FPlaces.find(FGroupSlot);
                StartOrder(*FShow, settings.Order(), kept != FPlaces.end() ? &kept->second : nullptr,
                           store::FreshSeed());
            }
        }
    }
    if (FShow->FPictureList->Count() > 0) startShow();
    Timer1.SetEnabled(true);
}

void TFmMain::startShow() {
    // The first picture is read like every other, and shown the moment it is ready.
    if (!coversMonitors()) {
        const TRect area = pictureArea();
        GrpImage.SetParentClientSize(area.Width(), area.Height());
    }
    Timer1.SetInterval(0);
    FSchedule = std::make_unique<Schedule>(FShow->FInterval, FFadeTime, scheduleAreas());
    FShownPictures.assign(monitorImages().size(), 0);
    const auto ready = [this] { FPictureReady.Raise(); };
    if (FFolderWatch && FStartOrder != store::omFromFirst)
        FReadAhead = std::make_unique<ReadAhead>(
            *FShow, ready, files::fileExists,
            OrderStart{FStartOrder, store::PositionFilePath(basePath_), FGroupSlot, store::FreshSeed()});
    else
        FReadAhead = std::make_unique<ReadAhead>(*FShow, ready);
    if (!PreviewWnd) {
        // The device is made from the start, on a thread of its own: the window's
        // thread answers input meanwhile, and the first pictures are uploaded to it.
        {
            std::lock_guard<std::mutex> lock(FRendererSlot->mutex);
            if (!FRendererSlot->renderer && !FRendererSlot->early && !rendererReleased_)
                FRendererSlot->early = render::StartDirect3DDevice(FDeviceMade.Raiser());
        }
        FReadAhead->SetUpload([slot = FRendererSlot](const RenderedPicture& rendered) {
            std::shared_ptr<render::Renderer> renderer;
            std::shared_ptr<render::EarlyDevice> early;
            {
                std::lock_guard<std::mutex> lock(slot->mutex);
                renderer = slot->renderer;
                early = slot->early;
            }
            const auto upload = [&rendered](auto& uploads) {
                if (rendered.picture) uploads.Upload(*rendered.picture);
                if (rendered.caption) uploads.Upload(*rendered.caption);
            };
            if (renderer) {
                upload(*renderer);
            } else if (std::shared_ptr<render::Uploader> uploads = early ? early->Uploads() : nullptr) {
                upload(*uploads);
            }
        });
    }
    FSchedule->Start(FClock());
    carryOut();
}

// The list waits for the watch's thread, which reads the listing kept by the last
// run before it lists the folders: the window's thread reads no folder. The reading
// thread then starts the order from the place kept, which it reads itself.
void TFmMain::watchFolders(store::OrderMode order, TStringList entries) {
    FStartOrder = order;
    FolderWatchSettings watch;
    watch.entries = std::move(entries);
    watch.listingPath = store::FolderListingPath(basePath_, FGroupSlot);
    watch.writeListing = !PreviewWnd;
    FFolderWatch = std::make_unique<FolderWatch>(std::move(watch), [this] { FListingChanged.Raise(); });
}

void TFmMain::ListingChanged() {
    if (!FFolderWatch || !FShow) return;
    PictureList pictures = FFolderWatch->Take();
    if (!pictures) return;
    if (FReadAhead) {
        FReadAhead->ChangeList(std::move(pictures));
        return;
    }
    // Once started, a show without its reader stopped at a picture that failed.
    if (FListStarted || pictures->Count() == 0) return;
    FListStarted = true;
    FShow->FPictureList = std::move(pictures);
    startShow();
}

void TFmMain::FormDestroy() {
    // The user sees the run end at once, whatever is left to do.
    hideWindow();
    Timer1.SetEnabled(false);
    // A listing under way is left to end on its own.
    FFolderWatch.reset();
    // A picture being read is given up between two rows; a read that hangs keeps its
    // thread, which is not waited for.
    FReadAhead.reset();
    // Everything the graphics card holds goes before the window does.
    releaseRenderer();
    SavePlace();
    FPlaceWriter.reset();  // the place is written before the run ends
    FShow.reset();
    if (!PreviewWnd) ShowWindow(Application.Handle(), SW_SHOW);
    if (FmMain) FmMain = nullptr;
}

void TFmMain::hideWindow() {
    if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
}

void TFmMain::closeOnInput() {
    if (!FCloseOnInput) return;
    if (FSchedule) FSchedule->End();
    hideWindow();
    Close();
}

void TFmMain::FormKeyDown(WORD& /*key*/, TShiftState /*shift*/) { closeOnInput(); }

void TFmMain::FormMouseMove(TShiftState /*shift*/, int x, int y) {
    if (FMouseX == -1 && FMouseY == -1) {
        FMouseX = x;
        FMouseY = y;
        return;
    }
    if (x != FMouseX || y != FMouseY) closeOnInput();
}

void TFmMain::Timer1Timer() {
    if (!FSchedule) return;
    FSchedule->Wake(FClock());
    carryOut();
}

bool TFmMain::keepsPlace() const { return !PreviewWnd && FShow && FGroupSlot >= 0; }

void TFmMain::SavePlace() {
    if (!keepsPlace()) return;
    std::function<store::GroupPlace()> place = PlaceLater(*FShow, FGroupSlot);
    if (!place) return;
    if (FSchedule) FSchedule->PlaceWritten(FClock());
    if (!FPlaceWriter) FPlaceWriter = std::make_unique<store::PositionWriter>(store::PositionFilePath(basePath_));
    // Made on the writer's thread, which goes before FShow and its list.
    FPlaceWriter->Write([places = FPlaces, slot = FGroupSlot, place = std::move(place)]() mutable {
        places[slot] = place();
        return std::move(places);
    });
}

void TFmMain::AppActivate() {
    if (HandleAllocated() && Handle() == GetForegroundWindow()) return;
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    AttachThreadInput(foregroundThread, GetCurrentThreadId(), TRUE);
    SetForegroundWindow(Application.Handle());
    AttachThreadInput(foregroundThread, GetCurrentThreadId(), FALSE);
}

void TFmMain::LoadGroupList(const std::string& groupName) {
    TStringList list = *FShow->FPictureList;
    store::LoadGroupList(basePath_, groupName, list);
    FShow->FPictureList = MakePictureList(std::move(list));
}

bool TFmMain::ScaleToFit(TImage& control, int target) { return ::ScaleToFit(control, target); }

void TFmMain::ShowNextPicture() {
    if (!FSchedule) return;
    FSchedule->TickNow(FClock());
    carryOut();
}

void TFmMain::PictureReady() {
    if (!FSchedule) return;
    carryOut();
}

void TFmMain::carryOut() {
    const uint64_t now = FClock();
    // Ready pictures count from the moment seen, whether their signal has come yet or not.
    if (FReadAhead && FReadAhead->Ready()) FSchedule->PicturesReady(now);
    std::exception_ptr error;
    bool shown = false;
    if (FSchedule->ShowDue(now) && FReadAhead && FReadAhead->Ready()) {
        PreparedTick tick = FReadAhead->Take();
        if (tick.error) {
            // The slideshow stops at the picture that failed: the pictures on screen
            // stay, the position stays, and no further tick comes.
            error = tick.error;
            FSchedule->Failed();
            FReadAhead.reset();
        } else {
            showPrepared(now, std::move(tick));
            shown = true;
        }
    }
    retirePictures();
    if (FReadAhead && FSchedule->ReadDue()) {
        FReadAhead->Start(monitorLayouts());
        FSchedule->ReadingStarted();
    }
    // The place moves on with each tick shown: it is written then, at most once in its interval.
    if (shown && keepsPlace() && FSchedule->PlaceDue(now, FPlaceWriteInterval)) SavePlace();
    const bool moving = FSchedule->FrameAt(now).moving;
    bool presented = false;
    if (drawsThroughRenderer()) {
        // An unchanged frame is not drawn again.
        presented = renderFrame(false);
    } else if (shown || moving || moving_) {
        Invalidate();
    }
    moving_ = moving;
    // Once the frame is drawn: its renderer tells who paces the next.
    armTimer(now);
    paceFrames(presented);
    // The renderer's pictures no longer drawn go after the frame: letting go of a
    // texture queues the driver's work of freeing it, which the frame would wait for.
    retiredRendered_.clear();
    // Raised as it was raised on the reading thread, once the schedule is carried out.
    if (error) std::rethrow_exception(error);
}

void TFmMain::showPrepared(uint64_t now, PreparedTick tick) {
    if (!coversMonitors()) {
        const TRect area = pictureArea();
        GrpImage.SetParentClientSize(area.Width(), area.Height());
    }
    const std::vector<TImage*> images = monitorImages();
    std::vector<bool> replacing;
    for (size_t m = 0; m < images.size(); ++m) replacing.push_back(m < tick.pictures.size() && tick.pictures[m]);
    const std::vector<MotionPath> paths = tick.paths;
    std::vector<std::shared_ptr<const CaptionPixels>> captions = std::move(tick.captions);
    PictureList listBefore = FShow->FPictureList;
    if (tick.places) FPlaces = std::move(*tick.places);
    std::vector<std::shared_ptr<const RenderedPicture>> rendered = std::move(tick.rendered);
    std::vector<std::unique_ptr<TGraphic>> replaced = ShowPreparedTick(*FShow, std::move(tick), images);
    // A list a folder's new listing replaced goes on the reading thread too.
    if (FReadAhead && FShow->FPictureList != listBefore) FReadAhead->Retire(std::move(listBefore));
    if (FFolderWatch && !FWatchToldStarted) {
        FFolderWatch->ShowStarted();
        FWatchToldStarted = true;
    }
    std::vector<std::optional<ShownPicture>> pictures(images.size());
    FCaptions.resize(images.size());
    size_t next = 0;
    for (size_t m = 0; m < images.size(); ++m) {
        if (!replacing[m]) continue;
        // Drawn until the schedule lets go of it, with its caption: through a fade, the
        // picture fading out.
        if (next < replaced.size() && replaced[next] && FShownPictures[m])
            FLeavingPictures[FShownPictures[m]] = {std::move(replaced[next]), std::move(FCaptions[m])};
        ++next;
        // Each new picture comes with its caption; a monitor keeping its picture keeps its own.
        FCaptions[m] = m < captions.size() ? std::move(captions[m]) : nullptr;
        const TImage& image = *images[m];
        const TRect area = ParentArea(image);
        const TRect inArea = image.PictureRect();
        ShownPicture shown;
        shown.picture = FShownPictures[m] = ++FLastPicture;
        if (m < rendered.size() && rendered[m]) FRendered[shown.picture] = std::move(rendered[m]);
        shown.placed =
            Rect(inArea.Left + area.Left, inArea.Top + area.Top, inArea.Right + area.Left, inArea.Bottom + area.Top);
        shown.seen = SeenBounds(image);
        if (m < paths.size()) shown.path = paths[m];
        pictures[m] = shown;
    }
    // Pictures replaced without a number (none was shown there yet) go at once.
    std::vector<std::unique_ptr<TGraphic>> unnumbered;
    for (std::unique_ptr<TGraphic>& picture : replaced)
        if (picture) unnumbered.push_back(std::move(picture));
    if (FReadAhead) FReadAhead->Retire(std::move(unnumbered));
    FSchedule->Shown(now, pictures, HandleAllocated() && IsWindowVisible(Handle()));
}

// The pictures the schedule no longer shows are let go of on the reading thread:
// giving back a large picture's memory can take milliseconds.
void TFmMain::retirePictures() {
    std::vector<std::unique_ptr<TGraphic>> retired;
    for (uint64_t picture : FSchedule->TakeRetired()) {
        const auto rendered = FRendered.find(picture);
        if (rendered != FRendered.end()) {
            retiredRendered_.push_back(std::move(rendered->second));
            FRendered.erase(rendered);
        }
        const auto found = FLeavingPictures.find(picture);
        if (found == FLeavingPictures.end()) continue;
        retired.push_back(std::move(found->second.picture));
        FLeavingPictures.erase(found);
    }
    if (FReadAhead) FReadAhead->Retire(std::move(retired));
}

// The timer wakes the window when the schedule next needs it, and not at all while
// nothing is to happen but events. An interval that stays keeps its rhythm (the
// frames'); a wake that comes early finds nothing due and sets the time left.
void TFmMain::armTimer(uint64_t now) {
    const std::optional<int> wake = FSchedule->NextWake(now, framesPaced());
    Timer1.SetInterval(wake ? std::max(*wake, 1) : 0);
}

std::vector<TRect> TFmMain::scheduleAreas() {
    std::vector<TRect> areas;
    for (TImage* image : monitorImages()) areas.push_back(ParentArea(*image));
    return areas;
}

// Painted under every other child; it takes no mouse movements (no bounds), which go
// to the pictures' controls as at any other time.
void TFmMain::addFrameChild() {
    TGraphicChild child;
    child.BoundsRect = [] { return Rect(0, 0, 0, 0); };
    child.Visible = [] { return true; };
    child.Paint = [this](PixelBuffer& target, const TRect& clip) { paintFrame(target, clip); };
    // The frame fills each monitor's area itself: the background need not be painted first.
    child.OpaqueArea = [this](const PixelBuffer&, const TRect& clip) {
        if (!FSchedule || coversMonitors()) return Rect(0, 0, 0, 0);
        return Intersection(clip, ParentArea(GrpImage));
    };
    AddGraphicChild(std::move(child));
}

void TFmMain::paintFrame(PixelBuffer& target, const TRect& clip) {
    if (!FSchedule) return;
    const uint32_t background = PixelOf(static_cast<TColor>(BackgroundColorRef()));
    const Frame frame = FSchedule->FrameAt(FClock());
    if (!FRendered.empty()) {
        // Each picture is held once, as the renderer's pixels: the processor draws
        // the frame's scenes from them, as the renderer's GDI backend does.
        compositor_.Draw(scenesOf(frame), target);
        if (FOnFrame) FOnFrame();
        return;
    }
    // Each caption is drawn with its picture: it fades in and out with it.
    PaintFrame(
        frame, [this](uint64_t picture) { return pictureNumbered(picture); }, background, target, clip, frameLayers_,
        [this](uint64_t picture, PixelBuffer& pixels, const TRect& area) {
            if (const CaptionPixels* caption = captionOf(picture)) BlendCaption(pixels, area, *caption, kFullWeight);
        });
    if (FOnFrame) FOnFrame();
}

bool TFmMain::drawsThroughRenderer() const {
    if (PreviewWnd || rendererReleased_ || !FSchedule || !HandleAllocated() ||
        !IsWindowVisible(const_cast<TFmMain*>(this)->Handle()))
        return false;
    if (FRenderer) return true;
    // The renderer is made with the first picture, once the device made early is:
    // until then the window paints as any window.
    {
        std::lock_guard<std::mutex> lock(FRendererSlot->mutex);
        if (FRendererSlot->early && !FRendererSlot->early->Done()) return false;
    }
    for (const MonitorFrame& monitor : FSchedule->FrameAt(FClock()).monitors)
        if (!monitor.views.empty()) return true;
    return false;
}

void TFmMain::makeRenderer() {
    if (FRenderer || rendererReleased_) return;
    std::shared_ptr<render::EarlyDevice> early;
    {
        std::lock_guard<std::mutex> lock(FRendererSlot->mutex);
        early = FRendererSlot->early;
    }
    std::shared_ptr<render::Renderer> made = render::MakeWindowRenderer(Handle(), false, early);
    FFramePacer = render::FramePacer(render::DisplayRefreshMicroseconds(Handle()));
    std::lock_guard<std::mutex> lock(FRendererSlot->mutex);
    FRendererSlot->renderer = FRenderer = std::move(made);
    FRendererSlot->early.reset();
}

bool TFmMain::renderFrame(bool again) {
    makeRenderer();
    if (!FRenderer) return false;
    if (again) FRenderer->Invalidate();
    const bool shown = FRenderer->Draw(scenesOf(FSchedule->FrameAt(FClock())));
    if (shown && FOnFrame) FOnFrame();
    return shown;
}

std::vector<render::Scene> TFmMain::scenesOf(const Frame& frame) {
    const uint32_t background = PixelOf(static_cast<TColor>(BackgroundColorRef()));
    const std::vector<TImage*> images = monitorImages();
    return ScenesOf(
        frame,
        [this, &images](uint64_t picture) -> const RenderedPicture* {
            // A control hidden shows nothing of its picture.
            for (size_t m = 0; m < images.size() && m < FShownPictures.size(); ++m)
                if (FShownPictures[m] == picture && !images[m]->Visible()) return nullptr;
            const auto found = FRendered.find(picture);
            return found == FRendered.end() ? nullptr : found->second.get();
        },
        background);
}

bool TFmMain::framesPaced() const {
    return FPaceFrames && FRenderer && FRenderer->Drawing() && FRenderer->Kind() == render::BackendKind::Direct3D;
}

void TFmMain::paceFrames(bool presented) {
    if (!FSchedule || !framesPaced() || !FSchedule->FramesWanted(FClock())) {
        FFrameReady.Watch(nullptr);
        FFrameTimer.Stop();
        return;
    }
    HANDLE waitable = FRenderer->FrameWaitable();
    if (presented) {
        FPresentedAt = steadyMicroseconds();
        FFrameTimer.Stop();
        if (waitable) {
            FFrameReady.Watch(waitable);
        } else {
            FFrameReady.Watch(nullptr);
            FFrameTimer.Start(FFramePacer.DelayAfter(FPresentedAt, FPresentedAt));
        }
        return;
    }
    // A device made again has a waitable object of its own.
    if (FFrameReady.Watched() && FFrameReady.Watched() != waitable) FFrameReady.Watch(nullptr);
    // Nothing new shown (the clock held, say): the display gets no frame to take, so
    // the next comes a refresh on.
    if (!FFrameReady.Watched() && !FFrameTimer.Running()) FFrameTimer.Start(FFramePacer.Refresh());
}

void TFmMain::frameReady() {
    FFrameReady.Watch(nullptr);
    const int64_t delay = FFramePacer.DelayAfter(FPresentedAt, steadyMicroseconds());
    if (delay > 0) {
        FFrameTimer.Start(delay);
        return;
    }
    pacedFrame();
}

void TFmMain::pacedFrame() {
    if (!FSchedule) return;
    // A frame given before the card has drawn the last would wait for it in the
    // driver, on this thread (a waitable object that does not wait lets it come, as
    // Wine's does): it comes once the card is done, looked at every two milliseconds.
    if (framesPaced() && !FRenderer->FrameDrawn()) {
        FFrameTimer.Start(kDrawnCheckMicroseconds);
        return;
    }
    ++FPacedFrames;
    FSchedule->Wake(FClock());
    carryOut();
}

void TFmMain::releaseRenderer() {
    FFrameReady.Watch(nullptr);
    FFrameTimer.Stop();
    std::shared_ptr<render::Renderer> renderer;
    std::shared_ptr<render::EarlyDevice> early;
    {
        std::lock_guard<std::mutex> lock(FRendererSlot->mutex);
        renderer = std::move(FRendererSlot->renderer);
        early = std::move(FRendererSlot->early);
    }
    // A device still being made is let go of by its thread once made.
    if (early) early->Abandon();
    if (renderer) renderer->Release();
    FRenderer.reset();
    rendererReleased_ = true;
}

const TGraphic* TFmMain::pictureNumbered(uint64_t picture) {
    const std::vector<TImage*> images = monitorImages();
    for (size_t m = 0; m < images.size() && m < FShownPictures.size(); ++m)
        if (FShownPictures[m] == picture) return images[m]->Visible() ? images[m]->Picture().Graphic() : nullptr;
    const auto found = FLeavingPictures.find(picture);
    return found == FLeavingPictures.end() ? nullptr : found->second.picture.get();
}

const CaptionPixels* TFmMain::captionOf(uint64_t picture) const {
    for (size_t m = 0; m < FShownPictures.size() && m < FCaptions.size(); ++m)
        if (FShownPictures[m] == picture) return FCaptions[m].get();
    const auto found = FLeavingPictures.find(picture);
    return found == FLeavingPictures.end() ? nullptr : found->second.caption.get();
}

std::vector<MonitorLayout> TFmMain::monitorLayouts() {
    std::vector<MonitorLayout> layouts;
    for (TImage* image : monitorImages())
        layouts.push_back(
            {image->ParentClientWidth(), image->ParentClientHeight(), image->ParentLeft(), image->ParentTop(), {}});
    if (FCaptionMode == store::cmNone) return layouts;
    // The captions' size follows each monitor's height and DPI, asked now: the preview
    // shows its monitor's caption scaled to the host.
    for (size_t m = 0; m < layouts.size(); ++m) {
        HMONITOR monitor = nullptr;
        if (coversMonitors() && m < FMonitorAreas.size()) {
            const TRect& area = FMonitorAreas[m];
            POINT origin{0, 0};
            if (HandleAllocated()) ClientToScreen(Handle(), &origin);
            const RECT screen{area.Left + origin.x, area.Top + origin.y, area.Right + origin.x, area.Bottom + origin.y};
            monitor = MonitorFromRect(&screen, MONITOR_DEFAULTTOPRIMARY);
        } else {
            HWND window = HandleAllocated() ? Handle() : PreviewWnd;
            monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        }
        layouts[m].caption = captionSizeOn(monitor, layouts[m].height);
    }
    return layouts;
}

// The pixel memory kept between pictures holds four frames of the largest monitor,
// where that is more than its least budget: a slideshow of photographs then finds
// a slide's blocks in place at the next slide.
void TFmMain::keepMemoryForMonitors() {
    int width = 0;
    int height = 0;
    for (const MonitorArea& monitor : displayMonitors()) {
        if (int64_t{monitor.bounds.Width()} * monitor.bounds.Height() <= int64_t{width} * height) continue;
        width = monitor.bounds.Width();
        height = monitor.bounds.Height();
    }
    KeptMemory::Shared().SetLargestScreen(width, height);
}

void TFmMain::coverMonitors() {
    if (PreviewWnd || !FMonitorAreas.empty()) return;
    const std::vector<MonitorArea> monitors = DealingOrder(displayMonitors());
    if (monitors.size() < 2) return;
    // A maximized window covers one monitor only: the window spans the virtual
    // screen instead, and each monitor's control is placed in its own area.
    const TRect screen = VirtualScreen(monitors);
    SetWindowState(wsNormal);
    SetBounds(screen.Left, screen.Top, screen.Width(), screen.Height());
    for (size_t m = 0; m < monitors.size(); ++m) {
        FMonitorAreas.push_back(ClientArea(monitors[m].bounds, screen));
        if (m == 0) continue;
        FMonitorImages.push_back(std::make_unique<TImage>());
        TImage& image = *FMonitorImages.back();
        image.SetCenter(true);
        addImageChild(image);
    }
    const std::vector<TImage*> images = monitorImages();
    for (size_t m = 0; m < images.size(); ++m) {
        images[m]->SetParentOrigin(FMonitorAreas[m].Left, FMonitorAreas[m].Top);
        images[m]->SetParentClientSize(FMonitorAreas[m].Width(), FMonitorAreas[m].Height());
    }
}

std::vector<TImage*> TFmMain::monitorImages() {
    std::vector<TImage*> images{&GrpImage};
    for (const std::unique_ptr<TImage>& image : FMonitorImages) images.push_back(image.get());
    return images;
}

TRect TFmMain::pictureArea() {
    if (HandleAllocated() && IsWindowVisible(Handle())) return ClientRect();
    if (WindowState() != wsMaximized) return ClientRect();
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (PreviewWnd) GetClientRect(PreviewWnd, &area);
    return Rect(area.left, area.top, area.right, area.bottom);
}

void TFmMain::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    if (!PreviewWnd) return;
    params.WndParent = PreviewWnd;
    params.Style &= ~static_cast<DWORD>(WS_POPUP);
    params.Style |= WS_CHILD;
}

void TFmMain::WMSysCommand(TMessage& message) {
    if ((message.WParam & 0xFFF0) == SC_SCREENSAVE) {
        message.Result = 0;
        return;
    }
    TForm::WndProc(message);
}

void TFmMain::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_SYSCOMMAND: WMSysCommand(message); return;
    case WM_SIZE:
        TForm::WndProc(message);
        // Over several monitors each control keeps its monitor's area.
        if (!coversMonitors()) {
            GrpImage.SetParentClientSize(ClientRect().Width(), ClientRect().Height());
            if (FSchedule) FSchedule->SetAreas(scheduleAreas());
        }
        return;
    case WM_PAINT:
        if (!drawsThroughRenderer()) return TForm::WndProc(message);
        {
            PAINTSTRUCT paint;
            BeginPaint(Handle(), &paint);
            EndPaint(Handle(), &paint);
        }
        renderFrame(true);
        return;
    case WM_DESTROY:
        // Never a live device past its window.
        releaseRenderer();
        return TForm::WndProc(message);
    case WM_NCDESTROY:
        // A preview window is destroyed with its host: the run ends with it.
        TForm::WndProc(message);
        if (Application.MainForm == this) Application.Terminate();
        return;
    default: TForm::WndProc(message); return;
    }
}
