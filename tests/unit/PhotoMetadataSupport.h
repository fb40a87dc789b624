// Helpers for tests of what photos carry besides their pixels: EXIF segments with
// an orientation, ICC profiles made with Little CMS, and JPEGs holding both.
#pragma once

#include "picture/Graphics.h"

#include "tests/unit/PictureSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

namespace photo_metadata {

// A TIFF structure's integers in the chosen byte order.
struct TiffWriter {
    bool bigEndian;
    std::string bytes;
    void Short(uint32_t value) {
        const char b[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
        bytes += bigEndian ? std::string{b[1], b[0]} : std::string{b[0], b[1]};
    }
    void Long(uint32_t value) {
        if (bigEndian) {
            Short(value >> 16);
            Short(value & 0xFFFF);
        } else {
            Short(value & 0xFFFF);
            Short(value >> 16);
        }
    }
};

// The payload of an APP1 "Exif" segment whose IFD0 holds an image width tag and then
// the orientation tag (type SHORT, count 1), as cameras write them.
inline std::string ExifSegment(int orientation, bool bigEndian = false) {
    TiffWriter tiff{bigEndian, bigEndian ? "MM" : "II"};
    tiff.Short(42);
    tiff.Long(8);  // IFD0 right after the header
    tiff.Short(2);
    tiff.Short(0x0100);  // ImageWidth, LONG
    tiff.Short(4);
    tiff.Long(1);
    tiff.Long(4000);
    tiff.Short(0x0112);  // Orientation, SHORT
    tiff.Short(3);
    tiff.Long(1);
    tiff.Short(static_cast<uint32_t>(orientation));
    tiff.Short(0);
    tiff.Long(0);  // no next IFD
    return std::string("Exif\0\0", 6) + tiff.bytes;
}

// Bare TIFF data (no "Exif" prefix) holding the date tags that are not empty, each
// written with its terminating zero, as cameras write them: DateTime (0x0132) in
// IFD0, and DateTimeOriginal (0x9003) and DateTimeDigitized (0x9004) in the EXIF
// directory that IFD0 points to (0x8769), which is left out when neither is given.
inline std::string ExifWithDates(const std::string& original, const std::string& digitized, const std::string& dateTime,
                                 bool bigEndian = false) {
    struct Entry {
        uint32_t tag;
        std::string text;
    };
    std::vector<Entry> ifd0, exif;
    if (!dateTime.empty()) ifd0.push_back({0x0132, dateTime});
    if (!original.empty()) exif.push_back({0x9003, original});
    if (!digitized.empty()) exif.push_back({0x9004, digitized});
    const bool hasExif = !exif.empty();
    const size_t ifd0Size = 2 + 12 * (ifd0.size() + (hasExif ? 1 : 0)) + 4;
    const size_t exifOffset = 8 + ifd0Size;
    const size_t exifSize = hasExif ? 2 + 12 * exif.size() + 4 : 0;
    size_t textOffset = exifOffset + exifSize;
    TiffWriter tiff{bigEndian, bigEndian ? "MM" : "II"};
    std::string texts;
    const auto writeEntries = [&](const std::vector<Entry>& entries, bool pointer) {
        tiff.Short(static_cast<uint32_t>(entries.size() + (pointer ? 1 : 0)));
        for (const Entry& entry : entries) {
            tiff.Short(entry.tag);
            tiff.Short(2);  // ASCII
            tiff.Long(static_cast<uint32_t>(entry.text.size() + 1));
            tiff.Long(static_cast<uint32_t>(textOffset));
            texts += entry.text + '\0';
            textOffset += entry.text.size() + 1;
        }
        if (pointer) {
            tiff.Short(0x8769);
            tiff.Short(4);  // LONG
            tiff.Long(1);
            tiff.Long(static_cast<uint32_t>(exifOffset));
        }
        tiff.Long(0);  // no next IFD
    };
    tiff.Short(42);
    tiff.Long(8);
    writeEntries(ifd0, hasExif);
    if (hasExif) writeEntries(exif, false);
    return tiff.bytes + texts;
}

// The APP2 payloads carrying a profile in `pieces` chunks of about equal size.
inline std::vector<std::string> IccChunks(const std::string& profile, int pieces) {
    std::vector<std::string> chunks;
    const size_t size = (profile.size() + static_cast<size_t>(pieces) - 1) / static_cast<size_t>(pieces);
    for (int i = 0; i < pieces; ++i) {
        chunks.push_back(std::string("ICC_PROFILE\0", 12) + static_cast<char>(i + 1) + static_cast<char>(pieces) +
                         profile.substr(std::min(profile.size(), size * static_cast<size_t>(i)), size));
    }
    return chunks;
}

inline std::string SaveProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Display P3: the P3 primaries, D65 white and the sRGB tone curve.
inline cmsHPROFILE DisplayP3() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// The sRGB primaries and D65 white with plain gamma curves: a profile that is no
// sRGB although its colorants are.
inline cmsHPROFILE SrgbPrimariesWithGamma(double gamma) {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// A JPEG of the pixels at quality 100 without chroma subsampling, with the given
// segments (marker code, payload) after its JFIF header.
inline std::string EncodeJpeg(const PixelBuffer& pixels, const picture_support::JpegSegments& segments) {
    return picture_support::EncodeJpeg(pixels, 100, 1, false, segments);
}

// The segments of a profile split into chunks.
inline std::vector<std::pair<int, std::string>> ProfileSegments(const std::string& profile, int pieces) {
    std::vector<std::pair<int, std::string>> segments;
    for (std::string& chunk : IccChunks(profile, pieces)) segments.emplace_back(JPEG_APP0 + 2, std::move(chunk));
    return segments;
}

}  // namespace photo_metadata
