// Copies a part of the screen into a 24-bit BMP file: a test's picture of what the
// user would see.
#pragma once

#include "base/CodePage.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace screenshot {

// The screen's pixels in `area` (screen coordinates) as they are now, 0x00RRGGBB,
// rows top-down; empty when the copy failed.
inline std::vector<uint32_t> pixels(const RECT& area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    std::vector<uint32_t> copied;
    if (width <= 0 || height <= 0) return copied;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY)) {
            GdiFlush();
            const auto* source = static_cast<const uint32_t*>(bits);
            copied.assign(source, source + static_cast<size_t>(width) * static_cast<size_t>(height));
            for (uint32_t& pixel : copied) pixel &= 0xFFFFFF;
        }
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copied;
}

// The screen rectangle of a window, or the whole screen for nullptr, as a BMP file;
// false when the copy or the file failed.
inline bool save(HWND window, const std::string& path) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (window) GetWindowRect(window, &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    const std::vector<uint32_t> copied = pixels(area);
    if (copied.empty()) return false;

    // 24-bit rows, bottom-up, each padded to four bytes, as BMP files store them.
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<char> rows(static_cast<size_t>(rowBytes) * height);
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = copied.data() + static_cast<size_t>(height - 1 - y) * width;
        char* row = rows.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<char>(source[x] >> (8 * c) & 0xFF);
    }
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(rows.size());
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + info.biSizeImage;
    HANDLE file = CreateFileW(codepage::widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, &header, sizeof header, &written, nullptr) &&
              WriteFile(file, &info, sizeof info, &written, nullptr) &&
              WriteFile(file, rows.data(), info.biSizeImage, &written, nullptr);
    CloseHandle(file);
    return ok;
}

}  // namespace screenshot
