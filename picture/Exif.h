// What the pictures take from EXIF data: the Orientation tag (0x0112) of IFD0 and
// the date the picture was taken. Pure, so that every reader that finds EXIF data
// can use it.
#pragma once

#include "picture/Orientation.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The orientation recorded in EXIF data: the payload of a JPEG's APP1 segment
// ("Exif\0\0" then the TIFF structure) or the bare TIFF structure (a PNG eXIf chunk).
// Either byte order. Nothing for data without the tag or with a tag that is damaged:
// outside the data, of another type or count, or of a value other than 1 to 8.
std::optional<Orientation> ExifOrientation(const uint8_t* data, size_t size);

// A date and time as EXIF writes them, "YYYY:MM:DD HH:MM:SS", on a day that exists:
// years 1 to 9999, months 1 to 12, the days of that month (leap years as the
// Gregorian calendar has them), hours 0 to 23, minutes and seconds 0 to 59.
struct ExifDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const ExifDateTime& other) const {
        return year == other.year && month == other.month && day == other.day && hour == other.hour &&
               minute == other.minute && second == other.second;
    }
};

// The text of an EXIF date tag: nothing unless it holds a day that exists. The
// time may be blank (EXIF writes unknown parts as spaces) and then counts as
// midnight; a blank date, as cameras without a clock write ("0000:00:00" or all
// spaces), is no date.
std::optional<ExifDateTime> ParseExifDateTime(std::string_view text);

// When the picture was taken: DateTimeOriginal (0x9003) of the EXIF directory, else
// its DateTimeDigitized (0x9004), else DateTime (0x0132) of IFD0; a tag that cannot
// be read or holds no day that exists counts as missing. Same data as
// ExifOrientation takes.
std::optional<ExifDateTime> ExifDateTaken(const uint8_t* data, size_t size);
