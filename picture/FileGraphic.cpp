#include "picture/FileGraphic.h"

#include "base/Files.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "picture/Exif.h"

#include <algorithm>

int TFileGraphic::Width() const { return SwapsAxes(orientation_) ? height_ : width_; }
int TFileGraphic::Height() const { return SwapsAxes(orientation_) ? width_ : height_; }

std::string ReadPictureFile(const std::string& path) {
    // In pieces, so that a reading told to stop ends between two of them: the file
    // of a large picture takes long to read where fresh memory is costly.
    // Pieces no larger than what is left, and one byte more to find the end, so that
    // the bytes take the file's size only.
    files::ReadingFile file(path);
    int error = file.openError();
    if (error == 0) file.reserve(file.sizeLeft() + 1);
    while (error == 0 && !file.ended()) {
        if (ReadingCancel::Requested()) throw Exception("");
        error = file.readPiece(std::min(kReadPiece, file.sizeLeft() + 1));
    }
    if (error != 0) throw EFOpenError(Format(LoadStr(IDS_CANNOT_OPEN_FILE), {path}));
    return file.takeBytes();
}

void TFileGraphic::LoadFromFile(const std::string& path) { Load(FileBytes::Read(path)); }

void TFileGraphic::Clear() {
    data_.reset();
    width_ = 0;
    height_ = 0;
    exif_.clear();
    iccProfile_.clear();
    orientation_ = Orientation::Normal;
    dateTaken_.reset();
    colourTransform_.reset();
    PictureChanged();
}

void TFileGraphic::Hold(std::shared_ptr<const FileBytes> bytes, Header header) {
    const auto* exif = reinterpret_cast<const uint8_t*>(header.exif.data());
    const Orientation orientation = header.exifOrientation
                                        ? ExifOrientation(exif, header.exif.size()).value_or(Orientation::Normal)
                                        : Orientation::Normal;
    const std::optional<ExifDateTime> dateTaken = ExifDateTaken(exif, header.exif.size());
    // The readers push RGB rows (with alpha or without): the profile must be RGB.
    auto colourTransform = ProfileTransform::FromProfile(header.iccProfile, ProfileInput::Rgb, RowFormat(3));
    data_ = std::move(bytes);
    width_ = header.width;
    height_ = header.height;
    exif_ = std::move(header.exif);
    iccProfile_ = std::move(header.iccProfile);
    orientation_ = orientation;
    dateTaken_ = dateTaken;
    colourTransform_ = std::move(colourTransform);
    PictureChanged();
}
