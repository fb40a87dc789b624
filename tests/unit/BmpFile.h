// The one writer of BMP files for the tests, benchmarks and fuzz seeds: 24-bit,
// bottom-up, BITMAPINFOHEADER, no compression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bmp_file {

// Bytes of a row of `width` pixels, padded to four bytes.
inline size_t RowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

// The file of a picture whose rows are given as stored: bottom-up, blue, green and
// red, each row padded to RowBytes.
inline std::string FromRows(int width, int height, const std::string& rows) {
    std::string bytes = "BM";
    bytes.reserve(54 + rows.size());
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(static_cast<uint32_t>(54 + rows.size()), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);  // BITMAPINFOHEADER
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);   // planes
    put(24, 2);  // bits per pixel
    put(0, 4);   // BI_RGB
    put(static_cast<uint32_t>(rows.size()), 4);
    put(2835, 4);  // 72 DPI
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    bytes += rows;
    return bytes;
}

// The file of a picture whose pixel (x, y) is pixel(x, y), 0x00RRGGBB. The pixels are
// asked for in the file's order: the bottom row first, each left to right.
template <typename Pixel>
std::string Of(int width, int height, Pixel&& pixel) {
    const size_t stride = RowBytes(width);
    std::string rows(stride * static_cast<size_t>(height), '\0');
    for (int y = height - 1; y >= 0; --y) {
        char* row = &rows[static_cast<size_t>(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = pixel(x, y);
            row[3 * x] = static_cast<char>(colour & 0xFF);
            row[3 * x + 1] = static_cast<char>((colour >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<char>((colour >> 16) & 0xFF);
        }
    }
    return FromRows(width, height, rows);
}

}  // namespace bmp_file
