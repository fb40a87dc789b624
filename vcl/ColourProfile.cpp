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
    if (input == ProfileInput::Rgb) {
        if (cmsGetColorSpace(profile.get()) != cmsSigRgbData || format.cmyk || format.channels < 3) return nullptr;
        if (IsSrgb(profile.get())) return nullptr;
        inputType = outputType = RgbType(format);
    } else {
        if (cmsGetColorSpace(profile.get()) != cmsSigCmykData || !format.cmyk || format.channels != 4) return nullptr;
        inputType = input == ProfileInput::CmykInverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
        outputType = TYPE_BGRA_8;
    }
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    // Alpha, where there is one, is carried through; the conversion runs in place.
    const cmsUInt32Number flags = format.alpha ? cmsFLAGS_COPY_ALPHA : 0;
    cmsHTRANSFORM transform =
        cmsCreateTransform(profile.get(), inputType, srgb.get(), outputType, INTENT_PERCEPTUAL, flags);
    if (!transform) return nullptr;
    return std::shared_ptr<const ProfileTransform>(new ProfileTransform(transform, format));
}

ProfileTransform::~ProfileTransform() { cmsDeleteTransform(transform_); }

void ProfileTransform::Apply(uint8_t* pixels, int count, RowFormat format) const {
    if (count <= 0 || format.channels != format_.channels || format.alpha != format_.alpha ||
        format.cmyk != format_.cmyk) {
        return;
    }
    cmsDoTransform(transform_, pixels, pixels, static_cast<cmsUInt32Number>(count));
}
