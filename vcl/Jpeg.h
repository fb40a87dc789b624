// A JPEG picture over libjpeg: the file is read whole with its header; the pixels
// are decoded when the picture is drawn, at the smallest size the drawing needs and
// only where it is seen. It can hold a bitmap instead, drawn with its own pixels.
#pragma once

#include "vcl/Bitmap.h"
#include "vcl/Graphics.h"
#include "vcl/Resample.h"

#include <cstdint>
#include <memory>
#include <string>

class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    TJPEGImage(const TJPEGImage& other);
    TJPEGImage& operator=(const TJPEGImage& other);

    int Width() const override;
    int Height() const override;
    // Decodes what is seen of the picture at the size it is drawn. Damaged data
    // draws the part decoded before the damage; nothing is ever raised.
    void Draw(PixelBuffer& target, const TRect& destination, const TRect& clip) override;
    // Shares the JPEG data and copies the bitmap.
    std::unique_ptr<TGraphic> Clone() const override;
    // Reads the file and its header. Raises EFOpenError when it cannot be read and
    // EJPEG "JPEG エラー #%d" (libjpeg's message number) when the data does not
    // begin as a JPEG stream; the picture held before is kept then.
    void LoadFromFile(const std::string& path) override;
    void LoadFromBytes(std::string bytes);
    // Discards the JPEG data and holds a copy of the bitmap, drawn as it is.
    void Assign(const TBitmap& bitmap);
    // How often this object has decoded its picture: a repaint of the same area
    // copies the pixels drawn before.
    int Decodes() const { return decodes_; }
    // Rows the last decode took from libjpeg (at the scale it decoded at).
    int DecodedRows() const { return decodedRows_; }

    // Most memory libjpeg may take for one decode (the whole-picture buffers of a
    // progressive JPEG); a picture needing more draws nothing.
    static constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;
    // Progressive JPEGs with more scans than this draw nothing: each scan costs a
    // pass over the whole picture.
    static constexpr int kMaxScans = 500;

private:
    std::shared_ptr<const std::string> data_;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<TBitmap> bitmap_;
    resample::DrawnPicture drawn_;
    int decodes_ = 0;
    int decodedRows_ = 0;
};
