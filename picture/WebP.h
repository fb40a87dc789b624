// A WebP picture over libwebp (lossy, lossless, with alpha; the first frame of an
// animation, on its transparent canvas). The file is read whole with its header;
// the pixels are decoded when the picture is drawn, by libwebp's own scaling at
// the smallest size that covers the drawn size, rows pushed as they come.
#pragma once

#include "picture/FileGraphic.h"

#include <memory>
#include <string>

// The orientation comes from an EXIF chunk, the colour profile from an ICCP chunk
// (Exif() and IccProfile()).
class TWebPImage : public TFileGraphic {
public:
    // Pushes BGR rows, or premultiplied BGRA rows for a picture with alpha or an
    // animation. Damaged data ends the rows where it begins.
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override;
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TWebPImage>(*this); }
    // Reads the file and its header. Raises EFOpenError when it cannot be read and
    // EInvalidGraphic "WebP イメージが不正です" when it is not a WebP; the picture
    // held before is kept then.
    void Load(std::shared_ptr<const FileBytes> file) override;
};
