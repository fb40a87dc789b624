// Encoders and reference decoders of PNG, GIF and WebP with the libraries used
// plainly, for tests of the readers: small pictures made in the test, decoded
// whole at full size as the libraries' own simple interfaces do.
#pragma once

#include "picture/PictureKinds.h"
#include "picture/PixelBuffer.h"
#include "tests/unit/TempFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace picture_formats {

// A picture of straight RGBA bytes, four a pixel, top-down.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
    uint8_t* At(int x, int y) { return bytes.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// Gradients in every channel, alpha from 0 to 255 and back when `alpha` is set.
inline Rgba Gradients(int width, int height, bool alpha) {
    Rgba picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            p[0] = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
            p[3] = alpha ? static_cast<uint8_t>(255 - std::abs(255 - 2 * ((x + y) * 255 / (width + height)))) : 255;
        }
    return picture;
}

// Four flat quarters of clearly different colours (red, green / blue, white), so
// that any turn or mirror moves a colour to another quarter; or of their opposites.
inline Rgba Quarters(int width, int height, bool inverted = false) {
    static const uint8_t colours[4][3] = {{230, 30, 30}, {30, 200, 40}, {40, 40, 220}, {240, 240, 240}};
    Rgba picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            uint8_t* p = picture.At(x, y);
            for (int i = 0; i < 3; ++i) p[i] = inverted ? static_cast<uint8_t>(255 - c[i]) : c[i];
            p[3] = 255;
        }
    return picture;
}

// The picture blended over the background (0x00RRGGBB) as the screen shows it.
inline PixelBuffer OverBackground(const Rgba& picture, uint32_t background) {
    PixelBuffer pixels(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.bytes.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                const unsigned under = (background >> (16 - 8 * c)) & 0xFF;
                out = out << 8 | (p[c] * p[3] + under * (255u - p[3]) + 127) / 255;
            }
            pixels.Row(y)[x] = out;
        }
    return pixels;
}

// The picture of these bytes written to a file of the extension in the folder and
// read by the reader the picture kinds choose for it; null when none does.
inline std::unique_ptr<TGraphic> LoadThroughKinds(const TempFolder& folder, const std::string& bytes,
                                                  const char* extension) {
    const std::string path = folder.path(std::string("picture") + extension);
    std::ofstream(path, std::ios::binary) << bytes;
    const PictureKind* kind = PictureKindOf(path);
    if (!kind) return nullptr;
    std::unique_ptr<TGraphic> graphic = kind->create();
    graphic->LoadFromFile(path);
    return graphic;
}

// Largest difference of any channel of any pixel in the region (all of `a` by default).
inline int MaxDifference(const PixelBuffer& a, const PixelBuffer& b, TRect region = TRect{}) {
    if (region.Width() <= 0) region = TRect{0, 0, a.Width(), a.Height()};
    int most = 0;
    for (int y = region.Top; y < region.Bottom; ++y)
        for (int x = region.Left; x < region.Right; ++x)
            for (int shift = 0; shift <= 16; shift += 8)
                most = std::max(most, std::abs(static_cast<int>((a.Pixel(x, y) >> shift) & 0xFF) -
                                               static_cast<int>((b.Pixel(x, y) >> shift) & 0xFF)));
    return most;
}

// ---- PNG

struct PngForm {
    int colourType;  // PNG_COLOR_TYPE_*
    int bitDepth;
    bool interlaced = false;
    bool transparentColour = false;  // a tRNS chunk (grey, colour, palette alpha)
    double gamma = 0;                // a gAMA chunk when not 0
    bool srgb = false;               // an sRGB chunk
    std::string exif;                // an eXIf chunk (bare TIFF data) when not empty
    std::string iccProfile;          // an iCCP chunk when not empty
};

inline void PngWriteData(png_structp png, png_bytep data, size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
inline void PngFlush(png_structp) {}

// Encodes the picture in the form: grey takes the red channel, a palette the
// picture's colours (at most 256), 16-bit values are the 8-bit ones times 257, and
// fewer than 8 bits keep the top bits.
inline std::string EncodePng(const Rgba& picture, const PngForm& form) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;  // an error of libpng's ends the test program (no setjmp here)
    png_set_write_fn(png, &out, PngWriteData, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                 form.bitDepth, form.colourType, form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<uint32_t> palette;  // RGBA packed
    std::vector<png_byte> indices(picture.bytes.size() / 4);
    if (form.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (size_t i = 0; i < indices.size(); ++i) {
            uint32_t colour;
            std::memcpy(&colour, picture.bytes.data() + i * 4, 4);
            size_t index = 0;
            while (index < palette.size() && palette[index] != colour) ++index;
            if (index == palette.size()) palette.push_back(colour);
            indices[i] = static_cast<png_byte>(index);
        }
        std::vector<png_color> colours;
        std::vector<png_byte> alphas;
        for (uint32_t c : palette) {
            const auto* p = reinterpret_cast<const uint8_t*>(&c);
            colours.push_back({p[0], p[1], p[2]});
            alphas.push_back(p[3]);
        }
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        if (form.transparentColour) png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    } else if (form.transparentColour) {
        // The colour of the top-left pixel is transparent.
        const uint8_t* p = picture.bytes.data();
        const int shift = 8 - std::min(form.bitDepth, 8);
        png_color_16 colour{};
        const int scale = form.bitDepth == 16 ? 257 : 1;
        colour.red = static_cast<png_uint_16>(p[0] * scale);
        colour.green = static_cast<png_uint_16>(p[1] * scale);
        colour.blue = static_cast<png_uint_16>(p[2] * scale);
        colour.gray = static_cast<png_uint_16>((p[0] >> shift) * scale);
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (form.gamma > 0) png_set_gAMA(png, info, form.gamma);
    if (form.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (!form.exif.empty()) {
        std::string exif = form.exif;
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), reinterpret_cast<png_bytep>(exif.data()));
    }
    if (!form.iccProfile.empty()) {
        png_set_iCCP(png, info, "icc", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(form.iccProfile.data()),
                     static_cast<png_uint_32>(form.iccProfile.size()));
    }
    png_write_info(png, info);
    const int passes = form.interlaced ? png_set_interlace_handling(png) : 1;
    std::vector<png_byte> row(png_get_rowbytes(png, info) + 8);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < picture.height; ++y) {
            std::fill(row.begin(), row.end(), png_byte{0});
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* p = picture.bytes.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
                std::vector<int> values;
                switch (form.colourType) {
                case PNG_COLOR_TYPE_GRAY: values = {p[0]}; break;
                case PNG_COLOR_TYPE_GRAY_ALPHA: values = {p[0], p[3]}; break;
                case PNG_COLOR_TYPE_RGB: values = {p[0], p[1], p[2]}; break;
                case PNG_COLOR_TYPE_RGB_ALPHA: values = {p[0], p[1], p[2], p[3]}; break;
                default: values = {indices[static_cast<size_t>(y) * picture.width + x]}; break;
                }
                const size_t n = values.size();
                for (size_t i = 0; i < n; ++i) {
                    const size_t sample = static_cast<size_t>(x) * n + i;
                    if (form.bitDepth == 16) {
                        row[sample * 2] = row[sample * 2 + 1] = static_cast<png_byte>(values[i]);
                    } else if (form.bitDepth == 8) {
                        row[sample] = static_cast<png_byte>(values[i]);
                    } else {
                        const int bits = form.bitDepth;
                        const int value =
                            form.colourType == PNG_COLOR_TYPE_PALETTE ? values[i] : values[i] >> (8 - bits);
                        const size_t bit = sample * bits;
                        row[bit / 8] |= static_cast<png_byte>(value << (8 - bits - bit % 8));
                    }
                }
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// libpng's simplified reading: straight RGBA, sRGB encoded, gamma handled.
inline Rgba DecodePngReference(const std::string& data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) throw std::runtime_error("png header");
    image.format = PNG_FORMAT_RGBA;
    Rgba picture{static_cast<int>(image.width), static_cast<int>(image.height),
                 std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, picture.bytes.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    return picture;
}

// ---- GIF

inline int GifWriteData(GifFileType* gif, const GifByteType* data, int size) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    return size;
}

struct GifFrame {
    int left, top, width, height;
    std::vector<GifPixelType> indices;  // width x height, top-down
    int transparent = NO_TRANSPARENT_COLOR;
    bool interlaced = false;
    std::vector<GifColorType> localColours = {};  // the frame's own colour map, when not empty
};

// A GIF of the frames over a logical screen with a global colour map.
inline std::string EncodeGif(int screenWidth, int screenHeight, const std::vector<GifColorType>& colours,
                             const std::vector<GifFrame>& frames) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWriteData, &error);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map);
    for (const GifFrame& frame : frames) {
        GraphicsControlBlock control{};
        control.TransparentColor = frame.transparent;
        control.DelayTime = 10;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
        ColorMapObject* local =
            frame.localColours.empty()
                ? nullptr
                : GifMakeMapObject(static_cast<int>(frame.localColours.size()), frame.localColours.data());
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local);
        GifFreeMapObject(local);
        std::vector<int> order;
        if (frame.interlaced) {
            const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < frame.height; y += steps[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < frame.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            std::vector<GifPixelType> line(frame.indices.begin() + static_cast<ptrdiff_t>(y) * frame.width,
                                           frame.indices.begin() + static_cast<ptrdiff_t>(y + 1) * frame.width);
            EGifPutLine(gif, line.data(), frame.width);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

inline int GifReadData(GifFileType* gif, GifByteType* out, int size) {
    auto* source = static_cast<std::pair<const std::string*, size_t>*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(size), source->first->size() - source->second);
    std::memcpy(out, source->first->data() + source->second, n);
    source->second += n;
    return static_cast<int>(n);
}

// The first frame read whole by giflib, on a transparent canvas of the logical
// screen: straight RGBA.
inline Rgba DecodeGifReference(const std::string& data) {
    std::pair<const std::string*, size_t> source{&data, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifReadData, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) throw std::runtime_error("gif");
    Rgba picture{gif->SWidth, gif->SHeight, std::vector<uint8_t>(static_cast<size_t>(gif->SWidth) * gif->SHeight * 4)};
    const SavedImage& frame = gif->SavedImages[0];
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &control);
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    for (int y = 0; y < frame.ImageDesc.Height; ++y)
        for (int x = 0; x < frame.ImageDesc.Width; ++x) {
            const int index = frame.RasterBits[y * frame.ImageDesc.Width + x];
            if (index == control.TransparentColor) continue;
            uint8_t* p = picture.At(frame.ImageDesc.Left + x, frame.ImageDesc.Top + y);
            p[0] = map->Colors[index].Red;
            p[1] = map->Colors[index].Green;
            p[2] = map->Colors[index].Blue;
            p[3] = 255;
        }
    DGifCloseFile(gif, &error);
    return picture;
}

// ---- WebP

inline std::string EncodeWebP(const Rgba& picture, bool lossless, bool alpha) {
    uint8_t* output = nullptr;
    const int stride = picture.width * 4;
    size_t size = 0;
    if (alpha) {
        size = lossless ? WebPEncodeLosslessRGBA(picture.bytes.data(), picture.width, picture.height, stride, &output)
                        : WebPEncodeRGBA(picture.bytes.data(), picture.width, picture.height, stride, 90, &output);
    } else {
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < picture.bytes.size(); i += 4)
            rgb.insert(rgb.end(), picture.bytes.begin() + static_cast<ptrdiff_t>(i),
                       picture.bytes.begin() + static_cast<ptrdiff_t>(i) + 3);
        size = lossless ? WebPEncodeLosslessRGB(rgb.data(), picture.width, picture.height, picture.width * 3, &output)
                        : WebPEncodeRGB(rgb.data(), picture.width, picture.height, picture.width * 3, 90, &output);
    }
    std::string bytes(reinterpret_cast<const char*>(output), size);
    WebPFree(output);
    return bytes;
}

// A WebP file with EXIF and ICCP chunks added by libwebp's muxer (those not empty).
inline std::string WebPWithChunks(const std::string& webp, const std::string& exif, const std::string& iccProfile) {
    const WebPData source{reinterpret_cast<const uint8_t*>(webp.data()), webp.size()};
    WebPMux* mux = WebPMuxCreate(&source, 1);
    for (const auto& [name, payload] : {std::make_pair("EXIF", &exif), std::make_pair("ICCP", &iccProfile)}) {
        const WebPData chunk{reinterpret_cast<const uint8_t*>(payload->data()), payload->size()};
        if (!payload->empty() && WebPMuxSetChunk(mux, name, &chunk, 1) != WEBP_MUX_OK) throw std::runtime_error(name);
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    WebPMuxAssemble(mux, &assembled);
    std::string bytes(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

// An animation of the pictures (each the canvas size), lossless.
inline std::string EncodeWebPAnimation(const std::vector<Rgba>& frames) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(frames[0].width, frames[0].height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const Rgba& frame : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = frame.width;
        picture.height = frame.height;
        WebPPictureImportRGBA(&picture, frame.bytes.data(), frame.width * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    std::string bytes(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

// An animation on a canvas of canvasWidth x canvasHeight whose frames (lossless,
// each with its offset, which WebP keeps even) are put together by libwebp's muxer.
struct WebPFrame {
    Rgba picture;
    int x, y;
};
inline std::string EncodeWebPAnimationAt(int canvasWidth, int canvasHeight, const std::vector<WebPFrame>& frames) {
    WebPMux* mux = WebPMuxNew();
    std::vector<std::string> bitstreams;
    for (const WebPFrame& frame : frames) bitstreams.push_back(EncodeWebP(frame.picture, true, true));
    for (size_t i = 0; i < frames.size(); ++i) {
        WebPMuxFrameInfo info{};
        info.bitstream = {reinterpret_cast<const uint8_t*>(bitstreams[i].data()), bitstreams[i].size()};
        info.x_offset = frames[i].x;
        info.y_offset = frames[i].y;
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        if (WebPMuxPushFrame(mux, &info, 1) != WEBP_MUX_OK) throw std::runtime_error("webp frame");
    }
    const WebPMuxAnimParams params{0, 0};
    if (WebPMuxSetAnimationParams(mux, &params) != WEBP_MUX_OK ||
        WebPMuxSetCanvasSize(mux, canvasWidth, canvasHeight) != WEBP_MUX_OK)
        throw std::runtime_error("webp canvas");
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK) throw std::runtime_error("webp assemble");
    std::string bytes(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

// A lossless WebP written bit by bit, whose header says it has no alpha: 4 x 1
// pixels through a colour-indexing transform of a palette of 3 colours, the pixels
// holding the indices 0, 1, 2 and 3, the last past the palette. Every Huffman code
// is a simple code of one symbol, so no pixel takes a bit. libwebp decodes index 3
// as transparent black.
inline std::string LosslessWithIndexPastThePalette() {
    std::vector<uint8_t> bits;
    uint64_t pending = 0;
    int count = 0;
    auto put = [&](uint32_t value, int width) {
        pending |= static_cast<uint64_t>(value) << count;
        count += width;
        while (count >= 8) {
            bits.push_back(static_cast<uint8_t>(pending & 0xFF));
            pending >>= 8;
            count -= 8;
        }
    };
    // A simple code of the one symbol.
    auto code = [&](uint32_t symbol) {
        put(1, 1);  // simple
        put(0, 1);  // one symbol
        put(1, 1);  // of 8 bits
        put(symbol, 8);
    };
    // Green, red, blue, alpha and distance codes of an image of one colour.
    auto oneColour = [&](uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
        put(0, 1);  // no colour cache
        code(green);
        code(red);
        code(blue);
        code(alpha);
        code(0);
    };
    put(0x2F, 8);
    put(4 - 1, 14);
    put(1 - 1, 14);
    put(0, 1);  // alpha_is_used: no
    put(0, 3);  // version
    put(1, 1);  // a transform:
    put(3, 2);  // colour indexing
    put(3 - 1, 8);
    oneColour(0xFF, 0x50, 0x30, 0x10);  // the palette as deltas: each entry adds these to the one before
    put(0, 1);                          // no more transforms
    // The image of packed indices: 2 bits a pixel, so one pixel holds all four.
    put(0, 1);  // no colour cache
    put(0, 1);  // no meta codes
    code(0 | 1 << 2 | 2 << 4 | 3 << 6);
    code(0);
    code(0);
    code(0);
    code(0);
    if (count > 0) put(0, 8 - count);
    std::string chunk(bits.begin(), bits.end());
    if (chunk.size() % 2) chunk += '\0';
    auto le32 = [](uint32_t value) {
        return std::string{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    };
    const std::string payload = "WEBPVP8L" + le32(static_cast<uint32_t>(bits.size())) + chunk;
    return "RIFF" + le32(static_cast<uint32_t>(payload.size())) + payload;
}

// The first frame on its canvas, straight RGBA, by libwebp's animation decoder
// (which reads still pictures as one frame too).
inline Rgba DecodeWebPReference(const std::string& data) {
    const WebPData webp{reinterpret_cast<const uint8_t*>(data.data()), data.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webp, &options);
    WebPAnimInfo info;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder, &info) || !WebPAnimDecoderGetNext(decoder, &frame, &timestamp))
        throw std::runtime_error("webp");
    Rgba picture{static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), {}};
    picture.bytes.assign(frame, frame + static_cast<size_t>(picture.width) * picture.height * 4);
    WebPAnimDecoderDelete(decoder);
    return picture;
}

}  // namespace picture_formats
