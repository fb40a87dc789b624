#include "picture/FileGraphic.h"

#include "base/Files.h"
#include "picture/Exif.h"

int TFileGraphic::Width() const { return SwapsAxes(orientation_) ? height_ : width_; }
int TFileGraphic::Height() const { return SwapsAxes(orientation_) ? width_ : height_; }

void TFileGraphic::LoadFromFile(const std::string& path) { LoadFromBytes(files::readAll(path)); }

void TFileGraphic::Clear() {
    data_.reset();
    width_ = 0;
    height_ = 0;
    exif_.clear();
    iccProfile_.clear();
    orientation_ = Orientation::Normal;
    colourTransform_.reset();
    PictureChanged();
}

void TFileGraphic::Hold(std::string bytes, Header header) {
    const auto* exif = reinterpret_cast<const uint8_t*>(header.exif.data());
    const Orientation orientation = ExifOrientation(exif, header.exif.size()).value_or(Orientation::Normal);
    // The readers push RGB rows (with alpha or without): the profile must be RGB.
    auto colourTransform = ProfileTransform::FromProfile(header.iccProfile, ProfileInput::Rgb, RowFormat(3));
    data_ = std::make_shared<const std::string>(std::move(bytes));
    width_ = header.width;
    height_ = header.height;
    exif_ = std::move(header.exif);
    iccProfile_ = std::move(header.iccProfile);
    orientation_ = orientation;
    colourTransform_ = std::move(colourTransform);
    PictureChanged();
}
