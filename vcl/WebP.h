// A WebP picture over libwebp (lossy, lossless, with alpha; the first frame of an
// animation, on its transparent canvas). The file is read whole with its header;
// the pixels are decoded when the picture is drawn, by libwebp's own scaling at
// the smallest size that covers the drawn size, rows pushed as they come.
#pragma once

#include "vcl/Graphics.h"

#include <memory>
#include <string>

class TWebPImage : public TGraphic {
public:
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Pushes BGR rows, or premultiplied BGRA rows for a picture with alpha or an
    // animation. Damaged data ends the rows where it begins.
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override;
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TWebPImage>(*this); }
    // Reads the file and its header. Raises EFOpenError when it cannot be read and
    // EInvalidGraphic "WebP イメージが不正です" when it is not a WebP; the picture
    // held before is kept then.
    void LoadFromFile(const std::string& path) override;
    void LoadFromBytes(std::string bytes);

    // The raw EXIF and ICCP chunks, empty when the file has none: for the
    // orientation and the colour profile.
    const std::string& Exif() const { return exif_; }
    const std::string& IccProfile() const { return iccProfile_; }

private:
    std::shared_ptr<const std::string> data_;
    int width_ = 0;
    int height_ = 0;
    std::string exif_;
    std::string iccProfile_;
};
