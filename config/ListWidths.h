// Entries of a list box and their text widths, for its horizontal extent.
#pragma once

#include "vcl/StdCtrls.h"

#include <windows.h>

#include <string>

// The list box's entries and their text widths in its font, measured through one
// device context for the whole list (a context per entry costs more than the text).
class ListWidths {
public:
    explicit ListWidths(TListBox& list)
        : window_(list.Handle()), dc_(GetDC(window_)), previous_(SelectObject(dc_, list.FontHandle())) {}
    ~ListWidths() {
        SelectObject(dc_, previous_);
        ReleaseDC(window_, dc_);
    }
    ListWidths(const ListWidths&) = delete;
    ListWidths& operator=(const ListWidths&) = delete;

    int Count() { return static_cast<int>(SendMessageW(window_, LB_GETCOUNT, 0, 0)); }
    const std::wstring& Strings(int index) {
        const LRESULT length = SendMessageW(window_, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        text_.assign(length < 0 ? 0 : static_cast<size_t>(length) + 1, L'\0');
        const LRESULT copied =
            SendMessageW(window_, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text_.data()));
        text_.resize(copied < 0 ? 0 : static_cast<size_t>(copied));
        return text_;
    }
    int TextWidth(const std::wstring& text) {
        SIZE size{};
        GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ previous_;
    std::wstring text_;
};
