// A device-independent bitmap read from a BMP file, drawn smoothly scaled.
#pragma once

#include "picture/FileBytes.h"
#include "picture/Graphics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The pixels of a bitmap as the file holds them, shared by every copy: 24- and
// 32-bit rows are read in place from the file's bytes; other forms are converted a
// row at a time when drawn; RLE pictures are expanded to one palette index a pixel
// when read, as far as their data reaches.
struct BitmapPixels {
    enum class Form { Blue24, Blue32, Indexed, Masked16, Masked32, Buffer };
    Form form = Form::Buffer;
    int width = 0;
    int height = 0;
    std::shared_ptr<const FileBytes> file;                 // the file's bytes, for every form but Buffer
    std::shared_ptr<const std::vector<uint8_t>> expanded;  // RLE: one index a pixel, the rows reached, bottom-up
    std::shared_ptr<const PixelBuffer> buffer;             // Form::Buffer
    size_t offset = 0;                                     // of the first stored row in `file`
    size_t stride = 0;                                     // bytes from one stored row to the next
    bool bottomUp = true;
    int bitsPerPixel = 0;
    std::array<uint32_t, 256> palette{};  // 0x00RRGGBB; missing entries black
    std::array<uint32_t, 3> masks{};      // red, green, blue
};

class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    // A bitmap of these pixels (0x00RRGGBB each).
    explicit TBitmap(PixelBuffer pixels);
    // Copies share the pixels, which are never written; what one has drawn is not
    // copied.
    TBitmap(const TBitmap& other) = default;
    TBitmap& operator=(const TBitmap& other) = default;

    int Width() const override { return pixels_ ? pixels_->width : 0; }
    int Height() const override { return pixels_ ? pixels_->height : 0; }
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    // Raises EFOpenError when the file cannot be read, EInvalidGraphic
    // "ビットマップイメージが不正です" when it is not a bitmap this reads. On error
    // the bitmap keeps the picture it had.
    void LoadFromFile(const std::string& path) override;
    void LoadFromBytes(std::string bytes);
    void Clear() override { *this = TBitmap(); }

    // The whole picture at its natural size.
    PixelBuffer ToPixels() const;

    // Largest RLE picture read, in pixels (4096 x 4096): an RLE file of a few bytes
    // can describe a picture far larger than itself, which is expanded in memory at
    // one byte a pixel and converted pixel by pixel when drawn.
    static constexpr int64_t kMaxRlePixels = int64_t{1} << 24;
    // Largest width or height accepted.
    static constexpr int64_t kMaxSide = int64_t{1} << 20;

private:
    void Load(std::shared_ptr<const FileBytes> file);

    std::shared_ptr<const BitmapPixels> pixels_;
};
