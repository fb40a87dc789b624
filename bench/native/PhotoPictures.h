// Test pictures with the features of photographs: gradients, fine texture, edges
// and grain, so that they compress like photographs do.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace bench {

// 0x00RRGGBB of the picture at (x, y); `noise` carries the grain from pixel to pixel.
inline uint32_t PhotoPixel(int x, int y, int width, int height, uint32_t& noise) {
    noise = noise * 1103515245u + 12345u;
    const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
    const double grain = static_cast<double>((noise >> 16) & 7) - 3.5;
    const double texture = 25 * std::sin(x * 0.031 + std::sin(y * 0.011) * 3) * std::cos(y * 0.017);
    const bool edge = ((x / 397) + (y / 261)) % 3 == 0;
    const auto channel = [](double value) {
        return static_cast<uint32_t>(std::lround(std::fmin(255, std::fmax(0, value))));
    };
    return channel(60 + 150 * u + texture + grain + (edge ? 40 : 0)) << 16 |
           channel(90 + 100 * v + 0.6 * texture + grain) << 8 |
           channel(200 - 120 * u * v - texture * 0.4 + grain - (edge ? 50 : 0));
}

// The picture as a JPEG at quality 90 with the given chroma subsampling (1 or 2).
inline std::string PhotoJpeg(int width, int height, int subsampling) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &output, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.comp_info[0].h_samp_factor = subsampling;
    info.comp_info[0].v_samp_factor = subsampling;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    uint32_t noise = 1;
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = PhotoPixel(x, y, width, height, noise);
            row[3 * x] = static_cast<unsigned char>(pixel >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(pixel);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<char*>(output), size);
    jpeg_destroy_compress(&info);
    std::free(output);
    return bytes;
}

}  // namespace bench
