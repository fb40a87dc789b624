#include "vcl/ColourProfile.h"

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
bool IsSrgb(cmsHPROFILE profile) {
    if (!cmsIsMatrixShaper(profile)) return false;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return false;
    for (const cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        if (!NearlyEqual(static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag)),
                         static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), tag)))) {
            return false;
        }
    }
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
        if (!SameCurve(static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag)),
                       static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), tag)))) {
            return false;
        }
    }
    return true;
}

cmsUInt32Number RgbType(RowFormat format) { return format.channels == 4 ? TYPE_BGRA_8 : TYPE_BGR_8; }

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

// The tables for converting a matrix-shaper RGB profile to sRGB; null when the
// profile is not of that kind or its matrix cannot be used.
std::unique_ptr<ProfileTransform::MatrixShaper> MatrixShaperTables(cmsHPROFILE profile, cmsHPROFILE srgb) {
    if (!cmsIsMatrixShaper(profile) || !cmsIsMatrixShaper(srgb)) return nullptr;
    double input[3][3], output[3][3], toSrgb[3][3];
    if (!Colorants(profile, input) || !Colorants(srgb, output) || !Invert(output, toSrgb)) return nullptr;
    auto tables = std::make_unique<ProfileTransform::MatrixShaper>();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += toSrgb[row][k] * input[k][column];
            if (std::fabs(sum) > 16) return nullptr;
            tables->matrix[row][column] = static_cast<int32_t>(std::lround(sum * kOne));
        }
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int channel = 0; channel < 3; ++channel) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[channel]));
        if (!curve) return nullptr;
        for (int level = 0; level < 256; ++level) {
            const float value = cmsEvalToneCurveFloat(curve, static_cast<float>(level) / 255.0f);
            tables->linear[channel][level] =
                static_cast<int32_t>(std::lround(std::fmin(1.0f, std::fmax(0.0f, value)) * kOne));
        }
    }
    // sRGB's three curves are one.
    const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
    if (!srgbCurve) return nullptr;
    cmsToneCurve* reverse = cmsReverseToneCurve(srgbCurve);
    if (!reverse) return nullptr;
    for (int level = 0; level <= kOne; ++level) {
        const float value = cmsEvalToneCurveFloat(reverse, static_cast<float>(level) / kOne);
        tables->encoded[level] = static_cast<uint8_t>(std::lround(std::fmin(1.0f, std::fmax(0.0f, value)) * 255.0f));
    }
    cmsFreeToneCurve(reverse);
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
    cmsUInt32Number inputType;
    cmsUInt32Number outputType;
    std::unique_ptr<MatrixShaper> shaper;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    if (input == ProfileInput::Rgb) {
        if (cmsGetColorSpace(profile.get()) != cmsSigRgbData || format.cmyk || format.channels < 3) return nullptr;
        if (IsSrgb(profile.get())) return nullptr;
        inputType = outputType = RgbType(format);
        shaper = MatrixShaperTables(profile.get(), srgb.get());
    } else {
        if (cmsGetColorSpace(profile.get()) != cmsSigCmykData || !format.cmyk || format.channels != 4) return nullptr;
        inputType = input == ProfileInput::CmykInverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
        outputType = TYPE_BGRA_8;
    }
    // Alpha, where there is one, is carried through; the conversion runs in place.
    const cmsUInt32Number flags = format.alpha ? cmsFLAGS_COPY_ALPHA : 0;
    cmsHTRANSFORM transform =
        cmsCreateTransform(profile.get(), inputType, srgb.get(), outputType, INTENT_PERCEPTUAL, flags);
    if (!transform) return nullptr;
    return std::shared_ptr<const ProfileTransform>(new ProfileTransform(transform, format, std::move(shaper)));
}

ProfileTransform::ProfileTransform(void* transform, RowFormat format, std::unique_ptr<MatrixShaper> shaper)
    : transform_(transform), format_(format), shaper_(std::move(shaper)) {}

ProfileTransform::~ProfileTransform() { cmsDeleteTransform(transform_); }

void ProfileTransform::Apply(uint8_t* pixels, int count, RowFormat format) const {
    if (count <= 0 || format.channels != format_.channels || format.alpha != format_.alpha ||
        format.cmyk != format_.cmyk) {
        return;
    }
    if (!shaper_) {
        cmsDoTransform(transform_, pixels, pixels, static_cast<cmsUInt32Number>(count));
        return;
    }
    const MatrixShaper& t = *shaper_;
    const size_t step = static_cast<size_t>(format.channels);
    for (uint8_t* pixel = pixels; pixel != pixels + step * static_cast<size_t>(count); pixel += step) {
        const int32_t red = t.linear[0][pixel[2]], green = t.linear[1][pixel[1]], blue = t.linear[2][pixel[0]];
        uint8_t* out = pixel + 2;  // red, green, blue from the highest byte down
        for (int row = 0; row < 3; ++row, --out) {
            const int32_t value =
                (t.matrix[row][0] * red + t.matrix[row][1] * green + t.matrix[row][2] * blue + kOne / 2) >> 14;
            *out = t.encoded[value < 0 ? 0 : value > kOne ? kOne : value];
        }
    }
}
