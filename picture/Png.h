// A PNG picture over libpng: the file is read whole with its header; the pixels
// are decoded when the picture is drawn, a row at a time, each row dropped once
// the sink has taken it (an interlaced picture needs its whole image first).
#pragma once

#include "picture/FileGraphic.h"

#include <memory>
#include <string>

// The orientation comes from an eXIf chunk, the colour profile from an iCCP chunk
// (Exif() and IccProfile(): the chunks met before the pixels, iCCP uncompressed).
class TPngImage : public TFileGraphic {
public:
    // Pushes 8-bit BGR rows, or premultiplied BGRA rows when the picture has
    // alpha or a transparent colour; gamma corrected for an sRGB screen when the
    // file gives its gamma and no profile is applied (the profile's curves hold
    // it). Damaged data ends the rows where it begins.
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override;
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TPngImage>(*this); }
    // Reads the file and its header. Raises EFOpenError when it cannot be read and
    // EInvalidGraphic "PNG イメージが不正です" when it is not a PNG; the picture
    // held before is kept then.
    void Load(std::shared_ptr<const FileBytes> file) override;

    // Most memory the whole image of an interlaced picture may take; a larger one
    // draws nothing.
    static constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;
};
