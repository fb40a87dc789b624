/*
 * Finds a picture's orientation by scanning the first TIFF directory of EXIF data. The byte-order
 * mark decides how TiffReader assembles integers, and the header gives the directory's offset.
 * TiffReader borrows the bytes and its reads check no bounds, so the size check or Fits has to
 * come before them.
 */
#include "picture/Exif.h"

#include <cstring>

namespace {

constexpr char kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kEntrySize = 12;

// Reads the TIFF structure's integers in its byte order, never past its end.
class TiffReader {
public:
    TiffReader(const uint8_t* data, size_t size, bool bigEndian) : data_(data), size_(size), bigEndian_(bigEndian) {}

    // Subtracts instead of adding, since offset + length could wrap round for a huge offset.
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

private:
    const uint8_t* data_;
    size_t size_;
    bool bigEndian_;
};

}  // namespace

std::optional<Orientation> ExifOrientation(const uint8_t* data, size_t size) {
    if (!data) return std::nullopt;
    if (size >= sizeof kExifPrefix && std::memcmp(data, kExifPrefix, sizeof kExifPrefix) == 0) {
        // Offsets in the TIFF structure count from its byte-order mark, so the prefix has to go
        // first.
        data += sizeof kExifPrefix;
        size -= sizeof kExifPrefix;
    }
    // Covers the fixed header, read below without Fits.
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

    // Only IFD0 is read: no link between directories is followed, so none can loop.
    const size_t directory = tiff.Long(4);
    if (!tiff.Fits(directory, 2)) return std::nullopt;
    const size_t entries = tiff.Short(directory);
    for (size_t i = 0; i < entries; ++i) {
        // With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
        const size_t entry = directory + 2 + i * kEntrySize;
        if (!tiff.Fits(entry, kEntrySize)) return std::nullopt;  // a count beyond the data
        if (tiff.Short(entry) != kOrientationTag) continue;
        if (tiff.Short(entry + 2) != kShortType || tiff.Long(entry + 4) != 1) return std::nullopt;
        // The value fills the field's first two bytes in either byte order; Long would turn
        // big-endian 00 06 00 00 into 6 << 16.
        const uint16_t value = tiff.Short(entry + 8);  // a single short sits in the entry itself
        if (value < 1 || value > 8) return std::nullopt;
        return static_cast<Orientation>(value);
    }
    return std::nullopt;
}
