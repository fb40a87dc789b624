#include "show/UnMain.h"

#include "base/Events.h"
#include "base/IniFiles.h"
#include "base/Texts.h"
#include "picture/Blend.h"
#include "picture/PixelMemory.h"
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

// Repaints the window when leaving a scope, also when an error leaves it: a failed
// load hides the picture and the background must show.
class InvalidateOnExit {
public:
    explicit InvalidateOnExit(TWinControl& control) : control_(control) {}
    ~InvalidateOnExit() { control_.Invalidate(); }
    InvalidateOnExit(const InvalidateOnExit&) = delete;
    InvalidateOnExit& operator=(const InvalidateOnExit&) = delete;

private:
    TWinControl& control_;
};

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
    FFadeTimer.SetEnabled(false);
    FFadeTimer.SetInterval(10);
    FFadeTimer.OnTimer = [this] { fadeFrame(); };
    FClock = [] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };

    OnCreate = [this] { FormCreate(); };
    OnDestroy = [this] { FormDestroy(); };
    OnKeyDown = [this](WORD& key, TShiftState shift) { FormKeyDown(key, shift); };
    OnMouseMove = [this](TShiftState shift, int x, int y) { FormMouseMove(shift, x, y); };

    addImageChild(GrpImage);
}

void TFmMain::addImageChild(TImage& image) {
    TGraphicChild child;
    child.BoundsRect = [this, &image] { return imageBounds(image); };
    child.Visible = [&image] { return image.Visible(); };
    child.Paint = [this, &image](PixelBuffer& target, const TRect& clip) {
        if (!coversMonitors()) return image.Paint(target, clip);
        PaintInArea(image, target, clip);
    };
    child.OpaqueArea = [this, &image](const PixelBuffer& target, const TRect& clip) {
        return coversMonitors() ? Rect(0, 0, 0, 0) : image.OpaqueArea(target, clip);
    };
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
        SetColor(settings.BackColor());
        FCaptionMode = settings.Caption();
        FShow->FCaptionStyle = {FCaptionMode, UserLongDate, SystemFontTextDrawer()};
        FGroupSlot = store::ResolveSlideshowList(basePath_, ini, settings.groupName, FFileCount, FShow->FPictureList);
        if (FGroupSlot >= 0 && store::HasFolderEntries(FShow->FPictureList)) {
            watchFolders(settings.Order());
        } else if (settings.Order() != store::omFromFirst && FGroupSlot >= 0) {
            FPlaces = store::ReadPositionFile(store::PositionFilePath(basePath_));
            const auto kept = FPlaces.find(FGroupSlot);
            StartOrder(*FShow, settings.Order(), kept != FPlaces.end() ? &kept->second : nullptr, store::FreshSeed());
        }
        FPlaceWrittenAt = GetTickCount64();
    }
    addCaptionChild();
    addFadeChild();
    if (FShow->FPictureList.Count() > 0) startShow();
    Timer1.SetEnabled(true);
}

void TFmMain::startShow() {
    // The first picture is read like every other, and shown the moment it is ready.
    if (!coversMonitors()) {
        const TRect area = pictureArea();
        GrpImage.SetParentClientSize(area.Width(), area.Height());
    }
    Timer1.SetInterval(FShow->FInterval);
    FReadAhead = std::make_unique<ReadAhead>(*FShow, [this] { FPictureReady.Raise(); });
    FReadAhead->Start(monitorLayouts());
    FTickDue = true;
}

// The list waits for the watch's thread, which reads the listing kept by the last
// run before it lists the folders: the window's thread reads no folder.
void TFmMain::watchFolders(store::OrderMode order) {
    FStartOrder = order;
    if (FStartOrder != store::omFromFirst) FPlaces = store::ReadPositionFile(store::PositionFilePath(basePath_));
    FolderWatchSettings watch;
    watch.entries = std::move(FShow->FPictureList);
    FShow->FPictureList.Clear();
    watch.listingPath = store::FolderListingPath(basePath_, FGroupSlot);
    watch.writeListing = !PreviewWnd;
    FFolderWatch = std::make_unique<FolderWatch>(std::move(watch), [this] { FListingChanged.Raise(); });
}

void TFmMain::ListingChanged() {
    if (!FFolderWatch || !FShow) return;
    std::optional<TStringList> pictures = FFolderWatch->Take();
    if (!pictures) return;
    if (FReadAhead) {
        FReadAhead->ChangeList(std::move(*pictures));
        return;
    }
    // Once started, a show without its reader stopped at a picture that failed.
    if (FListStarted || pictures->Count() == 0) return;
    FListStarted = true;
    FShow->FPictureList = std::move(*pictures);
    if (FStartOrder != store::omFromFirst) {
        const auto kept = FPlaces.find(FGroupSlot);
        StartOrder(*FShow, FStartOrder, kept != FPlaces.end() ? &kept->second : nullptr, store::FreshSeed());
    }
    startShow();
}

void TFmMain::FormDestroy() {
    // The user sees the run end at once, whatever is left to do.
    hideWindow();
    Timer1.SetEnabled(false);
    FFadeTimer.SetEnabled(false);
    // A listing under way is left to end on its own.
    FFolderWatch.reset();
    // A picture being read is given up between two rows; a read that hangs keeps its
    // thread, which is not waited for.
    FReadAhead.reset();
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
    ShowNextPicture();
    if (GetTickCount64() - FPlaceWrittenAt >= FPlaceWriteInterval) SavePlace();
}

bool TFmMain::keepsPlace() const { return !PreviewWnd && FShow && FGroupSlot >= 0; }

void TFmMain::SavePlace() {
    if (!keepsPlace()) return;
    std::function<store::GroupPlace()> place = PlaceLater(*FShow, FGroupSlot);
    if (!place) return;
    FPlaceWrittenAt = GetTickCount64();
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
    store::LoadGroupList(basePath_, groupName, FShow->FPictureList);
}

bool TFmMain::ScaleToFit(TImage& control, int target) { return ::ScaleToFit(control, target); }

void TFmMain::ShowNextPicture() {
    if (!FReadAhead) return;
    // A tick whose pictures are late waits for them; a further tick meanwhile adds nothing.
    if (!FReadAhead->Ready()) {
        FTickDue = true;
        return;
    }
    showPrepared();
}

void TFmMain::PictureReady() {
    if (!FTickDue || !FReadAhead || !FReadAhead->Ready()) return;
    showPrepared();
}

void TFmMain::showPrepared() {
    FTickDue = false;
    PreparedTick tick = FReadAhead->Take();
    if (tick.error) {
        // The slideshow stops at the picture that failed: the pictures on screen stay,
        // the position stays, and no further tick comes.
        Timer1.SetInterval(0);
        FReadAhead.reset();
    }
    InvalidateOnExit repaint(*this);
    if (!coversMonitors()) {
        const TRect area = pictureArea();
        GrpImage.SetParentClientSize(area.Width(), area.Height());
    }
    // A fade starts from the frame on screen: the pictures of the last tick over the
    // background, each at its own place and size. The first picture comes at once.
    const bool fade = !tick.error && FFadeTime > 0 && FShownOnce && HandleAllocated() && IsWindowVisible(Handle());
    if (fade) {
        const TRect client = ClientRect();
        FOutgoing.Resize(client.Width(), client.Height());
        PaintTo(FOutgoing);
    }
    std::vector<std::shared_ptr<const CaptionPixels>> captions = std::move(tick.captions);
    std::vector<bool> shown;
    for (const auto& picture : tick.pictures) shown.push_back(picture != nullptr);
    std::shared_ptr<const TStringList> listBefore = FShow->FListing;
    std::vector<std::unique_ptr<TGraphic>> replaced = ShowPreparedTick(*FShow, std::move(tick), monitorImages());
    // A list a folder's new listing replaced goes on the reading thread too.
    if (FReadAhead && FShow->FListing != listBefore) FReadAhead->Retire(std::move(listBefore));
    // Each new picture comes with its caption; a monitor keeping its picture keeps its own.
    FCaptions.resize(shown.size());
    for (size_t m = 0; m < shown.size() && m < captions.size(); ++m)
        if (shown[m]) FCaptions[m] = std::move(captions[m]);
    if (FReadAhead) FReadAhead->Retire(std::move(replaced));
    if (!FShownOnce && FFolderWatch) FFolderWatch->ShowStarted();
    FShownOnce = true;
    // The next tick's pictures are read once the fade is over: while it runs, its
    // frames have the processor to themselves.
    if (fade) {
        FFade.Start(FClock(), FFadeTime);
        FFadeTimer.SetEnabled(true);
    } else {
        readNextTick();
    }
}

void TFmMain::readNextTick() {
    // With an interval of 0 the first picture stays for good.
    if (FReadAhead && FShow->FInterval > 0) FReadAhead->Start(monitorLayouts());
}

// Painted over every other child while a fade runs; it takes no mouse movements
// (no bounds), which go to the pictures under it as at any other time.
void TFmMain::addFadeChild() {
    if (FFadeTime <= 0) return;
    TGraphicChild child;
    child.BoundsRect = [] { return Rect(0, 0, 0, 0); };
    child.Visible = [this] { return FFade.Running(); };
    child.Paint = [this](PixelBuffer& target, const TRect& clip) { paintFade(target, clip); };
    AddGraphicChild(std::move(child));
}

// Over the pictures, under the fade: a fade blends the captions of the frame it
// started from into those of the new pictures, each with its picture.
void TFmMain::addCaptionChild() {
    TGraphicChild child;
    child.BoundsRect = [] { return Rect(0, 0, 0, 0); };
    child.Visible = [this] {
        return std::any_of(FCaptions.begin(), FCaptions.end(), [](const auto& caption) { return caption != nullptr; });
    };
    child.Paint = [this](PixelBuffer& target, const TRect& clip) { paintCaptions(target, clip); };
    AddGraphicChild(std::move(child));
}

void TFmMain::paintCaptions(PixelBuffer& target, const TRect& clip) const {
    for (const auto& caption : FCaptions)
        if (caption) BlendCaption(target, clip, *caption, kFullWeight);
}

// A frame of the fade: the weight is the clock's, whatever frames came before.
// Once the fade time has passed, the new pictures are painted alone, the frame
// timer stops until the next fade, and the next tick's pictures are read.
void TFmMain::fadeFrame() {
    if (FFade.Over(FClock())) {
        FFade.Stop();
        FFadeTimer.SetEnabled(false);
        readNextTick();
    }
    Invalidate();
}

void TFmMain::paintFade(PixelBuffer& target, const TRect& clip) const {
    const int weight = FFade.Weight(FClock());
    const TRect area = Intersection(
        clip, Rect(0, 0, std::min(target.Width(), FOutgoing.Width()), std::min(target.Height(), FOutgoing.Height())));
    if (area.Width() <= 0 || area.Height() <= 0) return;
    for (int y = area.Top; y < area.Bottom; ++y)
        BlendPixels(FOutgoing.Row(y) + area.Left, target.Row(y) + area.Left, static_cast<size_t>(area.Width()), weight);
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
        if (!coversMonitors()) GrpImage.SetParentClientSize(ClientRect().Width(), ClientRect().Height());
        return;
    case WM_NCDESTROY:
        // A preview window is destroyed with its host: the run ends with it.
        TForm::WndProc(message);
        if (Application.MainForm == this) Application.Terminate();
        return;
    default: TForm::WndProc(message); return;
    }
}
