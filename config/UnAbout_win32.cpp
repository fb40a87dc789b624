#include "config/UnAbout.h"

#include "base/CodePage.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "config/AboutText.h"
#include "config/DialogPlacement.h"
#include "res/resource.h"

#include <shellapi.h>

#include <vector>

namespace {

constexpr TColor clWindowText = static_cast<TColor>(0x80000000 | COLOR_WINDOWTEXT);
constexpr TColor clActiveCaption = static_cast<TColor>(0x80000000 | COLOR_ACTIVECAPTION);

const char* const kGothic = "ＭＳ ゴシック";
const char* const kPGothic = "ＭＳ Ｐゴシック";

TFont fontOf(const char* name, int height, TColor color = clWindowText) {
    TFont font;
    font.Name = name;
    font.Height = height;
    font.Color = color;
    return font;
}

void placeLabel(TLabel& label, TWinControl& parent, int left, int top, int width, int height, const char* text) {
    TDialogForm::place(label, parent, left, top, width, height);
    label.SetCaption(text);
}

// One string of the version resource's table "040904E4", false when it is missing.
bool queryVersionString(const std::vector<char>& block, const wchar_t* name, std::string& value) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), key.c_str(), &text, &length) || !text) return false;
    std::wstring wide(static_cast<const wchar_t*>(text), length);
    while (!wide.empty() && wide.back() == L'\0') wide.pop_back();
    value = codepage::narrow(wide);
    return true;
}

// An icon of our own (not a shared one), destroyed on every path.
class OwnedIcon {
public:
    explicit OwnedIcon(HICON icon) : icon_(icon) {}
    ~OwnedIcon() {
        if (icon_) DestroyIcon(icon_);
    }
    OwnedIcon(const OwnedIcon&) = delete;
    OwnedIcon& operator=(const OwnedIcon&) = delete;
    HICON get() const { return icon_; }

private:
    HICON icon_;
};

}  // namespace

std::function<void(HWND owner, const std::string& address)> ShellOpenAddress = [](HWND owner,
                                                                                  const std::string& address) {
    ShellExecuteW(owner, L"open", codepage::widen(address).c_str(), nullptr, nullptr, SW_SHOW);
};

// ---- TBevel ----

void TBevel::PaintTo(HDC dc, UINT dpi) const {
    const RECT bounds{ScaleToDpi(BoundsRect.Left, dpi), ScaleToDpi(BoundsRect.Top, dpi),
                      ScaleToDpi(BoundsRect.Right, dpi), ScaleToDpi(BoundsRect.Bottom, dpi)};
    // The lowered frame: a shadow rectangle with a highlight one a pixel below right.
    RECT shadow{bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1};
    RECT highlight{bounds.left + 1, bounds.top + 1, bounds.right, bounds.bottom};
    FrameRect(dc, &highlight, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    FrameRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
}

// ---- TLinkLabel ----

TLinkLabel::TLinkLabel() {
    Font = fontOf(kGothic, 12, clActiveCaption);
    LOGFONTW font{};
    if (UiLanguage() == TUiLanguage::Japanese) {
        font.lfHeight = -ScaleByDpi(12);
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = SHIFTJIS_CHARSET;
        wcscpy(font.lfFaceName, codepage::widen(kGothic).c_str());
    } else {
        font = SystemMessageFont();
    }
    font.lfUnderline = TRUE;
    underlinedFont_.reset(CreateFontIndirectW(&font));
}

void TLinkLabel::CreateParams(TCreateParams& params) {
    TLabel::CreateParams(params);
    params.Style |= SS_NOTIFY | SS_NOPREFIX;  // clicks arrive as STN_CLICKED
}

void TLinkLabel::CreateWnd() {
    // The label measures itself in the font it holds, so it gets the link's first.
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(underlinedFont_.get()), FALSE);
    TLabel::CreateWnd();
}

void TLinkLabel::WndProc(TMessage& message) {
    if (message.Msg == WM_SETCURSOR) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        message.Result = TRUE;
        return;
    }
    TLabel::WndProc(message);
}

// ---- TResourceFile ----

TResourceFile::TResourceFile(const std::string& fileName) : fileName_(fileName) {
    if (fileName_.empty()) {
        fileName_ = Application.ExeName();
        module_ = GetModuleHandleW(nullptr);
        return;
    }
    module_ = LoadLibraryExW(codepage::widen(fileName_).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    loaded_ = module_ != nullptr;
}

TResourceFile::~TResourceFile() {
    if (loaded_) FreeLibrary(module_);
}

namespace {

// A string of the string table of the user interface's language, the block of 16
// strings holding it as Windows stores it: each a length and that many UTF-16 units.
bool findLanguageString(HMODULE module, unsigned id, std::string& text) {
    const WORD language = static_cast<WORD>(UiLanguage());
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), language);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const WCHAR* at = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (!at) return false;
    const WCHAR* end = at + SizeofResource(module, found) / sizeof(WCHAR);
    for (unsigned place = 0; place < 16 && at < end; ++place) {
        const unsigned length = *at++;
        if (length > static_cast<unsigned>(end - at)) return false;
        if (place == id % 16) {
            text = codepage::narrow(std::wstring(at, length));
            return length > 0;
        }
        at += length;
    }
    return false;
}

}  // namespace

bool TResourceFile::StringResource(unsigned id, std::string& text) const {
    if (!module_) return false;
    if (findLanguageString(module_, id, text)) return true;
    const wchar_t* resource = nullptr;
    // With a zero buffer size the string is given in place, without copying.
    const int length = LoadStringW(module_, id, reinterpret_cast<wchar_t*>(&resource), 0);
    if (length <= 0 || !resource) return false;
    text = codepage::narrow(std::wstring(resource, static_cast<size_t>(length)));
    return true;
}

// ---- TAboutBox ----

TAboutBox::TAboutBox() : TAboutBox(std::string()) {}

TAboutBox::TAboutBox(const std::string& resourceFile) : resources_(resourceFile) {
    layOut();
    // The labels fit themselves to their texts when their windows are made: after
    // the texts are filled in, also when filling them failed.
    OnCreate = [this] {
        try {
            FormCreate();
        } catch (...) {
            createWindows();
            throw;
        }
        createWindows();
    };
}

TAboutBox::~TAboutBox() = default;

// Every control with its place (at 96 DPI), design text and font, in Tab order.
void TAboutBox::layOut() {
    Font = fontOf(kGothic, 12);
    SetBorderStyle(bsDialog);
    SetCaption(LoadStr(IDS_ABOUT_CAPTION));
    SetColor(clBtnFace);
    ActiveControl = &OKButton;
    SetClientSize(ScaleByDpi(280), ScaleByDpi(160));

    place(OKButton, *this, 199, 132, 75, 25);
    OKButton.SetCaption(LoadStr(IDS_OK));
    OKButton.OnClick = [this] { ModalResult = mrOk; };

    placeLabel(LbProductName, *this, 56, 16, 72, 12, "Product Name");
    LbProductName.SetFont(fontOf(kPGothic, 12));
    placeLabel(LbVersion, *this, 56, 32, 54, 12, "LbVersion");
    LbVersion.SetFont(fontOf(kGothic, 12));
    placeLabel(Label3, *this, 24, 56, 96, 12, "Label3");
    Label3.SetFont(fontOf(kGothic, 12));
    placeLabel(Label4, *this, 24, 72, 168, 12, "Label4");
    placeLabel(Label2, *this, 24, 88, 42, 12, "URL   :");
    Label2.SetFont(fontOf(kGothic, 12));
    placeLabel(LbUrl, *this, 72, 88, 186, 12, "LbUrl");
    LbUrl.OnClick = [this] { LbUrlClick(LbUrl); };
    placeLabel(LbCopyright, *this, 16, 112, 224, 11, "Copyright (C) 2026 Tolvex");
    LbCopyright.SetFont(fontOf(kPGothic, 11));

    Bevel1.BoundsRect = Rect(8, 8, 8 + 265, 8 + 121);
}

void TAboutBox::WndProc(TMessage& message) {
    switch (message.Msg) {
    case DM_GETDEFID: message.Result = MAKELRESULT(IDOK, DC_HASDEFID); return;
    case WM_PAINT: paint(); return;
    default: break;
    }
    TDialogForm::WndProc(message);
}

void TAboutBox::paint() {
    PAINTSTRUCT paintStruct{};
    HDC dc = BeginPaint(Handle(), &paintStruct);
    FormPaint(dc);
    EndPaint(Handle(), &paintStruct);
}

// The OK button is the default button (Enter) and has the focus. The dialog then
// takes the DPI of its monitor.
void TAboutBox::createWindows() {
    CreateWindows();
    SetWindowLongPtrW(OKButton.Handle(), GWLP_ID, IDOK);
    SendMessageW(OKButton.Handle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    ScaleDpi();
}

void TAboutBox::FormCreate() {
    std::string text;
    if (resources_.StringResource(IDS_CONTACT_LINE1, text)) Label3.SetCaption(text);
    if (resources_.StringResource(IDS_CONTACT_LINE2, text)) Label4.SetCaption(text);
    if (resources_.StringResource(IDS_HOME_PAGE, text)) LbUrl.SetCaption(text);

    const std::wstring file = codepage::widen(resources_.FileName());
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0) return;  // no version resource: the design texts stay
    std::vector<char> block(size, '\0');
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return;
    if (queryVersionString(block, L"ProductName", text)) LbProductName.SetCaption(text);
    if (queryVersionString(block, L"FileVersion", text)) LbVersion.SetCaption(about::VersionCaption(text));
    if (queryVersionString(block, L"LegalCopyright", text)) LbCopyright.SetCaption(text);
}

void TAboutBox::FormPaint(HDC dc) {
    const UINT dpi = Dpi.Dpi();
    Bevel1.PaintTo(dc, dpi);
    const int size = ScaleToDpi(32, dpi), at = ScaleToDpi(16, dpi);
    OwnedIcon icon(static_cast<HICON>(LoadImageW(resources_.Module(), L"MAINICON", IMAGE_ICON, size, size, 0)));
    if (icon.get()) DrawIconEx(dc, at, at, icon.get(), size, size, 0, nullptr, DI_NORMAL);
}

void TAboutBox::LbUrlClick(TLabel& sender) {
    const std::string address = sender.Caption();
    if (about::IsWebAddress(address)) ShellOpenAddress(Handle(), address);
}

void ShowAboutBox() {
    FormPtr<TAboutBox> owner = MakeForm<TAboutBox>();
    TAboutBox& box = *owner;
    box.DoCreate();
    CenterOnMainForm(box);
    box.ShowModal();
}
