// A JPEG picture over libjpeg: the file is read whole with its header; the pixels
// are decoded when the picture is drawn, at the smallest size the drawing needs and
// only where it is seen. It can hold a picture of another kind instead (a bitmap),
// drawn with that picture's own pixels. libjpeg's memory comes from JpegMemory.cpp,
// which keeps its large blocks for the next picture.
#pragma once

#include "picture/ColourProfile.h"
#include "picture/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class FileBytes;

class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    TJPEGImage(const TJPEGImage& other);
    TJPEGImage& operator=(const TJPEGImage& other);

    // The size as shown: with the orientation applied, the stored width and height
    // of a picture turned a quarter are swapped.
    int Width() const override;
    int Height() const override;
    // Decodes what the sink asks for at the smallest DCT scale that covers the
    // drawn size. Damaged data ends the rows where it begins.
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override;
    // The orientation recorded in the picture (EXIF), Normal when the orientation is
    // not applied.
    Orientation PictureOrientation() const override;
    // The conversion from the picture's embedded ICC profile to sRGB, if any.
    const RowTransform* ColourTransform() const override;
    // The date of the first EXIF segment, or that of the picture of another kind held.
    std::optional<ExifDateTime> DateTaken() const override;
    // Whether the recorded orientation is applied (the default); off, the pixels are
    // shown as stored. Copies and Assign take it along with the picture.
    void SetApplyOrientation(bool apply);
    bool ApplyOrientation() const { return applyOrientation_; }
    // Shares the JPEG data and copies the picture of another kind.
    std::unique_ptr<TGraphic> Clone() const override;
    // Reads the file and its header, with the EXIF orientation and the ICC profile
    // (metadata that cannot be used is passed over). Raises EFOpenError when it cannot be read and
    // EJPEG "JPEG エラー #%d" (libjpeg's message number) when the data does not
    // begin as a JPEG stream; the picture held before is kept then.
    void LoadFromFile(const std::string& path) override;
    void LoadFromBytes(std::string bytes);
    // Takes the picture of another graphic: a JPEG's data is shared; any other kind
    // (a bitmap) is held as a copy, drawn as it is, and the JPEG data is discarded.
    void Assign(const TGraphic& graphic);
    // Keeps whether the orientation is applied.
    void Clear() override;

    // The largest file read: what libjpeg's own memory source takes (an unsigned
    // long, 32 bits on Windows). A larger one raises EJPEG with libjpeg's
    // JERR_IMAGE_TOO_BIG before any memory is taken for it.
    static constexpr size_t kMaxFileBytes =
        sizeof(unsigned long) < sizeof(size_t) ? static_cast<size_t>(static_cast<unsigned long>(-1)) : SIZE_MAX;
    // Most memory libjpeg may take for one decode (the whole-picture buffers of a
    // progressive JPEG); a picture needing more draws nothing.
    static constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;
    // Progressive JPEGs with more scans than this draw nothing: each scan costs a
    // pass over the whole picture.
    static constexpr int kMaxScans = 500;

private:
    void Load(std::shared_ptr<const FileBytes> data);

    std::shared_ptr<const FileBytes> data_;  // shared by copies
    int width_ = 0;
    int height_ = 0;
    Orientation orientation_ = Orientation::Normal;  // as recorded
    std::optional<ExifDateTime> dateTaken_;
    std::shared_ptr<const ProfileTransform> colourTransform_;
    bool applyOrientation_ = true;
    std::unique_ptr<TGraphic> other_;  // a picture of another kind, held instead
};
