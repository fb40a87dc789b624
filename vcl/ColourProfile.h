// Colour management of embedded ICC profiles with Little CMS: rows decoded in a
// picture's own colour space are converted to sRGB, the space the screen is drawn in.
#pragma once

#include "vcl/PictureRows.h"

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
// shared by every copy of a picture. Rows are converted in place: RGB rows keep
// their format (alpha untouched); CMYK rows become blue, green, red and a fourth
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

    // Rows of another format than the one it was made for are left as they are.
    void Apply(uint8_t* pixels, int count, RowFormat format) const override;

    // Tables of a profile of primaries and tone curves (a matrix-shaper profile,
    // as cameras and phones embed): Little CMS's own 8-bit method for such
    // profiles, without its per-pixel calls.
    struct MatrixShaper {
        int32_t linear[3][256];      // each input channel's level, linear, in 1/16384
        int32_t matrix[3][3];        // sRGB red, green, blue from the input's, in 1/16384
        uint8_t encoded[16384 + 1];  // a linear sRGB level in 1/16384, tone-curved
    };

private:
    ProfileTransform(void* transform, RowFormat format, std::unique_ptr<MatrixShaper> shaper);

    void* transform_;  // cmsHTRANSFORM
    RowFormat format_;
    std::unique_ptr<MatrixShaper> shaper_;  // for matrix-shaper RGB profiles
};
