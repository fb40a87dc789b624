// A dialog laid out for one DPI, scaled to the DPI of the monitor it is on: when it
// opens on a monitor of another DPI and whenever Windows moves it to one
// (WM_DPICHANGED; the program is per-monitor DPI aware, so nothing scales it for us).
#pragma once

#include <windows.h>

#include <map>
#include <vector>

class DialogDpi {
public:
    DialogDpi() = default;
    DialogDpi(const DialogDpi&) = delete;
    DialogDpi& operator=(const DialogDpi&) = delete;
    ~DialogDpi();

    // Records the places and fonts of the dialog's windows as laid out at layoutDpi,
    // then scales them to the DPI of the monitor the dialog is on.
    void Attach(HWND dialog, UINT layoutDpi);
    // Scales every window of the dialog from the recorded layout to `dpi`, and puts
    // the dialog at `suggested` (screen coordinates) when given.
    void Scale(UINT dpi, const RECT* suggested);
    // The DPI the dialog is shown at now.
    UINT Dpi() const { return dpi_; }
    // A font of the layout at the DPI shown now (the dialog keeps it).
    HFONT Font(HFONT base);

private:
    struct Place {
        HWND window;
        RECT bounds;  // in the parent's client coordinates
        HFONT font;
        int itemHeight;       // a list's entries, a combo box's drop-down entries; 0 for none
        int selectionHeight;  // a combo box's selection field; 0 for none
    };
    HFONT fontAt(HFONT base, UINT dpi, std::map<HFONT, HFONT>& fonts);
    int scaled(int pixels) const;

    HWND dialog_ = nullptr;
    UINT baseDpi_ = 96;
    UINT dpi_ = 96;
    SIZE baseClient_{};
    std::vector<Place> places_;
    std::map<HFONT, HFONT> fonts_;  // recorded font -> the same font at dpi_
};

// The DPI the system lays out at: that of the primary monitor when the program
// started. Asked each time, never kept.
UINT SystemDpi();
// The DPI a window is shown at: the one its dialog was last scaled to, otherwise the
// one Windows reports for the window's monitor (the system's where it cannot tell).
UINT WindowDpi(HWND window);
// Pixels of the 96-DPI design at a DPI, rounded as Windows rounds.
int ScaleToDpi(int pixels, UINT dpi);
