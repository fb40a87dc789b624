#include "picture/Exif.h"

#include <cstring>

namespace {

constexpr char kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kDateTimeTag = 0x0132;
constexpr uint16_t kExifDirectoryTag = 0x8769;
constexpr uint16_t kDateTimeOriginalTag = 0x9003;
constexpr uint16_t kDateTimeDigitizedTag = 0x9004;
constexpr uint16_t kAsciiType = 2;
constexpr uint16_t kShortType = 3;
constexpr uint16_t kLongType = 4;
constexpr uint16_t kIfdType = 13;
constexpr size_t kEntrySize = 12;
constexpr size_t kDateTimeLength = 19;  // "YYYY:MM:DD HH:MM:SS" without its terminating zero

// Reads the TIFF structure's integers in its byte order, never past its end.
class TiffReader {
public:
    TiffReader(const uint8_t* data, size_t size, bool bigEndian) : data_(data), size_(size), bigEndian_(bigEndian) {}

    bool Fits(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }
    uint16_t Short(size_t offset) const {
        const uint8_t* p = data_ + offset;
        return static_cast<uint16_t>(bigEndian_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    }
    uint32_t Long(size_t offset) const {
        const uint32_t high = Short(bigEndian_ ? offset : offset + 2);
        const uint32_t low = Short(bigEndian_ ? offset + 2 : offset);
        return high << 16 | low;
    }
    const uint8_t* At(size_t offset) const { return data_ + offset; }

    // The entry of the tag in the directory at `directory`; nothing when the
    // directory holds none or runs past the data before it.
    std::optional<size_t> Entry(size_t directory, uint16_t tag) const {
        if (!Fits(directory, 2)) return std::nullopt;
        const size_t entries = Short(directory);
        for (size_t i = 0; i < entries; ++i) {
            const size_t entry = directory + 2 + i * kEntrySize;
            if (!Fits(entry, kEntrySize)) return std::nullopt;  // a count beyond the data
            if (Short(entry) == tag) return entry;
        }
        return std::nullopt;
    }

private:
    const uint8_t* data_;
    size_t size_;
    bool bigEndian_;
};

// The TIFF structure inside EXIF data, and where its IFD0 starts.
std::optional<TiffReader> OpenTiff(const uint8_t* data, size_t size, size_t& ifd0) {
    if (!data) return std::nullopt;
    if (size >= sizeof kExifPrefix && std::memcmp(data, kExifPrefix, sizeof kExifPrefix) == 0) {
        data += sizeof kExifPrefix;
        size -= sizeof kExifPrefix;
    }
    if (size < 8) return std::nullopt;
    bool bigEndian;
    if (data[0] == 'I' && data[1] == 'I') {
        bigEndian = false;
    } else if (data[0] == 'M' && data[1] == 'M') {
        bigEndian = true;
    } else {
        return std::nullopt;
    }
    const TiffReader tiff(data, size, bigEndian);
    if (tiff.Short(2) != 42) return std::nullopt;
    ifd0 = tiff.Long(4);
    return tiff;
}

// The date of an ASCII entry: its 19 characters (a zero after them is usual but not
// required), at the offset the entry gives, since they never fit in the entry itself.
std::optional<ExifDateTime> DateOfEntry(const TiffReader& tiff, std::optional<size_t> entry) {
    if (!entry) return std::nullopt;
    if (tiff.Short(*entry + 2) != kAsciiType || tiff.Long(*entry + 4) < kDateTimeLength) return std::nullopt;
    const size_t offset = tiff.Long(*entry + 8);
    if (!tiff.Fits(offset, kDateTimeLength)) return std::nullopt;
    return ParseExifDateTime(std::string_view(reinterpret_cast<const char*>(tiff.At(offset)), kDateTimeLength));
}

// Digits at text[first, first + count); -1 when blank (spaces only), -2 when neither.
int Field(std::string_view text, size_t first, size_t count) {
    bool blank = true;
    int value = 0;
    for (size_t i = first; i < first + count; ++i) {
        const char c = text[i];
        if (c == ' ') continue;
        if (c < '0' || c > '9') return -2;
        blank = false;
        value = value * 10 + (c - '0');
    }
    for (size_t i = first; i < first + count && !blank; ++i)
        if (text[i] == ' ') return -2;  // digits and spaces mixed
    return blank ? -1 : value;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<Orientation> ExifOrientation(const uint8_t* data, size_t size) {
    size_t ifd0 = 0;
    const std::optional<TiffReader> tiff = OpenTiff(data, size, ifd0);
    if (!tiff) return std::nullopt;
    // Only IFD0 is read: no link between directories is followed, so none can loop.
    const std::optional<size_t> entry = tiff->Entry(ifd0, kOrientationTag);
    if (!entry) return std::nullopt;
    if (tiff->Short(*entry + 2) != kShortType || tiff->Long(*entry + 4) != 1) return std::nullopt;
    const uint16_t value = tiff->Short(*entry + 8);  // a single short sits in the entry itself
    if (value < 1 || value > 8) return std::nullopt;
    return static_cast<Orientation>(value);
}

std::optional<ExifDateTime> ParseExifDateTime(std::string_view text) {
    if (text.size() < kDateTimeLength) return std::nullopt;
    if (text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
    ExifDateTime date;
    date.year = Field(text, 0, 4);
    date.month = Field(text, 5, 2);
    date.day = Field(text, 8, 2);
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > DaysInMonth(date.year, date.month))
        return std::nullopt;
    const int time[] = {Field(text, 11, 2), Field(text, 14, 2), Field(text, 17, 2)};
    const int limits[] = {23, 59, 59};
    for (size_t i = 0; i < 3; ++i)
        if (time[i] < -1 || time[i] > limits[i]) return std::nullopt;
    date.hour = time[0] < 0 ? 0 : time[0];
    date.minute = time[1] < 0 ? 0 : time[1];
    date.second = time[2] < 0 ? 0 : time[2];
    return date;
}

std::optional<ExifDateTime> ExifDateTaken(const uint8_t* data, size_t size) {
    size_t ifd0 = 0;
    const std::optional<TiffReader> tiff = OpenTiff(data, size, ifd0);
    if (!tiff) return std::nullopt;
    // IFD0 and the EXIF directory it points to; no further link is followed.
    if (const std::optional<size_t> pointer = tiff->Entry(ifd0, kExifDirectoryTag)) {
        const uint16_t type = tiff->Short(*pointer + 2);
        if ((type == kLongType || type == kIfdType) && tiff->Long(*pointer + 4) == 1) {
            const size_t directory = tiff->Long(*pointer + 8);
            if (directory != ifd0) {
                for (const uint16_t tag : {kDateTimeOriginalTag, kDateTimeDigitizedTag})
                    if (const auto date = DateOfEntry(*tiff, tiff->Entry(directory, tag))) return date;
            }
        }
    }
    return DateOfEntry(*tiff, tiff->Entry(ifd0, kDateTimeTag));
}
