// Test pictures with the features of photographs: gradients, fine texture, edges
// and grain, so that they compress like photographs do.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/unit/BmpFile.h"

namespace bench {

// Sensor noise of the camera-like pictures (standard deviations in levels).
constexpr double kSensorBrightnessNoise = 3.5;
constexpr double kSensorColourNoise = 1.5;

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

// Gaussian noise from a fixed seed (Box-Muller over a linear congruential
// generator), so that every run writes the same files.
class GaussianNoise {
public:
    double Next() {
        if (spare_) {
            spare_ = false;
            return second_;
        }
        const double u = (Uniform() + 1.0) / 4294967297.0, v = Uniform() / 4294967296.0;
        const double radius = std::sqrt(-2.0 * std::log(u));
        second_ = radius * std::sin(6.283185307179586 * v);
        spare_ = true;
        return radius * std::cos(6.283185307179586 * v);
    }

private:
    double Uniform() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 32);
    }
    uint64_t state_ = 1;
    double second_ = 0;
    bool spare_ = false;
};

// How a test picture is written.
struct JpegOptions {
    int quality = 90;
    int subsampling = 2;       // 2: 4:2:0, 1: 4:4:4
    bool progressive = false;  // libjpeg's standard progression
    // Sensor-like noise over the picture: the standard deviation (in levels) of the
    // part shared by the channels (brightness) and of each channel's own (colour).
    double brightnessNoise = 0;
    double colourNoise = 0;
};

// The picture as 8-bit RGB rows, top-down, each handed to `row` (an unsigned char
// pointer to width * 3 bytes): without noise options, the gradients and texture above
// with their small grain; the quality and subsampling of the options play no part.
template <typename Row>
void PhotoRgbRows(int width, int height, const JpegOptions& options, Row row) {
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * 3);
    uint32_t grain = 1;
    GaussianNoise noise;
    const bool noisy = options.brightnessNoise > 0 || options.colourNoise > 0;
    const auto level = [](double value) {
        return static_cast<unsigned char>(std::lround(std::fmin(255, std::fmax(0, value))));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = PhotoPixel(x, y, width, height, grain);
            const double shared = noisy ? options.brightnessNoise * noise.Next() : 0;
            for (int channel = 0; channel < 3; ++channel) {
                const double value = static_cast<double>(pixel >> (16 - 8 * channel) & 0xFF);
                bytes[3 * x + channel] =
                    noisy ? level(value + shared + options.colourNoise * noise.Next()) : level(value);
            }
        }
        row(bytes.data());
    }
}

// The picture as a JPEG: without noise options, the gradients and texture above
// with their small grain.
inline std::string PhotoJpeg(int width, int height, const JpegOptions& options) {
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
    jpeg_set_quality(&info, options.quality, TRUE);
    info.comp_info[0].h_samp_factor = options.subsampling;
    info.comp_info[0].v_samp_factor = options.subsampling;
    if (options.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    PhotoRgbRows(width, height, options, [&info](unsigned char* bytes) {
        JSAMPROW rows[1] = {bytes};
        jpeg_write_scanlines(&info, rows, 1);
    });
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<char*>(output), size);
    jpeg_destroy_compress(&info);
    std::free(output);
    return bytes;
}

// The picture as a JPEG at quality 90 with the given chroma subsampling (1 or 2).
inline std::string PhotoJpeg(int width, int height, int subsampling) {
    JpegOptions options;
    options.subsampling = subsampling;
    return PhotoJpeg(width, height, options);
}

// A photograph as a camera writes it: the picture above under sensor noise, at
// quality 92, which compresses to about 2 to 2.5 bits a pixel as camera files do.
inline std::string SensorPhotoJpeg(int width, int height, int subsampling, bool progressive) {
    JpegOptions options;
    options.quality = 92;
    options.subsampling = subsampling;
    options.progressive = progressive;
    options.brightnessNoise = kSensorBrightnessNoise;
    options.colourNoise = kSensorColourNoise;
    return PhotoJpeg(width, height, options);
}

// The camera-like photos the benchmarks time, each written once by SensorPhotoJpeg
// and kept: the common sensor sizes, baseline and progressive, 4:2:0 and 4:4:4.
struct CameraPhoto {
    const char* name;  // file name
    int width;
    int height;
    int subsampling;
    bool progressive;
};

inline constexpr CameraPhoto kCameraPhotos[] = {{"sensor-6000x4000-420.jpg", 6000, 4000, 2, false},
                                                {"sensor-6000x4000-444.jpg", 6000, 4000, 1, false},
                                                {"sensor-6000x4000-420-progressive.jpg", 6000, 4000, 2, true},
                                                {"sensor-5120x2880-444.jpg", 5120, 2880, 1, false},
                                                {"sensor-5120x2880-444-progressive.jpg", 5120, 2880, 1, true}};

inline std::string CameraPhotoJpeg(const CameraPhoto& photo) {
    return SensorPhotoJpeg(photo.width, photo.height, photo.subsampling, photo.progressive);
}

// A 24-bit bottom-up BMP of the photograph-like picture.
inline std::string PhotoBmp(int width, int height) {
    uint32_t noise = 1;
    return bmp_file::Of(width, height, [&noise, width, height](int x, int y) {
        return PhotoPixel(x, y, width, height, noise) & 0xFFFFFF;
    });
}

}  // namespace bench
