// HEIF files made with libheif's encoders (x265 for HEIC, aom for AVIF), which the
// native build of libheif carries, and libheif's own plain decoding, for tests of
// the HEIF reader: small pictures made in the test.
#pragma once

#include "tests/unit/PictureFormats.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <libheif/heif.h>
#include <libheif/heif_items.h>
#include <libheif/heif_properties.h>
#include <libheif/heif_tiling.h>

namespace heif_formats {

using picture_formats::Quarters;
using picture_formats::Rgba;

struct HeifForm {
    heif_compression_format format = heif_compression_HEVC;
    int orientation = 1;  // as EXIF numbers it, written as irot and imir boxes
    std::string exif;     // TIFF data ("II" or "MM" first) stored as an EXIF item
    bool alpha = false;
    int bits = 8;       // 8, 10 or 12
    int primaries = 0;  // an nclx colr box with these primaries; 0: none
    int transfer = 13;  // its transfer characteristics (13: sRGB)
    int quality = 95;
    // A grid of tiles of this size, as phones store their photos, the transformations
    // on the grid item; 0: one coded picture. The tiles of the last column and row
    // reach beyond the picture, which the grid crops.
    int tileWidth = 0, tileHeight = 0;
    // A thumbnail of the primary picture, made of these pixels at half their size (a picture of its
    // own, so that taking it for the primary shows), when set.
    const Rgba* thumbnail = nullptr;
    // An auxiliary picture of the primary one, made of these pixels (a picture of its
    // own, one coded image), of this type (its auxC box: "urn:mpeg:hevc:2015:auxid:2"
    // for a depth map, Apple's "urn:com:apple:photo:2020:aux:hdrgainmap" for the gain
    // map of its HDR photos), when set.
    const Rgba* auxiliary = nullptr;
    std::string auxiliaryType;
    // XMP metadata stored as an item of the primary picture, when not empty.
    std::string xmp;
    // The encoders' fast settings (x265's "fast" preset, aom's speed 8), for large
    // pictures written once.
    bool fastEncoder = false;
};

inline void Check(heif_error error, const char* what) {
    if (error.code != heif_error_Ok) throw std::runtime_error(std::string(what) + ": " + error.message);
}

// A libheif picture of a part of the picture (its 8-bit levels spread over `bits`,
// alpha kept when asked), the edge pixels repeated where the part reaches beyond it.
inline heif_image* ImageOf(const Rgba& picture, const HeifForm& form, int left, int upper, int width, int height) {
    const bool wide = form.bits > 8;
    const heif_chroma chroma =
        wide ? (form.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (form.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* image = nullptr;
    Check(heif_image_create(width, height, heif_colorspace_RGB, chroma, &image), "image");
    Check(heif_image_add_plane(image, heif_channel_interleaved, width, height, form.bits), "plane");
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = form.alpha ? 4 : 3;
    const uint32_t top = (1u << form.bits) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const int sx = std::min(left + x, picture.width - 1), sy = std::min(upper + y, picture.height - 1);
                const uint8_t level = picture.bytes[(static_cast<size_t>(sy) * picture.width + sx) * 4 + c];
                if (wide) {
                    const uint32_t code = (level * top + 127) / 255;
                    uint8_t* p = plane + static_cast<size_t>(y) * stride + (static_cast<size_t>(x) * channels + c) * 2;
                    p[0] = static_cast<uint8_t>(code);
                    p[1] = static_cast<uint8_t>(code >> 8);
                } else {
                    plane[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * channels + c] = level;
                }
            }
    return image;
}

// The file libheif writes of a context.
inline std::string WrittenBytes(heif_context* context) {
    std::string bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
        static_cast<std::string*>(userdata)->append(static_cast<const char*>(data), size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    Check(heif_context_write(context, &writer, &bytes), "write");
    return bytes;
}

// Encodes the picture in the given form.
inline std::string EncodeHeif(const Rgba& picture, const HeifForm& form) {
    heif_color_profile_nclx* nclx = nullptr;
    if (form.primaries) {
        nclx = heif_nclx_color_profile_alloc();
        Check(heif_nclx_color_profile_set_color_primaries(nclx, static_cast<uint16_t>(form.primaries)), "primaries");
        Check(heif_nclx_color_profile_set_transfer_characteristics(nclx, static_cast<uint16_t>(form.transfer)),
              "transfer");
        Check(heif_nclx_color_profile_set_matrix_coefficients(nclx, 6), "matrix");
        nclx->full_range_flag = 1;
    }
    const auto image = [&](int left, int top, int width, int height) {
        heif_image* part = ImageOf(picture, form, left, top, width, height);
        if (nclx) Check(heif_image_set_nclx_color_profile(part, nclx), "nclx");
        return part;
    };

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    Check(heif_context_get_encoder_for_format(context, form.format, &encoder), "encoder");
    Check(heif_encoder_set_lossy_quality(encoder, form.quality), "quality");
    if (form.fastEncoder)
        Check(form.format == heif_compression_AV1 ? heif_encoder_set_parameter(encoder, "speed", "8")
                                                  : heif_encoder_set_parameter(encoder, "preset", "fast"),
              "speed");
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(form.orientation);
    options->output_nclx_profile = nclx;
    options->macOS_compatibility_workaround_no_nclx_profile = 0;  // write the colr box
    heif_image_handle* handle = nullptr;
    if (form.tileWidth > 0) {
        const int columns = (picture.width + form.tileWidth - 1) / form.tileWidth;
        const int rows = (picture.height + form.tileHeight - 1) / form.tileHeight;
        Check(heif_context_add_grid_image(context, picture.width, picture.height, columns, rows, options, &handle),
              "grid");
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                heif_image* tile =
                    image(column * form.tileWidth, row * form.tileHeight, form.tileWidth, form.tileHeight);
                Check(heif_context_add_image_tile(context, handle, column, row, tile, encoder), "tile");
                heif_image_release(tile);
            }
    } else {
        heif_image* whole = image(0, 0, picture.width, picture.height);
        Check(heif_context_encode_image(context, whole, encoder, options, &handle), "encode");
        heif_image_release(whole);
    }
    if (form.thumbnail) {
        HeifForm plain = form;
        plain.tileWidth = 0;
        heif_image* small = ImageOf(*form.thumbnail, plain, 0, 0, form.thumbnail->width, form.thumbnail->height);
        heif_image_handle* thumbnail = nullptr;
        Check(heif_context_encode_thumbnail(context, small, handle, encoder, options,
                                            std::max(form.thumbnail->width, form.thumbnail->height) / 2, &thumbnail),
              "thumbnail");
        if (thumbnail) heif_image_handle_release(thumbnail);
        heif_image_release(small);
    }
    if (form.auxiliary) {
        // As libheif reads an auxiliary picture: an image with an auxC property naming
        // its type, referring to its primary picture with an auxl reference.
        HeifForm plain;
        plain.bits = form.bits;
        heif_image* pixels = ImageOf(*form.auxiliary, plain, 0, 0, form.auxiliary->width, form.auxiliary->height);
        heif_image_handle* auxiliary = nullptr;
        Check(heif_context_encode_image(context, pixels, encoder, nullptr, &auxiliary), "auxiliary");
        heif_image_release(pixels);
        std::string auxC(4, '\0');  // version and flags
        auxC += form.auxiliaryType;
        auxC.push_back('\0');
        const heif_item_id id = heif_image_handle_get_item_id(auxiliary);
        Check(heif_item_add_raw_property(context, id, heif_fourcc('a', 'u', 'x', 'C'), nullptr,
                                         reinterpret_cast<const uint8_t*>(auxC.data()), auxC.size(), 0, nullptr),
              "auxC");
        Check(heif_context_add_item_reference(context, heif_fourcc('a', 'u', 'x', 'l'), id,
                                              heif_image_handle_get_item_id(handle)),
              "auxl");
        heif_image_handle_release(auxiliary);
    }
    if (!form.xmp.empty())
        Check(heif_context_add_XMP_metadata(context, handle, form.xmp.data(), static_cast<int>(form.xmp.size())),
              "xmp");
    if (!form.exif.empty())
        Check(heif_context_add_exif_metadata(context, handle, form.exif.data(), static_cast<int>(form.exif.size())),
              "exif");
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    if (nclx) heif_nclx_color_profile_free(nclx);

    const std::string bytes = WrittenBytes(context);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return bytes;
}

// libheif's own decoding of the primary picture, its transformations applied, as
// straight RGBA of 8 bits (more bits reduced with rounding). Valid files only.
inline Rgba DecodeHeifReference(const std::string& bytes) {
    heif_context* context = heif_context_alloc();
    Check(heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr), "read");
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(context, &handle), "primary");
    const bool wide = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    const int channels = alpha ? 4 : 3;
    heif_image* image = nullptr;
    const heif_chroma chroma = wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    // Chroma upsampled bilinearly, as the reader asks.
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->color_conversion_options.preferred_chroma_upsampling_algorithm = heif_chroma_upsampling_bilinear;
    options->color_conversion_options.only_use_preferred_chroma_algorithm = 1;
    const heif_error decoded = heif_decode_image(handle, &image, heif_colorspace_RGB, chroma, options);
    heif_decoding_options_free(options);
    Check(decoded, "decode");
    const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    const uint32_t top = (1u << bits) - 1;
    Rgba picture{heif_image_get_width(image, heif_channel_interleaved),
                 heif_image_get_height(image, heif_channel_interleaved),
                 {}};
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const size_t sample = static_cast<size_t>(x) * channels + c;
                if (!wide) {
                    picture.bytes.push_back(plane[static_cast<size_t>(y) * stride + sample]);
                    continue;
                }
                const uint8_t* p = plane + static_cast<size_t>(y) * stride + sample * 2;
                const uint32_t code = p[0] | uint32_t{p[1]} << 8;
                picture.bytes.push_back(static_cast<uint8_t>((code * 255 + top / 2) / top));
            }
            if (!alpha) picture.bytes.push_back(255);
        }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return picture;
}

}  // namespace heif_formats
