// What the PNG and WebP readers share: a picture held as its file's bytes, whose
// header may carry an EXIF orientation and an ICC profile. The orientation is
// applied when the picture is drawn (its size is the shown one), and the profile's
// colours are converted to sRGB, as for a JPEG; metadata that cannot be used is
// passed over, the picture drawn as if it had none.
#pragma once

#include "picture/ColourProfile.h"
#include "picture/FileBytes.h"
#include "picture/Graphics.h"

#include <memory>
#include <string>

// A picture file's bytes; raises "ファイル %s は開けません" when it cannot be read,
// and stops between pieces when its thread is told to (ReadingCancel).
std::string ReadPictureFile(const std::string& path);

class TFileGraphic : public TGraphic {
public:
    // The size as shown: a picture turned a quarter has its stored width and
    // height swapped.
    int Width() const override;
    int Height() const override;
    Orientation PictureOrientation() const override { return orientation_; }
    const RowTransform* ColourTransform() const override { return colourTransform_.get(); }
    std::optional<ExifDateTime> DateTaken() const override { return dateTaken_; }
    // The file is read into pixel memory (see FileBytes.h): a slideshow reads each
    // file into memory already in place, where fresh memory is costly.
    void LoadFromFile(const std::string& path) override;
    // Reads a file's bytes with its header; raises the kind's error when they are
    // not of that kind, keeping the picture held before.
    void LoadFromBytes(std::string bytes) { Load(FileBytes::Of(std::move(bytes))); }
    virtual void Load(std::shared_ptr<const FileBytes> bytes) = 0;
    void Clear() override;

    // The raw EXIF data and ICC profile the header carries, empty when it has none.
    const std::string& Exif() const { return exif_; }
    const std::string& IccProfile() const { return iccProfile_; }

protected:
    // What a reader found in a header it read.
    struct Header {
        int width = 0;  // stored
        int height = 0;
        std::string exif;             // a JPEG APP1 payload or bare TIFF data
        bool exifOrientation = true;  // whether its orientation is applied
        std::string iccProfile;
    };
    // Holds the picture of these bytes with their header, and its metadata's use.
    void Hold(std::shared_ptr<const FileBytes> bytes, Header header);
    const FileBytes* Data() const { return data_.get(); }

private:
    std::shared_ptr<const FileBytes> data_;
    int width_ = 0;
    int height_ = 0;
    std::string exif_;
    std::string iccProfile_;
    Orientation orientation_ = Orientation::Normal;
    std::optional<ExifDateTime> dateTaken_;
    std::shared_ptr<const ProfileTransform> colourTransform_;
};
