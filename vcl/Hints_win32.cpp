#include "vcl/Hints.h"

#include "base/CodePage.h"
#include "base/Events.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "vcl/DialogDpi.h"
#include "vcl/Forms.h"
#include "vcl/HintText.h"

#include <commctrl.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT hintTimerMilliseconds = 100;
constexpr auto tooltipPause = std::chrono::milliseconds(500);

struct HintState {
    bool started = false;
    TWinControl* control = nullptr;  // the control whose hint applies
    std::string tooltip;             // its tooltip part
    bool tooltipShown = false;
    bool tooltipDone = false;  // shown once already for this control
    Clock::time_point showAt;
    Clock::time_point hideAt;
    HWND tooltipWindow = nullptr;
    LOGFONTW baseFont{};         // the tooltip's font at the system's DPI
    HFONT scaledFont = nullptr;  // the same at the DPI of the window it shows over
    UINT fontDpi = 0;
};

HintState& state() {
    static HintState hints;
    return hints;
}

// The deepest window of this process under the point, disabled and hidden-by-parent
// windows aside, or nullptr.
HWND windowAt(POINT point) {
    HWND top = WindowFromPoint(point);
    if (!top) return nullptr;
    DWORD process = 0;
    GetWindowThreadProcessId(top, &process);
    if (process != GetCurrentProcessId()) return nullptr;
    HWND window = GetAncestor(top, GA_ROOT);
    for (;;) {
        POINT client = point;
        ScreenToClient(window, &client);
        HWND child = ChildWindowFromPointEx(window, client, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (!child || child == window) return window;
        window = child;
    }
}

// The control under the point with a hint, or the nearest enclosing one with a hint.
TWinControl* hintControlAt(POINT point) {
    HWND window = windowAt(point);
    TWinControl* control = nullptr;
    for (; window && !control; window = (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr)
        control = TWinControl::FromHandle(window);
    for (; control; control = control->Parent())
        if (!control->Hint.empty()) return control;
    return nullptr;
}

// Made when the service starts, so that a failure shows there, once.
HWND createTooltipWindow() {
    HWND window = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0,
                                  0, 0, 0, Application.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_HINT_WINDOW), {IntToStr(GetLastError())}));
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = Application.Handle();
    tool.uId = 1;
    tool.lpszText = const_cast<wchar_t*>(L"");
    if (!SendMessageW(window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
        DestroyWindow(window);
        throw Exception(LoadStr(IDS_CANNOT_SET_UP_HINT_WINDOW));
    }
    return window;
}

HWND tooltipWindow() { return state().tooltipWindow; }

LOGFONTW tooltipBaseFont(HWND tooltip) {
    LOGFONTW font{};
    HFONT held = reinterpret_cast<HFONT>(SendMessageW(tooltip, WM_GETFONT, 0, 0));
    if (held && GetObjectW(held, sizeof font, &font)) return font;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return metrics.lfStatusFont;
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return font;
}

// The tooltip's text at the DPI of the window it shows over; the font it held before
// is deleted once it holds the new one.
void scaleTooltipFont(HWND over) {
    HintState& hints = state();
    const UINT dpi = WindowDpi(over);
    if (dpi == hints.fontDpi) return;
    LOGFONTW font = hints.baseFont;
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    font.lfWidth = MulDiv(font.lfWidth, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    HFONT scaled = CreateFontIndirectW(&font);
    if (!scaled) return;
    SendMessageW(tooltipWindow(), WM_SETFONT, reinterpret_cast<WPARAM>(scaled), FALSE);
    if (hints.scaledFont) DeleteObject(hints.scaledFont);
    hints.scaledFont = scaled;
    hints.fontDpi = dpi;
}

void showTooltip(const std::string& text, POINT at, HWND over) {
    scaleTooltipFont(over);
    HWND window = tooltipWindow();
    const std::wstring wide = codepage::widen(text);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = Application.Handle();
    tool.uId = 1;
    tool.lpszText = const_cast<wchar_t*>(wide.c_str());
    SendMessageW(window, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(window, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y + 20));
    SendMessageW(window, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void hideTooltip() {
    HintState& hints = state();
    if (!hints.tooltipShown) return;
    hints.tooltipShown = false;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = Application.Handle();
    tool.uId = 1;
    SendMessageW(tooltipWindow(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

void CALLBACK hintTimer(HWND, UINT, UINT_PTR, DWORD) noexcept { ReportLater(CatchAll(UpdateHint)); }

}  // namespace

void StartHintService() {
    HintState& hints = state();
    if (hints.started) return;
    if (!hints.tooltipWindow) {
        hints.tooltipWindow = createTooltipWindow();
        hints.baseFont = tooltipBaseFont(hints.tooltipWindow);
    }
    // System dialogs and message boxes run loops of their own; a thread timer's
    // callback runs in whichever loop dispatches it.
    if (!SetTimer(nullptr, 0, hintTimerMilliseconds, hintTimer))
        throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_TIMER), {IntToStr(GetLastError())}));
    hints.started = true;
    Application.IdleHandlers.push_back(UpdateHint);
}

void UpdateHint() {
    HintState& hints = state();
    POINT point{};
    if (!GetCursorPos(&point)) return;
    TWinControl* control = hintControlAt(point);
    const std::string hint = control ? control->Hint : std::string();
    if (control != hints.control || GetShortHint(hint) != hints.tooltip) {
        hideTooltip();
        hints.control = control;
        hints.tooltip = GetShortHint(hint);
        hints.showAt = Clock::now() + tooltipPause;
        hints.tooltipDone = false;
    }
    const std::string status = GetLongHint(hint);
    if (status != Application.Hint) {
        Application.Hint = status;
        if (Application.OnHint) RunEvent(Application.OnHint);
    }
    const auto now = Clock::now();
    if (!hints.tooltip.empty() && !hints.tooltipDone && now >= hints.showAt) {
        showTooltip(hints.tooltip, point, hints.control->Handle());
        hints.tooltipShown = true;
        hints.tooltipDone = true;
        hints.hideAt = now + std::chrono::milliseconds(Application.HintHidePause);
    } else if (hints.tooltipShown && now >= hints.hideAt) {
        hideTooltip();
    }
}

HWND TooltipWindow() { return tooltipWindow(); }

std::string ShownTooltip() {
    HintState& hints = state();
    return hints.tooltipShown ? hints.tooltip : std::string();
}
