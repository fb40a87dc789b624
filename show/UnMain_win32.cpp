#include "show/UnMain.h"

#include "show/Placement.h"
#include "store/GroupStore.h"
#include "store/Settings.h"
#include "vcl/IniFiles.h"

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

}  // namespace

TFmMain::TFmMain() : TFmMain(store::BasePath(Application.ExeName())) {}

TFmMain::TFmMain(std::string basePath) : basePath_(std::move(basePath)) {
    FmMain = this;
    SetCaption("Tolvex Vol.1 スライドショウ");
    SetFormStyle(fsStayOnTop);
    GrpImage.SetCenter(true);
    Timer1.SetEnabled(false);
    Timer1.OnTimer = [this] { Timer1Timer(); };

    OnCreate = [this] { FormCreate(); };
    OnDestroy = [this] { FormDestroy(); };
    OnKeyDown = [this](WORD& key, TShiftState shift) { FormKeyDown(key, shift); };
    OnMouseMove = [this](TShiftState shift, int x, int y) { FormMouseMove(shift, x, y); };

    TGraphicChild image;
    image.BoundsRect = [this] { return GrpImage.BoundsRect(); };
    image.Visible = [this] { return GrpImage.Visible(); };
    image.Paint = [this](PixelBuffer& target, const TRect& clip) { GrpImage.Paint(target, clip); };
    image.OnMouseMove = [this](TShiftState shift, int x, int y) { FormMouseMove(shift, x, y); };
    AddGraphicChild(std::move(image));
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
    FShow = std::make_unique<SlideShow>();
    FShow->FSlideIndex = 1;
    {
        TIniFile ini(store::SettingsFilePath(basePath_));
        const store::Settings settings = store::ReadSlideshowSettings(ini);
        FShow->FInterval = settings.IntervalMilliseconds();
        FFileCount = settings.fileCount;
        FShow->FSizeMode = settings.sizeMode;
        FShow->FAutoRotate = settings.AutoRotate();
        SetColor(settings.BackColor());
        store::ResolveSlideshowList(basePath_, ini, settings.groupName, FFileCount, FShow->FPictureList);
    }
    ShowNextPicture();
    Timer1.SetEnabled(true);
}

void TFmMain::FormDestroy() {
    Timer1.SetEnabled(false);
    FShow.reset();
    if (!PreviewWnd) ShowWindow(Application.Handle(), SW_SHOW);
    if (FmMain) FmMain = nullptr;
}

void TFmMain::FormKeyDown(WORD& /*key*/, TShiftState /*shift*/) {
    if (FCloseOnInput) Close();
}

void TFmMain::FormMouseMove(TShiftState /*shift*/, int x, int y) {
    if (FMouseX == -1 && FMouseY == -1) {
        FMouseX = x;
        FMouseY = y;
        return;
    }
    if ((x != FMouseX || y != FMouseY) && FCloseOnInput) Close();
}

void TFmMain::Timer1Timer() { ShowNextPicture(); }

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
    InvalidateOnExit repaint(*this);
    const TRect area = pictureArea();
    GrpImage.SetParentClientSize(area.Width(), area.Height());
    ::ShowNextPicture(*FShow, GrpImage, Timer1);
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
    case WM_SYSCOMMAND:
        WMSysCommand(message);
        return;
    case WM_SIZE:
        TForm::WndProc(message);
        GrpImage.SetParentClientSize(ClientRect().Width(), ClientRect().Height());
        return;
    case WM_NCDESTROY:
        // A preview window is destroyed with its host: the run ends with it.
        TForm::WndProc(message);
        if (Application.MainForm == this) Application.Terminate();
        return;
    default:
        TForm::WndProc(message);
        return;
    }
}
