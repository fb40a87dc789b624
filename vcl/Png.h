// A PNG picture over libpng: the file is read whole with its header; the pixels
// are decoded when the picture is drawn, a row at a time, each row dropped once
// the sink has taken it (an interlaced picture needs its whole image first).
#pragma once

#include "vcl/Graphics.h"

#include <memory>
#include <string>

class TPngImage : public TGraphic {
public:
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Pushes 8-bit BGR rows, or premultiplied BGRA rows when the picture has
    // alpha or a transparent colour; gamma corrected for an sRGB screen when the
    // file gives its gamma. Damaged data ends the rows where it begins.
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override;
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TPngImage>(*this); }
    // Reads the file and its header. Raises EFOpenError when it cannot be read and
    // EInvalidGraphic "PNG イメージが不正です" when it is not a PNG; the picture
    // held before is kept then.
    void LoadFromFile(const std::string& path) override;
    void LoadFromBytes(std::string bytes);

    // The raw eXIf and iCCP (uncompressed) chunks met before the pixels, empty
    // when the file has none: for the orientation and the colour profile.
    const std::string& Exif() const { return exif_; }
    const std::string& IccProfile() const { return iccProfile_; }

    // Most memory the whole image of an interlaced picture may take; a larger one
    // draws nothing.
    static constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

private:
    std::shared_ptr<const std::string> data_;
    int width_ = 0;
    int height_ = 0;
    std::string exif_;
    std::string iccProfile_;
};
