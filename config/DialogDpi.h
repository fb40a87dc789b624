// A dialog laid out at the system's DPI, scaled to the DPI of the monitor it is on:
// when it opens on a monitor of another DPI and whenever Windows moves it to one
// (WM_DPICHANGED; the program is per-monitor DPI aware, so nothing scales it for us).
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

class DialogDpi {
public:
    DialogDpi() = default;
    DialogDpi(const DialogDpi&) = delete;
    DialogDpi& operator=(const DialogDpi&) = delete;
    ~DialogDpi();

    // Records the places and fonts of the dialog's windows as made at the system's
    // DPI, then scales them to the DPI of the monitor the dialog is on.
    void Attach(HWND dialog);
    // Scales every window of the dialog from the recorded layout to `dpi`, and puts
    // the dialog at `suggested` (screen coordinates) when given.
    void Scale(UINT dpi, const RECT* suggested);
    UINT Dpi() const { return dpi_; }

private:
    struct Place {
        HWND window;
        RECT bounds;  // in the parent's client coordinates
        HFONT font;
    };
    HFONT fontAt(HFONT base, UINT dpi);

    HWND dialog_ = nullptr;
    UINT baseDpi_ = 96;
    UINT dpi_ = 96;
    SIZE baseClient_{};
    std::vector<Place> places_;
    std::map<HFONT, HFONT> fonts_;  // recorded font -> the same font at dpi_
};

// The DPI of the monitor a window is on; the system's DPI where Windows cannot tell.
UINT WindowDpi(HWND window);
// The DPI everything was laid out at (ScaleByDpi's).
UINT SystemDpi();
