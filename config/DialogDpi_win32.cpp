#include "config/DialogDpi.h"

namespace {

RECT boundsInParent(HWND window) {
    RECT bounds{};
    GetWindowRect(window, &bounds);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

int scaled(int pixels, UINT dpi, UINT baseDpi) {
    return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(baseDpi));
}

}  // namespace

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT WindowDpi(HWND window) {
    // Windows 10 1607 and later; looked up so that older systems still start.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = getDpiForWindow ? getDpiForWindow(window) : 0;
    return dpi ? dpi : SystemDpi();
}

DialogDpi::~DialogDpi() {
    for (const auto& [base, font] : fonts_) DeleteObject(font);
}

void DialogDpi::Attach(HWND dialog) {
    dialog_ = dialog;
    baseDpi_ = dpi_ = SystemDpi();
    RECT client{};
    GetClientRect(dialog, &client);
    baseClient_ = {client.right, client.bottom};
    places_.clear();
    EnumChildWindows(
        dialog,
        [](HWND window, LPARAM data) noexcept -> BOOL {
            auto& places = *reinterpret_cast<std::vector<Place>*>(data);
            places.push_back(
                {window, boundsInParent(window), reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0))});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&places_));
    const UINT dpi = WindowDpi(dialog);
    if (dpi != baseDpi_) Scale(dpi, nullptr);
}

HFONT DialogDpi::fontAt(HFONT base, UINT dpi) {
    if (!base || dpi == baseDpi_) return base;
    HFONT& font = fonts_[base];
    if (!font) {
        LOGFONTW description{};
        if (!GetObjectW(base, sizeof description, &description)) return base;
        description.lfHeight = scaled(description.lfHeight, dpi, baseDpi_);
        description.lfWidth = scaled(description.lfWidth, dpi, baseDpi_);
        font = CreateFontIndirectW(&description);
        if (!font) return base;
    }
    return font;
}

void DialogDpi::Scale(UINT dpi, const RECT* suggested) {
    if (!dialog_ || dpi == 0) return;
    if (dpi != dpi_) {
        for (const auto& [base, font] : fonts_) DeleteObject(font);
        fonts_.clear();
    }
    dpi_ = dpi;
    for (const Place& place : places_) {
        if (!IsWindow(place.window)) continue;
        const RECT& b = place.bounds;
        const int left = scaled(b.left, dpi, baseDpi_), top = scaled(b.top, dpi, baseDpi_);
        SetWindowPos(place.window, nullptr, left, top, scaled(b.right, dpi, baseDpi_) - left,
                     scaled(b.bottom, dpi, baseDpi_) - top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (place.font) SendMessageW(place.window, WM_SETFONT, reinterpret_cast<WPARAM>(fontAt(place.font, dpi)), TRUE);
    }
    if (suggested) {
        SetWindowPos(dialog_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        // The frame around the scaled client area, keeping the dialog's centre.
        RECT frame{0, 0, scaled(baseClient_.cx, dpi, baseDpi_), scaled(baseClient_.cy, dpi, baseDpi_)};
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
