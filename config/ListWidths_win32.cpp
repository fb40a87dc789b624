#include "config/ListWidths.h"

#include "base/CodePage.h"

ListWidths::ListWidths(TListBox& list)
    : list_(list), window_(list.Handle()), dc_(GetDC(window_)), previous_(SelectObject(dc_, list.FontHandle())) {}

ListWidths::~ListWidths() {
    SelectObject(dc_, previous_);
    ReleaseDC(window_, dc_);
}

int ListWidths::TextWidth(const std::string& text) {
    int width = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            width += characterWidth(lead);
            ++i;
        } else if (lead >= 0xC0 && lead < 0xE0 && i + 1 < text.size()) {
            width += characterWidth(static_cast<wchar_t>((lead & 0x1F) << 6 | (bytes[i + 1] & 0x3F)));
            i += 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && i + 2 < text.size()) {
            width += characterWidth(
                static_cast<wchar_t>((lead & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 | (bytes[i + 2] & 0x3F)));
            i += 3;
        } else {
            return measuredWidth(codepage::widen(text));
        }
    }
    return width;
}

int ListWidths::characterWidth(wchar_t character) {
    std::unique_ptr<WidthBlock>& block = widths_[character >> 8];
    if (!block) {
        block = std::make_unique<WidthBlock>();
        const UINT first = character & 0xFF00u;
        if (!GetCharWidth32W(dc_, first, first + 0xFF, block->data()))
            for (UINT k = 0; k < 0x100; ++k)
                (*block)[k] = measuredWidth(std::wstring(1, static_cast<wchar_t>(first + k)));
    }
    return (*block)[character & 0xFF];
}

int ListWidths::measuredWidth(const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}
