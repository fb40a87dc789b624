#include "vcl/DialogDpi.h"

#include "vcl/Forms.h"

#include <algorithm>
#include <string>

namespace {

// The DPI each scaled dialog is shown at, by its window: Windows reports a window's
// DPI only where it can tell, and a dialog knows it from WM_DPICHANGED.
std::map<HWND, UINT>& dialogDpis() {
    thread_local std::map<HWND, UINT> dpis;
    return dpis;
}

UINT monitorDpi(HWND window) {
    // Windows 10 1607 and later; looked up so that older systems still start.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = getDpiForWindow && window ? getDpiForWindow(window) : 0;
    return dpi ? dpi : SystemDpi();
}

RECT boundsInParent(HWND window) {
    RECT bounds{};
    GetWindowRect(window, &bounds);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

std::wstring classOf(HWND window) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    return name;
}

bool isClass(HWND window, const wchar_t* name) { return lstrcmpiW(classOf(window).c_str(), name) == 0; }

// A label's one line of text in the font it holds: the size it needs.
SIZE labelTextSize(HWND label) {
    SIZE size{};
    const LONG style = GetWindowLongW(label, GWL_STYLE);
    if ((style & SS_TYPEMASK) != SS_LEFT) return size;
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
    if (text.empty() || text.find_first_of(L"\r\n") != std::wstring::npos) return size;
    HDC dc = GetDC(label);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    RECT area{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CALCRECT | DT_SINGLELINE | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    return {area.right, area.bottom};
}

}  // namespace

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT WindowDpi(HWND window) {
    HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
    const auto found = dialogDpis().find(root);
    return found != dialogDpis().end() ? found->second : monitorDpi(window);
}

int ScaleToDpi(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

// By now the dialog's controls are gone (they are members of the form, which go
// before it): no window holds these fonts any more.
DialogDpi::~DialogDpi() {
    if (dialog_) dialogDpis().erase(dialog_);
    for (const auto& [base, font] : fonts_) DeleteObject(font);
}

int DialogDpi::scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), static_cast<int>(baseDpi_)); }

void DialogDpi::Attach(HWND dialog, UINT layoutDpi) {
    if (dialog_ && dialog_ != dialog) dialogDpis().erase(dialog_);
    dialog_ = dialog;
    baseDpi_ = dpi_ = layoutDpi ? layoutDpi : 96;
    RECT client{};
    GetClientRect(dialog, &client);
    baseClient_ = {client.right, client.bottom};
    places_.clear();
    ForEachChildWindow(dialog, [this](HWND window) {
        Place place{window, boundsInParent(window), reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), 0,
                    0};
        if (isClass(window, L"ComboBox")) {
            // The window's height is that of the list dropped down, which its
            // rectangle does not show.
            RECT dropped{}, shown{};
            SendMessageW(window, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
            GetWindowRect(window, &shown);
            place.bounds.bottom = place.bounds.top + std::max(dropped.bottom - shown.top, shown.bottom - shown.top);
            place.itemHeight = static_cast<int>(SendMessageW(window, CB_GETITEMHEIGHT, 0, 0));
            place.selectionHeight =
                static_cast<int>(SendMessageW(window, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
        } else if (isClass(window, L"ListBox")) {
            place.itemHeight = static_cast<int>(SendMessageW(window, LB_GETITEMHEIGHT, 0, 0));
        }
        places_.push_back(place);
    });
    dialogDpis()[dialog_] = dpi_;
    const UINT dpi = monitorDpi(dialog);
    if (dpi != baseDpi_) Scale(dpi, nullptr);
}

HFONT DialogDpi::Font(HFONT base) { return fontAt(base, dpi_, fonts_); }

HFONT DialogDpi::fontAt(HFONT base, UINT dpi, std::map<HFONT, HFONT>& fonts) {
    if (!base || dpi == baseDpi_) return base;
    HFONT& font = fonts[base];
    if (!font) {
        LOGFONTW description{};
        if (!GetObjectW(base, sizeof description, &description)) return base;
        description.lfHeight = MulDiv(description.lfHeight, static_cast<int>(dpi), static_cast<int>(baseDpi_));
        description.lfWidth = MulDiv(description.lfWidth, static_cast<int>(dpi), static_cast<int>(baseDpi_));
        font = CreateFontIndirectW(&description);
        if (!font) return base;
    }
    return font;
}

void DialogDpi::Scale(UINT dpi, const RECT* suggested) {
    if (!dialog_ || dpi == 0) return;
    // The fonts of another DPI are made anew; the old ones are deleted only once every
    // control holds its new one.
    std::map<HFONT, HFONT> fonts;
    if (dpi == dpi_) fonts.swap(fonts_);
    dpi_ = dpi;
    dialogDpis()[dialog_] = dpi;
    for (const Place& place : places_) {
        if (!IsWindow(place.window)) continue;
        const RECT& b = place.bounds;
        const int left = scaled(b.left), top = scaled(b.top);
        int width = scaled(b.right) - left, height = scaled(b.bottom) - top;
        if (place.font)
            SendMessageW(place.window, WM_SETFONT, reinterpret_cast<WPARAM>(fontAt(place.font, dpi, fonts)), TRUE);
        if (isClass(place.window, L"ComboBox")) {
            if (place.selectionHeight > 0)
                SendMessageW(place.window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), scaled(place.selectionHeight));
            if (place.itemHeight > 0) SendMessageW(place.window, CB_SETITEMHEIGHT, 0, scaled(place.itemHeight));
        } else if (place.itemHeight > 0) {
            SendMessageW(place.window, LB_SETITEMHEIGHT, 0, MAKELPARAM(scaled(place.itemHeight), 0));
        } else if (isClass(place.window, L"Static")) {
            // Text is not measured in proportion: a label grows to its text if needed.
            const SIZE text = labelTextSize(place.window);
            width = std::max<int>(width, text.cx);
            height = std::max<int>(height, text.cy);
        }
        SetWindowPos(place.window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    fonts.swap(fonts_);
    for (const auto& [base, font] : fonts)
        if (font != base) DeleteObject(font);
    if (suggested) {
        SetWindowPos(dialog_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        // The frame around the scaled client area, keeping the dialog's centre.
        RECT frame{0, 0, scaled(baseClient_.cx), scaled(baseClient_.cy)};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dialog_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(dialog_, GWL_EXSTYLE)));
        RECT now{};
        GetWindowRect(dialog_, &now);
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        SetWindowPos(dialog_, nullptr, (now.left + now.right - width) / 2, (now.top + now.bottom - height) / 2, width,
                     height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(dialog_, nullptr, TRUE);
}
