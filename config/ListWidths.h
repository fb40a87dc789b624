// Entries of a list box and their text widths, for its horizontal extent.
#pragma once

#include "vcl/StdCtrls.h"

#include <windows.h>

#include <array>
#include <memory>
#include <string>

// The list box's entries and their text widths in its font, measured through one
// device context for the whole list (a context per entry costs more than the text).
// A text's width is the sum of its characters' advance widths, as the system sums
// them; each character's width is asked once, a block of 256 characters at a time,
// so measuring a long list costs little more than reading it.
class ListWidths {
public:
    explicit ListWidths(TListBox& list);
    ~ListWidths();
    ListWidths(const ListWidths&) = delete;
    ListWidths& operator=(const ListWidths&) = delete;

    int Count() { return list_.Count(); }
    const std::string& Strings(int index) { return list_.Strings(index); }
    // Our UTF-8 text measured without converting it first.
    int TextWidth(const std::string& text);

private:
    using WidthBlock = std::array<int, 256>;

    int characterWidth(wchar_t character);
    int measuredWidth(const std::wstring& text);

    TListBox& list_;
    HWND window_;
    HDC dc_;
    HGDIOBJ previous_;
    std::array<std::unique_ptr<WidthBlock>, 256> widths_;
};
