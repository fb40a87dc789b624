// Colour management of embedded ICC profiles with Little CMS: rows decoded in a
// picture's own colour space are converted to sRGB, the space the screen is drawn in.
#pragma once

#include "picture/PictureRows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The profile carried by a JPEG's APP2 segments (their payloads, in file order):
// "ICC_PROFILE\0", the chunk's number from 1, the number of chunks, then the chunk.
// Other APP2 segments are passed over. Empty when there is no profile or its
// chunks do not fit together: a chunk missing or twice, numbers out of range,
// counts that disagree.
std::string AssembleIccProfile(const std::vector<std::string>& app2Payloads);

// The colours a reader's rows hold, as the profile must describe them.
enum class ProfileInput {
    Rgb,          // rows of RowFormat(3) or RowFormat(4, alpha): blue, green, red
    Cmyk,         // rows of RowFormat(4) with `cmyk` set: the inks as stored
    CmykInverted  // the same, with the inks inverted (Adobe's CMYK JPEGs)
};

// An immutable conversion from an embedded profile to sRGB (perceptual intent),
// shared by every copy of a picture. Rows are converted in place. An RGB profile's
// conversion takes rows of any RGB format, whatever the format it was made for:
// blue, green, red with or without a fourth byte, or premultiplied BGRA (the
// colours converted as if not premultiplied, alpha kept).
// A CMYK profile's takes only CMYK rows, which become blue, green, red and a fourth
// byte to be ignored.
class ProfileTransform : public RowTransform {
public:
    // The conversion for rows of `format` holding `input` colours; null when none is
    // needed or possible: a profile that is sRGB already (drawn exactly as without
    // one), one Little CMS rejects, or one of another colour space.
    static std::shared_ptr<const ProfileTransform> FromProfile(const std::string& profile, ProfileInput input,
                                                               RowFormat format);
    ~ProfileTransform() override;
    ProfileTransform(const ProfileTransform&) = delete;
    ProfileTransform& operator=(const ProfileTransform&) = delete;

    // Rows of a format the conversion does not take are left as they are.
    void Apply(uint8_t* pixels, int count, RowFormat format) const override;

    // Tables of a profile of primaries and tone curves (a matrix-shaper profile,
    // as cameras and phones embed): Little CMS's own 8-bit method for such
    // profiles, without its per-pixel calls, to the same bytes.
    struct MatrixShaper {
        // What each input channel's level (red, green, blue) adds to the linear sRGB
        // red, green and blue, through its tone curve and the matrix, in 1/2^28
        // (red's with the rounding): added up as one vector of four, the fourth unused.
        int32_t shares[3][256][4];
        uint8_t encoded[16384 + 1];  // a linear sRGB level in 1/16384, tone-curved
    };

private:
    ProfileTransform(void* transform, ProfileInput input, std::unique_ptr<MatrixShaper> shaper);
    void ApplyThroughLittleCms(uint8_t* pixels, int count, RowFormat format) const;

    void* transform_;  // cmsHTRANSFORM; RGB profiles: straight BGRA, alpha copied
    ProfileInput input_;
    std::unique_ptr<MatrixShaper> shaper_;  // for matrix-shaper RGB profiles, instead of the transform
};
