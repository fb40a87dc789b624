// Helpers for tests of pictures: fixture paths, reference JPEG decoding and
// encoding with plain libjpeg, and picture comparison.
#pragma once

#include "picture/Graphics.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace picture_support {

inline std::string ImageFixture(const std::string& name) { return std::string(TOLVEX_FIXTURES) + "/images/" + name; }

inline std::string ReadFixture(const std::string& name) {
    std::ifstream file(ImageFixture(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline uint32_t Pixel(int red, int green, int blue) {
    return static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
}

// Peak signal-to-noise ratio in dB over the three channels of the area `region` of
// both buffers; infinity when they are equal there.
inline double Psnr(const PixelBuffer& a, const PixelBuffer& b, const TRect& region) {
    double squares = 0;
    size_t values = 0;
    for (int y = region.Top; y < region.Bottom; ++y)
        for (int x = region.Left; x < region.Right; ++x)
            for (int shift = 0; shift <= 16; shift += 8) {
                const double difference = static_cast<double>((a.Pixel(x, y) >> shift) & 0xFF) -
                                          static_cast<double>((b.Pixel(x, y) >> shift) & 0xFF);
                squares += difference * difference;
                ++values;
            }
    if (squares == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(values)));
}

// A full-size decode with libjpeg's best-quality settings (valid data only).
inline PixelBuffer DecodeReference(const std::string& data) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.do_block_smoothing = TRUE;
    jpeg_start_decompress(&info);
    PixelBuffer pixels(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    std::vector<unsigned char> row(static_cast<size_t>(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < pixels.Width(); ++x) pixels.Row(y)[x] = Pixel(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// Segments written after the JFIF header: a marker code and its payload each.
using JpegSegments = std::vector<std::pair<int, std::string>>;

// Encodes pixels as a baseline JPEG with the given chroma subsampling (1 or 2).
inline std::string EncodeJpeg(const PixelBuffer& pixels, int quality, int subsampling, bool progressive = false,
                              const JpegSegments& segments = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &output, &size);
    info.image_width = static_cast<JDIMENSION>(pixels.Width());
    info.image_height = static_cast<JDIMENSION>(pixels.Height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.comp_info[0].h_samp_factor = subsampling;
    info.comp_info[0].v_samp_factor = subsampling;
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (const auto& [marker, payload] : segments)
        jpeg_write_marker(&info, marker, reinterpret_cast<const JOCTET*>(payload.data()),
                          static_cast<unsigned>(payload.size()));
    std::vector<unsigned char> row(static_cast<size_t>(pixels.Width()) * 3);
    while (info.next_scanline < info.image_height) {
        const uint32_t* source = pixels.Row(static_cast<int>(info.next_scanline));
        for (int x = 0; x < pixels.Width(); ++x) {
            row[3 * x] = static_cast<unsigned char>(source[x] >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(source[x] >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(source[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<char*>(output), size);
    jpeg_destroy_compress(&info);
    free(output);
    return bytes;
}

// A picture with the features of a photograph: soft gradients, textures of several
// fine scales, hard edges and a little noise.
inline PixelBuffer PhotoLike(int width, int height) {
    PixelBuffer pixels(width, height);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            const double grain = static_cast<double>((noise >> 16) & 15) - 7.5;
            const double texture = 30 * std::sin(x * 0.21 + std::sin(y * 0.05) * 3) * std::cos(y * 0.13);
            const bool edge = ((x / 97) + (y / 61)) % 3 == 0;
            auto channel = [](double value) {
                return static_cast<int>(std::lround(std::fmin(255, std::fmax(0, value))));
            };
            const int red = channel(60 + 150 * u + texture + grain + (edge ? 40 : 0));
            const int green = channel(90 + 100 * v + 0.6 * texture + grain);
            const int blue = channel(200 - 120 * u * v - texture * 0.4 + grain - (edge ? 50 : 0));
            pixels.Row(y)[x] = Pixel(red, green, blue);
        }
    return pixels;
}

}  // namespace picture_support
