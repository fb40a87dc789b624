#include "picture/ColourProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lcms2.h>

namespace {

constexpr char kIccSignature[] = "ICC_PROFILE";  // with its terminating zero
constexpr size_t kIccHeader = sizeof kIccSignature + 2;

// Owns one Little CMS profile.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

bool NearlyEqual(const cmsCIEXYZ* a, const cmsCIEXYZ* b) {
    // The colorants of sRGB profiles in the wild differ in the fourth decimal.
    constexpr double kTolerance = 0.002;
    return a && b && std::fabs(a->X - b->X) < kTolerance && std::fabs(a->Y - b->Y) < kTolerance &&
           std::fabs(a->Z - b->Z) < kTolerance;
}

bool SameCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
    if (!a || !b) return false;
    for (int level = 0; level <= 255; ++level) {
        const float value = static_cast<float>(level) / 255.0f;
        if (std::fabs(cmsEvalToneCurveFloat(a, value) - cmsEvalToneCurveFloat(b, value)) > 0.5f / 255.0f) {
            return false;
        }
    }
    return true;
}

// Whether an RGB profile describes sRGB: the same colorants and tone curves to
// within what 8-bit output can show. Such pictures are drawn without conversion.
bool IsSrgb(cmsHPROFILE profile, cmsHPROFILE srgb) {
    if (!cmsIsMatrixShaper(profile)) return false;
    for (const cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        if (!NearlyEqual(static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag)),
                         static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, tag)))) {
            return false;
        }
    }
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
        if (!SameCurve(static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag)),
                       static_cast<const cmsToneCurve*>(cmsReadTag(srgb, tag)))) {
            return false;
        }
    }
    return true;
}

constexpr int kOne = 16384;  // 1.0 in the fixed point of the matrix-shaper tables

// The 3 x 3 matrix of an RGB matrix-shaper profile: its colorants as columns.
bool Colorants(cmsHPROFILE profile, double matrix[3][3]) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int column = 0; column < 3; ++column) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[column]));
        if (!xyz) return false;
        matrix[0][column] = xyz->X;
        matrix[1][column] = xyz->Y;
        matrix[2][column] = xyz->Z;
    }
    return true;
}

bool Invert(const double m[3][3], double inverse[3][3]) {
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(determinant) < 1e-9) return false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const int r1 = (column + 1) % 3, r2 = (column + 2) % 3, c1 = (row + 1) % 3, c2 = (row + 2) % 3;
            inverse[row][column] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / determinant;
        }
    return true;
}

// sRGB's tone curve from linear levels in 1/16384 to 8 bits, as Little CMS
// evaluates it: the same for every profile, so made once. Empty when it cannot be made.
const std::vector<uint8_t>& SrgbEncoding() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> encoded;
        const Profile srgb(cmsCreate_sRGBProfile());
        // sRGB's three curves are one.
        const auto* curve = srgb ? static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), cmsSigRedTRCTag)) : nullptr;
        cmsToneCurve* reverse = curve ? cmsReverseToneCurve(curve) : nullptr;
        if (!reverse) return encoded;
        encoded.resize(kOne + 1);
        for (int level = 0; level <= kOne; ++level) {
            const float value = cmsEvalToneCurveFloat(reverse, static_cast<float>(level) / kOne);
            encoded[level] = static_cast<uint8_t>(std::lround(std::fmin(1.0f, std::fmax(0.0f, value)) * 255.0f));
        }
        cmsFreeToneCurve(reverse);
        return encoded;
    }();
    return table;
}

// The tables for converting a matrix-shaper RGB profile to sRGB; null when the
// profile is not of that kind or its matrix cannot be used.
std::unique_ptr<ProfileTransform::MatrixShaper> MatrixShaperTables(cmsHPROFILE profile, cmsHPROFILE srgb) {
    if (!cmsIsMatrixShaper(profile) || !cmsIsMatrixShaper(srgb)) return nullptr;
    double input[3][3], output[3][3], toSrgb[3][3];
    if (!Colorants(profile, input) || !Colorants(srgb, output) || !Invert(output, toSrgb)) return nullptr;
    // Little CMS's fixed point: 1/16384 for the matrix and the linear levels, their
    // products summed with rounding and shifted back. Each row's products must add
    // up within 32 bits.
    int32_t matrix[3][3];
    for (int row = 0; row < 3; ++row) {
        double magnitude = 0;
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += toSrgb[row][k] * input[k][column];
            magnitude += std::fabs(sum);
            matrix[row][column] = static_cast<int32_t>(std::lround(sum * kOne));
        }
        if (magnitude > 7) return nullptr;
    }
    auto tables = std::make_unique<ProfileTransform::MatrixShaper>();
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int channel = 0; channel < 3; ++channel) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[channel]));
        if (!curve) return nullptr;
        for (int level = 0; level < 256; ++level) {
            const float value = cmsEvalToneCurveFloat(curve, static_cast<float>(level) / 255.0f);
            const int32_t linear = static_cast<int32_t>(std::lround(std::fmin(1.0f, std::fmax(0.0f, value)) * kOne));
            int32_t* shares = tables->shares[channel][level];
            for (int row = 0; row < 3; ++row)
                shares[row] = matrix[row][channel] * linear + (channel == 0 ? kOne / 2 : 0);
            shares[3] = 0;
        }
    }
    const std::vector<uint8_t>& encoding = SrgbEncoding();
    if (encoding.size() != sizeof tables->encoded) return nullptr;
    std::copy(encoding.begin(), encoding.end(), tables->encoded);
    return tables;
}

}  // namespace

std::string AssembleIccProfile(const std::vector<std::string>& app2Payloads) {
    std::vector<const std::string*> chunks;
    size_t chunkCount = 0;
    for (const std::string& payload : app2Payloads) {
        if (payload.size() < kIccHeader || std::memcmp(payload.data(), kIccSignature, sizeof kIccSignature) != 0) {
            continue;
        }
        const size_t number = static_cast<unsigned char>(payload[sizeof kIccSignature]);
        const size_t count = static_cast<unsigned char>(payload[sizeof kIccSignature + 1]);
        if (chunks.empty()) {
            chunkCount = count;
            chunks.assign(count, nullptr);
        }
        if (count != chunkCount || number < 1 || number > count || chunks[number - 1]) return {};
        chunks[number - 1] = &payload;
    }
    std::string profile;
    for (const std::string* chunk : chunks) {
        if (!chunk) return {};
        profile.append(*chunk, kIccHeader, std::string::npos);
    }
    return profile;
}

std::shared_ptr<const ProfileTransform> ProfileTransform::FromProfile(const std::string& profileBytes,
                                                                      ProfileInput input, RowFormat format) {
    if (profileBytes.empty()) return nullptr;
    const Profile profile(
        cmsOpenProfileFromMem(profileBytes.data(), static_cast<cmsUInt32Number>(profileBytes.size())));
    if (!profile) return nullptr;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    if (input == ProfileInput::Rgb) {
        if (cmsGetColorSpace(profile.get()) != cmsSigRgbData || format.cmyk || format.channels < 3) return nullptr;
        if (IsSrgb(profile.get(), srgb.get())) return nullptr;
        // The tables give Little CMS's own result; its transform is made (which
        // takes milliseconds) only for profiles of another kind.
        if (auto shaper = MatrixShaperTables(profile.get(), srgb.get())) {
            return std::shared_ptr<const ProfileTransform>(new ProfileTransform(nullptr, input, std::move(shaper)));
        }
        cmsHTRANSFORM transform = cmsCreateTransform(profile.get(), TYPE_BGRA_8, srgb.get(), TYPE_BGRA_8,
                                                     INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
        if (!transform) return nullptr;
        return std::shared_ptr<const ProfileTransform>(new ProfileTransform(transform, input, nullptr));
    }
    if (cmsGetColorSpace(profile.get()) != cmsSigCmykData || !format.cmyk || format.channels != 4) return nullptr;
    cmsHTRANSFORM transform =
        cmsCreateTransform(profile.get(), input == ProfileInput::CmykInverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                           srgb.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    if (!transform) return nullptr;
    return std::shared_ptr<const ProfileTransform>(new ProfileTransform(transform, input, nullptr));
}

ProfileTransform::ProfileTransform(void* transform, ProfileInput input, std::unique_ptr<MatrixShaper> shaper)
    : transform_(transform), input_(input), shaper_(std::move(shaper)) {}

ProfileTransform::~ProfileTransform() {
    if (transform_) cmsDeleteTransform(transform_);
}

namespace {

// One pixel (blue, green, red) through the matrix-shaper tables, in place. The
// three shares add up as vectors of four.
inline void ConvertPixel(const ProfileTransform::MatrixShaper& t, uint8_t* pixel) {
    const int32_t* red = t.shares[0][pixel[2]];
    const int32_t* green = t.shares[1][pixel[1]];
    const int32_t* blue = t.shares[2][pixel[0]];
    int32_t values[4];
    for (int row = 0; row < 4; ++row) {
        const int32_t value = (red[row] + green[row] + blue[row]) >> 14;
        values[row] = std::min(std::max(value, 0), kOne);
    }
    pixel[0] = t.encoded[values[2]];
    pixel[1] = t.encoded[values[1]];
    pixel[2] = t.encoded[values[0]];
}

// A premultiplied colour value made straight again, and back.
inline uint8_t Unpremultiply(unsigned value, unsigned alpha) {
    return static_cast<uint8_t>(std::min(255u, (value * 255 + alpha / 2) / alpha));
}
inline uint8_t Premultiply(unsigned value, unsigned alpha) { return static_cast<uint8_t>((value * alpha + 127) / 255); }

// Rows of `channels` bytes a pixel, the colours premultiplied by the fourth when
// `premultiplied`: opaque pixels (every pixel of most photos) straight through the
// tables, transparent ones left as they are.
template <int channels, bool premultiplied>
void ConvertRow(const ProfileTransform::MatrixShaper& t, uint8_t* pixels, int count) {
    uint8_t* const end = pixels + static_cast<size_t>(channels) * static_cast<size_t>(count);
    for (uint8_t* pixel = pixels; pixel != end; pixel += channels) {
        if (!premultiplied || pixel[3] == 255) {
            ConvertPixel(t, pixel);
            continue;
        }
        const unsigned alpha = pixel[3];
        if (alpha == 0) continue;
        uint8_t straight[3] = {Unpremultiply(pixel[0], alpha), Unpremultiply(pixel[1], alpha),
                               Unpremultiply(pixel[2], alpha)};
        ConvertPixel(t, straight);
        for (int c = 0; c < 3; ++c) pixel[c] = Premultiply(straight[c], alpha);
    }
}

}  // namespace

void ProfileTransform::Apply(uint8_t* pixels, int count, RowFormat format) const {
    if (count <= 0) return;
    if (input_ != ProfileInput::Rgb) {
        if (format.cmyk && format.channels == 4) {
            cmsDoTransform(transform_, pixels, pixels, static_cast<cmsUInt32Number>(count));
        }
        return;
    }
    if (format.cmyk || (format.channels != 3 && format.channels != 4)) return;
    if (!shaper_) {
        ApplyThroughLittleCms(pixels, count, format);
    } else if (format.channels == 3) {
        ConvertRow<3, false>(*shaper_, pixels, count);
    } else if (format.alpha) {
        ConvertRow<4, true>(*shaper_, pixels, count);
    } else {
        ConvertRow<4, false>(*shaper_, pixels, count);
    }
}

// Little CMS takes straight BGRA: the rows go through it in pieces of that form.
void ProfileTransform::ApplyThroughLittleCms(uint8_t* pixels, int count, RowFormat format) const {
    constexpr int kPiece = 256;
    uint8_t piece[kPiece * 4];
    const size_t step = static_cast<size_t>(format.channels);
    const bool premultiplied = format.alpha && format.channels == 4;
    for (int first = 0; first < count; first += kPiece) {
        const int length = std::min(kPiece, count - first);
        uint8_t* const row = pixels + step * static_cast<size_t>(first);
        for (int i = 0; i < length; ++i) {
            const uint8_t* pixel = row + step * static_cast<size_t>(i);
            const unsigned alpha = premultiplied ? pixel[3] : 255;
            for (int c = 0; c < 3; ++c) piece[4 * i + c] = alpha ? Unpremultiply(pixel[c], alpha) : 0;
            piece[4 * i + 3] = static_cast<uint8_t>(alpha);
        }
        cmsDoTransform(transform_, piece, piece, static_cast<cmsUInt32Number>(length));
        for (int i = 0; i < length; ++i) {
            uint8_t* pixel = row + step * static_cast<size_t>(i);
            const unsigned alpha = premultiplied ? pixel[3] : 255;
            for (int c = 0; c < 3; ++c)
                pixel[c] = alpha == 255 ? piece[4 * i + c] : Premultiply(piece[4 * i + c], alpha);
        }
    }
}
