// A GIF picture over giflib: its first frame, placed on a transparent canvas of
// the file's logical screen as a browser shows it. The file is read whole with its
// header; the pixels are decoded when the picture is drawn, a row at a time (an
// interlaced frame needs its whole frame first).
#pragma once

#include "picture/Graphics.h"

#include <memory>
#include <string>

class TGIFImage : public TGraphic {
public:
    // The logical screen; when the file gives none, the extent of the first frame.
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Pushes premultiplied BGRA rows of the canvas: the frame's transparent colour
    // and everything outside the frame are transparent; colours missing from the
    // colour map are black. Damaged data ends the rows where it begins; the rows
    // of an interlaced frame that did not come before it are transparent.
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override;
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TGIFImage>(*this); }
    // Reads the file and its header up to the first frame's. Raises EFOpenError
    // when it cannot be read and EInvalidGraphic "GIF イメージが不正です" when it
    // is not a GIF holding a picture; the picture held before is kept then.
    void LoadFromFile(const std::string& path) override;
    void LoadFromBytes(std::string bytes);
    void Clear() override { *this = TGIFImage(); }

    // Most memory the whole frame of an interlaced GIF may take (a byte a pixel);
    // a larger one draws nothing.
    static constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

private:
    std::shared_ptr<const std::string> data_;
    int width_ = 0;
    int height_ = 0;
};
