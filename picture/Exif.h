// What the pictures take from EXIF data: the Orientation tag (0x0112) of IFD0.
// Pure, so that every reader that finds EXIF data can use it.
#pragma once

#include "picture/Orientation.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// The orientation recorded in EXIF data: the payload of a JPEG's APP1 segment
// ("Exif\0\0" then the TIFF structure) or the bare TIFF structure (a PNG eXIf chunk).
// Either byte order. Nothing for data without the tag or with a tag that is damaged:
// outside the data, of another type or count, or of a value other than 1 to 8.
std::optional<Orientation> ExifOrientation(const uint8_t* data, size_t size);
