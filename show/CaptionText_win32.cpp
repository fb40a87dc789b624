/*
 * Writes a date in the user's locale and turns lines of text into a coverage mask by way of GDI. A
 * drawing measures each line in the chosen font, sizes a 32-bit bitmap to the widest, writes the
 * text white on black and keeps one colour channel as coverage. The DC and the bitmap are made
 * anew for each drawing; only the font and its height last between calls. When the date, DC, font
 * or bitmap cannot be had, the result is an empty string or mask.
 */
#include "show/CaptionText.h"

#include "base/CodePage.h"
#include "base/Handles.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

std::string UserLongDate(const ExifDateTime& date) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(date.year);
    time.wMonth = static_cast<WORD>(date.month);
    time.wDay = static_cast<WORD>(date.day);
    wchar_t text[128];
    const int length = GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_LONGDATE, &time, nullptr, text, 128, nullptr);
    // The length counts the terminating null, so 1 is an empty text and 0 a failure; the null is
    // dropped below.
    if (length <= 1) return {};
    return codepage::narrow(std::wstring(text, static_cast<size_t>(length - 1)));
}

namespace {

struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// Selects an object into a DC for a scope.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    // Puts the old object back, since GDI must not delete a font or bitmap still selected into a
    // DC.
    ~Selected() { SelectObject(dc_, old_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

class GdiTextDrawer {
public:
    TextMask Draw(const std::vector<std::string>& lines, int textHeight) {
        TextMask mask;
        if (lines.empty() || textHeight <= 0) return mask;
        MemoryDc dc(CreateCompatibleDC(nullptr));
        if (!dc || !selectFont(textHeight)) return mask;
        // Declared after the DC, so it is destroyed first and the font is deselected while the DC
        // still exists.
        Selected font(dc.get(), font_.get());
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc.get(), &metrics);
        std::vector<std::wstring> wide;
        std::vector<int> widths;
        int widest = 0;
        for (const std::string& line : lines) {
            wide.push_back(codepage::widen(line));
            SIZE size{};
            GetTextExtentPoint32W(dc.get(), wide.back().c_str(), static_cast<int>(wide.back().size()), &size);
            widths.push_back(size.cx);
            widest = std::max(widest, static_cast<int>(size.cx));
        }
        if (widest <= 0 || metrics.tmHeight <= 0) return mask;
        // Room for strokes reaching past their advance (italics, overhangs).
        const int pad = std::max(1, textHeight / 6);
        mask.width = widest + 2 * pad;
        mask.height = metrics.tmHeight * static_cast<int>(lines.size());

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = mask.width;
        // A negative height makes the rows top-down, as the mask needs; at 32 bits a pixel they
        // have no padding, so one index serves both.
        info.bmiHeader.biHeight = -mask.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        GdiObject bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        // A fresh mask, because this one already has a size but no coverage.
        if (!bitmap || !bits) return TextMask{};
        const size_t count = static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height);
        std::memset(bits, 0, count * 4);
        {
            Selected selected(dc.get(), bitmap.get());
            SetBkMode(dc.get(), TRANSPARENT);
            SetTextColor(dc.get(), RGB(255, 255, 255));
            for (size_t i = 0; i < wide.size(); ++i)
                TextOutW(dc.get(), pad + widest - widths[i], metrics.tmHeight * static_cast<int>(i), wide[i].c_str(),
                         static_cast<int>(wide[i].size()));
            // GDI may batch its drawing; it must be finished before the bits are read directly.
            GdiFlush();
        }
        // White on black: any channel is the coverage; green is the middle one.
        const auto* pixels = static_cast<const uint32_t*>(bits);
        mask.coverage.resize(count);
        for (size_t i = 0; i < count; ++i) mask.coverage[i] = static_cast<uint8_t>(pixels[i] >> 8 & 0xFF);
        return mask;
    }

private:
    bool selectFont(int textHeight) {
        if (font_ && fontHeight_ == textHeight) return true;
        NONCLIENTMETRICSW nonClient{};
        nonClient.cbSize = sizeof nonClient;
        LOGFONTW font{};
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof nonClient, &nonClient, 0))
            font = nonClient.lfMessageFont;
        else
            GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
        // Negative asks for the em height; the line height, tmHeight, is usually larger.
        font.lfHeight = -textHeight;
        font.lfWidth = 0;
        font.lfQuality = ANTIALIASED_QUALITY;
        font_.reset(CreateFontIndirectW(&font));
        // Kept even when creation failed: the null font makes the next call try again.
        fontHeight_ = textHeight;
        return font_ != nullptr;
    }

    GdiObject font_;
    int fontHeight_ = 0;
};

}  // namespace

TextDrawer SystemFontTextDrawer() {
    // Copies of the returned function share this one drawer and its font.
    auto drawer = std::make_shared<GdiTextDrawer>();
    return [drawer](const std::vector<std::string>& lines, int textHeight) { return drawer->Draw(lines, textHeight); };
}
