// The HEIF reader's own turning of Y'CbCr tiles into colours, against libheif's
// conversion of the same decoded samples: pictures made with libheif's encoders in
// the test (natively only).
#include "picture/ColourPlanes.h"
#include "picture/Heif.h"

#include "tests/unit/HeifFormats.h"
#include "tests/unit/PictureSupport.h"
#include "tests/unit/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace heif_formats;

// Strong colours changing at every pixel, in blocks of a few pixels: the chroma
// differs between neighbouring samples, and some colours fall outside what Y'CbCr
// holds within range, so that every rounding and every clamp is taken.
Rgba Patchwork(int width, int height, uint32_t seed) {
    // The width is widened to size_t before the product, so the byte count of four per pixel is
    // not worked out in int.
    Rgba picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    // The picture depends on the seed alone: the state runs on from pixel to pixel and wraps at 32
    // bits, so a failure comes back at the same place on the next run.
    uint32_t state = seed;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The high byte is taken because the low bits of a generator that wraps at a power of two
        // repeat after short cycles.
        return state >> 24;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            // On every third diagonal, red and blue are pushed to 0 or 255 while green stays
            // random; in row 0 these are columns 0, 3, 6 and so on. Both branches take three
            // numbers, so a pixel's colour does not shift with the branch taken before it.
            if ((x + y) % 3 == 0) {
                p[0] = static_cast<uint8_t>(next() < 128 ? 0 : 255);
                p[1] = static_cast<uint8_t>(next());
                p[2] = static_cast<uint8_t>(next() < 128 ? 255 : 0);
            } else {
                p[0] = static_cast<uint8_t>(next()), p[1] = static_cast<uint8_t>(next());
                p[2] = static_cast<uint8_t>(next());
            }
            p[3] = 255;
        }
    return picture;
}

// One coded picture with an nclx box of this matrix and range, its chroma as named
// ("420", "444").
std::string EncodeWithMatrix(const Rgba& picture, heif_compression_format format, int matrix, bool fullRange,
                             const char* chroma) {
    // The form only carries what ImageOf and the quality call read; the encoder is driven by hand
    // here because matrix, range and chroma are set on the profile and on the encoder itself.
    HeifForm form;
    form.format = format;
    form.quality = 80;
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    // Primaries and transfer are the same for all cases, so that only the matrix and the range
    // differ between them.
    Check(heif_nclx_color_profile_set_color_primaries(nclx, 1), "primaries");
    Check(heif_nclx_color_profile_set_transfer_characteristics(nclx, 13), "transfer");
    Check(heif_nclx_color_profile_set_matrix_coefficients(nclx, static_cast<uint16_t>(matrix)), "matrix");
    nclx->full_range_flag = fullRange ? 1 : 0;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    Check(heif_context_get_encoder_for_format(context, format, &encoder), "encoder");
    Check(heif_encoder_set_lossy_quality(encoder, form.quality), "quality");
    Check(heif_encoder_set_parameter(encoder, "chroma", chroma), "chroma");
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The options hold a pointer to the profile, so the profile must stay allocated until the
    // encode is over; it is freed separately, after them.
    options->output_nclx_profile = nclx;
    // With this workaround on, libheif may leave the nclx box out, and the matrix and range under
    // test would not reach the file.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    heif_image* image = ImageOf(picture, form, 0, 0, picture.width, picture.height);
    // The source image gets the same profile as the output, so that input and output agree on the
    // matrix and range.
    Check(heif_image_set_nclx_color_profile(image, nclx), "nclx");
    heif_image_handle* handle = nullptr;
    Check(heif_context_encode_image(context, image, encoder, options, &handle), "encode");
    // The file is taken out as a string of its own before the context that holds it is freed.
    const std::string bytes = WrittenBytes(context);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_nclx_color_profile_free(nclx);
    heif_context_free(context);
    return bytes;
}

using Image = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// libheif's decode of a picture: as colours, its chroma upsampled bilinearly as the
// reader asks, or as the decoder's own Y'CbCr.
Image Decoded(heif_image_handle* handle, bool ycbcr) {
    // Both kinds of decode share these options. The second upsampling setting forbids libheif to
    // choose another algorithm when it finds one cheaper; without it the expected colours could
    // come from a different upsampling than the reader's, and the comparison would measure that
    // instead.
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->color_conversion_options.preferred_chroma_upsampling_algorithm = heif_chroma_upsampling_bilinear;
    options->color_conversion_options.only_use_preferred_chroma_algorithm = 1;
    options->output_image_nclx_profile_passthrough = ycbcr ? 1 : 0;  // as the reader asks
    heif_colorspace colorspace = heif_colorspace_RGB;
    heif_chroma chroma = heif_chroma_interleaved_RGB;
    // For the samples, libheif is asked which colour space and chroma the coded picture has, so
    // that they come out without a conversion. The RGB values set above stay in force only for the
    // colour decode.
    if (ycbcr) Check(heif_image_handle_get_preferred_decoding_colorspace(handle, &colorspace, &chroma), "preferred");
    heif_image* image = nullptr;
    const heif_error error = heif_decode_image(handle, &image, colorspace, chroma, options);
    // The options are freed before the error is looked at, so they are released whether the decode
    // worked or not.
    heif_decoding_options_free(options);
    Check(error, "decode");
    // The result owns the image; planes read from it stay valid only as long as this pointer
    // lives.
    return Image(image, heif_image_release);
}

// Every row, whole and as a part from inside it, converted by the reader's rows from
// the decoded Y'CbCr, against libheif's own conversion: a level apart at most (whole
// numbers against floating point), and that only where libheif's value lies close to
// half a level.
TEST(HeifTiles, YCbCrRowsGiveTheColoursOfLibheifsConversion) {
    // The cases cover both decoders, both ranges, both chroma layouts and sizes that do not divide
    // evenly. At 37 by 23 the chroma planes are 19 by 12, so the last column and the last row of
    // chroma each serve a single column or row of luma.
    const struct {
        const char* what;
        heif_compression_format format;
        int matrix;
        bool fullRange;
        const char* chroma;
        int width, height;
    } cases[] = {
        {"HEVC 4:2:0, BT.601 full range", heif_compression_HEVC, 6, true, "420", 48, 32},
        {"HEVC 4:2:0, BT.709 limited range, odd sizes", heif_compression_HEVC, 1, false, "420", 37, 23},
        {"HEVC 4:2:0, narrower than the SIMD steps", heif_compression_HEVC, 5, false, "420", 9, 6},
        {"AV1 4:2:0, BT.2020 full range, odd width", heif_compression_AV1, 9, true, "420", 35, 18},
        {"AV1 4:4:4, BT.601 full range", heif_compression_AV1, 6, true, "444", 40, 24},
        {"AV1 4:2:0, FCC limited range", heif_compression_AV1, 4, false, "420", 64, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes =
            EncodeWithMatrix(Patchwork(c.width, c.height, 7), c.format, c.matrix, c.fullRange, c.chroma);
        heif_context* context = heif_context_alloc();
        // libheif reads from the string in place, so bytes must outlive the context; it is
        // declared before it and destroyed after it is freed.
        Check(heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr), "read");
        heif_image_handle* handle = nullptr;
        Check(heif_context_get_primary_image_handle(context, &handle), "primary");
        // Both decodes come from one handle and so from the same coded samples: losses of the
        // encoding are equal on both sides and cannot show up as a difference.
        const Image colours = Decoded(handle, false);
        const Image samples = Decoded(handle, true);

        const heif_chroma chroma = heif_image_get_chroma_format(samples.get());
        // These checks make sure that the file is what the case names. If the encoder had changed
        // the chroma, the matrix or the range, the comparison could still pass while testing
        // something else.
        ASSERT_EQ(chroma, std::string(c.chroma) == "444" ? heif_chroma_444 : heif_chroma_420);
        heif_color_profile_nclx* nclx = nullptr;
        Check(heif_image_get_nclx_color_profile(samples.get(), &nclx), "nclx");
        ASSERT_EQ(nclx->matrix_coefficients, c.matrix);
        ASSERT_EQ(nclx->full_range_flag != 0, c.fullRange);
        YCbCrMatrix matrix;
        // The matrix is built from what the decoded image reports, as a reader would have to do,
        // and not from the numbers of the case.
        ASSERT_TRUE(YCbCrMatrixOf(nclx->matrix_coefficients, nclx->full_range_flag != 0, matrix));
        heif_nclx_color_profile_free(nclx);

        // The planes are pointers into the memory of samples and copy nothing, so samples must
        // live until the last row is converted.
        YCbCrPlanes planes;
        int strides[3] = {};
        planes.luma = heif_image_get_plane_readonly(samples.get(), heif_channel_Y, &strides[0]);
        planes.blueDifference = heif_image_get_plane_readonly(samples.get(), heif_channel_Cb, &strides[1]);
        planes.redDifference = heif_image_get_plane_readonly(samples.get(), heif_channel_Cr, &strides[2]);
        // Each plane has its own stride, which may be longer than its width because of padding.
        planes.lumaStride = strides[0], planes.blueStride = strides[1], planes.redStride = strides[2];
        planes.width = heif_image_get_width(samples.get(), heif_channel_Y);
        planes.height = heif_image_get_height(samples.get(), heif_channel_Y);
        planes.halfChroma = chroma == heif_chroma_420;
        ASSERT_EQ(planes.width, c.width);
        ASSERT_EQ(planes.height, c.height);
        int stride = 0;
        const uint8_t* expected = heif_image_get_plane_readonly(colours.get(), heif_channel_interleaved, &stride);

        YCbCrRows rows;
        // The buffer is as wide as the longest span, at four bytes a pixel; a shorter span fills
        // only its beginning.
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * 4);
        int apart = 0, values = 0;
        for (int y = 0; y < c.height; ++y)
            for (const auto& [left, right] : {std::pair{0, c.width}, std::pair{3, c.width - 2}}) {
                // The second span starts at column 3, in the middle of a pair of columns that
                // share a chroma sample, and ends two short of the edge. At width 9 it is columns
                // 3 to 6, four pixels. Its colours must be the same as when the whole row is
                // converted.
                rows.Convert(planes, matrix, y, left, right, pixels.data());
                for (int x = left; x < right; ++x) {
                    const uint8_t* rgb = expected + static_cast<ptrdiff_t>(y) * stride + 3 * x;
                    // The output starts at the span's left edge, not at column 0, so column 3 of
                    // the second span lies at byte 0.
                    const uint8_t* bgr = pixels.data() + 4 * (x - left);
                    EXPECT_EQ(bgr[3], 0);
                    for (int channel = 0; channel < 3; ++channel) {
                        // The reader writes blue, green, red and a 0, libheif red, green, blue;
                        // red, channel 0, is therefore compared with byte 2.
                        const int difference = std::abs(bgr[2 - channel] - rgb[channel]);
                        ++values;
                        if (difference == 0) continue;
                        ++apart;
                        if (difference > 1 && apart <= 5)
                            ADD_FAILURE() << "channel " << channel << " at " << x << "," << y << " from " << left
                                          << ": " << int{bgr[2 - channel]} << " for " << int{rgb[channel]};
                    }
                }
            }
        // At most one value in a hundred may differ, counted in whole numbers. At 48 by 32 the two
        // spans have 48 and 43 columns, which makes 91 * 32 * 3 = 8736 values, of which 87 may
        // differ.
        EXPECT_LE(apart * 100, values) << apart << " of " << values << " values a level apart";
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
    // Matrices that are no plain combination of luma and differences are left to libheif.
    YCbCrMatrix matrix;
    for (const int other : {0, 8, 12, 13, 16}) EXPECT_FALSE(YCbCrMatrixOf(other, true, matrix)) << other;
}

// A grid drawn at its size in each orientation against libheif's decode of each of
// its tiles, turned by libheif, put side by side: the reader turns the Y'CbCr planes
// of the tiles before their colours, which gives the same for tiles of even sizes.
TEST(HeifTiles, TurnedGridsShowEachTileAsLibheifTurnsItsColours) {
    const TempFolder folder;
    for (const heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1})
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(format == heif_compression_AV1 ? "AVIF" : "HEIC") + ", orientation " +
                         std::to_string(orientation));
            HeifForm form;
            form.format = format;
            form.quality = 80;
            form.orientation = orientation;
            // A picture of 48 by 32 gives 3 by 2 whole tiles with even sides, so no chroma sample
            // is shared across a tile's edge.
            form.tileWidth = 16;
            form.tileHeight = 16;
            const std::string bytes = EncodeHeif(Patchwork(48, 32, 11), form);

            heif_context* context = heif_context_alloc();
            Check(heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr), "read");
            heif_image_handle* handle = nullptr;
            Check(heif_context_get_primary_image_handle(context, &handle), "primary");
            heif_image_tiling tiling{};
            // The 1 asks for the tiling after the picture's turning: for a quarter turn the
            // columns and rows of tiles change places, as do width and height.
            Check(heif_image_handle_get_image_tiling(handle, 1, &tiling), "tiling");
            const int width = static_cast<int>(tiling.image_width), height = static_cast<int>(tiling.image_height);
            // Whole tiles are copied below; if they did not fill the picture exactly, the copy
            // would run past a row or past the end of the buffer.
            ASSERT_EQ(tiling.num_columns * tiling.tile_width, tiling.image_width);
            ASSERT_EQ(tiling.num_rows * tiling.tile_height, tiling.image_height);
            std::vector<uint8_t> expected(static_cast<size_t>(width) * height * 3);
            // The default options let libheif apply the turning, so each tile arrives already
            // turned and belongs at its turned place.
            heif_decoding_options* options = heif_decoding_options_alloc();
            options->color_conversion_options.preferred_chroma_upsampling_algorithm = heif_chroma_upsampling_bilinear;
            options->color_conversion_options.only_use_preferred_chroma_algorithm = 1;
            for (uint32_t row = 0; row < tiling.num_rows; ++row)
                for (uint32_t column = 0; column < tiling.num_columns; ++column) {
                    heif_image* tile = nullptr;
                    // The column comes before the row in this call, and both count in the turned
                    // grid.
                    Check(heif_image_handle_decode_image_tile(handle, &tile, heif_colorspace_RGB,
                                                              heif_chroma_interleaved_RGB, options, column, row),
                          "tile");
                    int stride = 0;
                    const uint8_t* plane = heif_image_get_plane_readonly(tile, heif_channel_interleaved, &stride);
                    // The tile's rows are copied without their padding. In a picture 48 wide, row
                    // 3 of the tile in column 2, row 1 starts at pixel (16 + 3) * 48 + 32 = 944,
                    // which is byte 2832.
                    for (uint32_t y = 0; y < tiling.tile_height; ++y)
                        std::copy_n(plane + static_cast<ptrdiff_t>(y) * stride, tiling.tile_width * 3,
                                    expected.begin() + ((static_cast<ptrdiff_t>(row * tiling.tile_height + y)) * width +
                                                        column * tiling.tile_width) *
                                                           3);
                    heif_image_release(tile);
                }
            heif_decoding_options_free(options);
            heif_image_handle_release(handle);
            heif_context_free(context);

            // The same bytes now go through the program's own loading. AVIF files get the ending
            // .heic as well.
            const std::unique_ptr<TGraphic> graphic = picture_formats::LoadThroughKinds(folder, bytes, ".heic");
            ASSERT_NE(graphic, nullptr);
            ASSERT_EQ(graphic->Width(), width);
            ASSERT_EQ(graphic->Height(), height);
            PixelBuffer screen(width, height, 0);
            // The picture is drawn at its own size, so no scaling comes between a decoded pixel
            // and the one on the screen.
            graphic->Draw(screen, Rect(0, 0, width, height), Rect(0, 0, width, height));
            int apart = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // A screen pixel holds red in bits 16 to 23, green below it and blue lowest,
                    // so channels 0, 1 and 2 are shifted down by 16, 8 and 0.
                    const uint32_t pixel = screen.Pixel(x, y);
                    const uint8_t* rgb = expected.data() + (static_cast<size_t>(y) * width + x) * 3;
                    for (int channel = 0; channel < 3; ++channel) {
                        const int difference =
                            std::abs(static_cast<int>((pixel >> (16 - 8 * channel)) & 0xFF) - rgb[channel]);
                        apart += difference > 0;
                        if (difference > 1 && apart <= 5)
                            ADD_FAILURE() << "channel " << channel << " at " << x << "," << y;
                    }
                }
            // Again one in a hundred: of 48 * 32 * 3 = 4608 values, 46 may differ.
            EXPECT_LE(apart * 100, width * height * 3) << apart << " values a level apart";
        }
}

}  // namespace
