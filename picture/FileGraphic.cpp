#include "picture/FileGraphic.h"

#include "base/Files.h"
#include "base/SysUtils.h"
#include "picture/Exif.h"

int TFileGraphic::Width() const { return SwapsAxes(orientation_) ? height_ : width_; }
int TFileGraphic::Height() const { return SwapsAxes(orientation_) ? width_ : height_; }

std::string ReadPictureFile(const std::string& path) {
    // In pieces, so that a reading told to stop ends between two of them: the file
    // of a large picture takes long to read where fresh memory is costly.
    files::ReadingFile file(path);
    int error = file.openError();
    while (error == 0 && !file.ended()) {
        if (ReadingCancel::Requested()) throw Exception("");
        error = file.readPiece(kReadPiece);
    }
    if (error != 0) throw EFOpenError(Format("ファイル %s は開けません", {path}));
    return file.takeBytes();
}

void TFileGraphic::LoadFromFile(const std::string& path) { LoadFromBytes(ReadPictureFile(path)); }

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
