/*
 * Compares the resampler's output with slow scaling in doubles and checks the weights it builds
 * along one axis. RealTaps works out the exact weights for one output position, ReferenceScale
 * multiplies those of both axes into a whole picture, and Scale drives the real resampler over the
 * same source. The comparisons run on pictures from fixed seeds, so a failure repeats. Other tests
 * call MakeTaps directly, because an error in the sum of a row of weights is easier to find there
 * than in pixels.
 */
#include "picture/Resample.h"

#include "tests/unit/PictureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cmath>
#include <random>

namespace {

using picture_support::Pixel;

// Straightforward scaling in real numbers: the source area under each output pixel
// averaged when reducing, bilinear between pixel centres when enlarging.
std::vector<std::pair<int, double>> RealTaps(int source, int output, int index) {
    std::vector<std::pair<int, double>> taps;
    // Source pixels per output pixel. Above one, the output pixel covers an area; at one or below,
    // it falls between at most two source pixels.
    const double scale = static_cast<double>(source) / output;
    if (scale > 1) {
        const double start = index * scale, end = (index + 1) * scale;
        for (int s = 0; s < source; ++s) {
            // Negative or zero for pixels outside the area. For 7 to 3 at index 1 the area runs
            // from 2.33 to 4.67, so pixels 2, 3 and 4 overlap by 0.67, 1 and 0.67; divided by 2.33
            // the weights are 2/7, 3/7 and 2/7, which sum to one.
            const double overlap = std::fmin(end, s + 1.0) - std::fmax(start, static_cast<double>(s));
            if (overlap > 0) taps.emplace_back(s, overlap / scale);
        }
    } else {
        // Pixel centres lie at half positions, hence the two halves. For 3 to 7, index 2 gives
        // 0.571, that is 0.429 of pixel 0 and 0.571 of pixel 1; index 0 gives -0.286 and is held
        // at 0, so the edge pixel is repeated.
        const double centre = std::fmin(std::fmax((index + 0.5) * scale - 0.5, 0.0), source - 1.0);
        const int first = static_cast<int>(std::floor(centre));
        taps.emplace_back(first, 1 - (centre - first));
        // At the last source pixel the clamp leaves a fraction of zero, so dropping the second tap
        // loses no weight.
        if (first + 1 < source) taps.emplace_back(first + 1, centre - first);
    }
    return taps;
}

// Rounds once, after both axes are summed, so the reference carries no error from an intermediate
// step. The weights sum to one, which keeps each channel within a byte.
PixelBuffer ReferenceScale(const PixelBuffer& source, int width, int height) {
    PixelBuffer output(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                double sum = 0;
                for (const auto& [sy, wy] : RealTaps(source.Height(), height, y))
                    for (const auto& [sx, wx] : RealTaps(source.Width(), width, x))
                        sum += wx * wy * ((source.Pixel(sx, sy) >> shift) & 0xFF);
                pixel |= static_cast<uint32_t>(std::lround(sum)) << shift;
            }
            output.Row(y)[x] = pixel;
        }
    return output;
}

PixelBuffer RandomPicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    PixelBuffer pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.Row(y)[x] = random() & 0xFFFFFF;
    return pixels;
}

// Scales with the resampler, feeding it the rows it asks for as 4-byte pixels
// without alpha; the result without its alpha byte.
PixelBuffer Scale(const PixelBuffer& source, int width, int height, const TRect& visible) {
    // Holds the visible part only: its pixel 0,0 is the top left corner of visible, not of the
    // whole scaled picture.
    PixelBuffer output(visible.Width(), visible.Height());
    resample::Resampler resampler(source.Width(), source.Height(), width, height, visible, 4, output);
    // Rows go in from top to bottom, and each pointer starts at the first column asked for, not at
    // the row's beginning.
    for (int y = resampler.FirstRow(); y < resampler.EndRow(); ++y)
        resampler.PushRow(reinterpret_cast<const uint8_t*>(source.Row(y) + resampler.FirstColumn()));
    EXPECT_TRUE(resampler.Done());
    for (int y = 0; y < output.Height(); ++y)
        for (int x = 0; x < output.Width(); ++x) {
            EXPECT_EQ(output.Pixel(x, y) >> 24, 0xFFu) << "opaque rows give opaque pixels";
            // The sources have a zero top byte, so the opaque alpha must go before pixels are
            // compared with them or with the reference.
            output.Row(y)[x] &= 0xFFFFFF;
        }
    return output;
}

TEST(Resample, MatchesAreaAveragingAndBilinearScaling) {
    const struct {
        // Covers equal size, reduction, enlargement, one axis each way (5 x 5 to 100 x 3), and a
        // single pixel as source or as output.
        int sourceWidth, sourceHeight, width, height;
    } cases[] = {
        {40, 30, 40, 30}, {40, 30, 20, 15}, {40, 30, 13, 7}, {41, 29, 17, 29}, {40, 30, 1, 1},
        {12, 9, 31, 25},  {12, 9, 24, 18},  {5, 5, 100, 3},  {1, 1, 7, 5},     {60, 20, 15, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " to " << c.width << "x"
                                        << c.height);
        const PixelBuffer source = RandomPicture(c.sourceWidth, c.sourceHeight, 17);
        const PixelBuffer expected = ReferenceScale(source, c.width, c.height);
        const PixelBuffer scaled = Scale(source, c.width, c.height, Rect(0, 0, c.width, c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int shift = 0; shift <= 16; shift += 8) {
                    // Signed, since an unsigned difference would wrap when the scaled value is the
                    // smaller. One step is allowed because fixed-point weights round differently
                    // from doubles.
                    const int difference = static_cast<int>((scaled.Pixel(x, y) >> shift) & 0xFF) -
                                           static_cast<int>((expected.Pixel(x, y) >> shift) & 0xFF);
                    ASSERT_LE(std::abs(difference), 1) << x << "," << y;
                }
    }
}

TEST(Resample, APartOfTheOutputEqualsThatPartOfTheWhole) {
    const PixelBuffer source = RandomPicture(50, 40, 3);
    for (const auto& [width, height] : {std::pair{23, 17}, std::pair{120, 90}}) {
        const PixelBuffer whole = Scale(source, width, height, Rect(0, 0, width, height));
        // For 23 x 17 this is 7, 4 to 21, 9: no side touches the picture's edge, so wrong offsets
        // on either axis show. The comparison is exact, as both sides come from the resampler.
        const TRect part = Rect(width / 3, height / 4, width - 2, height / 2 + 1);
        const PixelBuffer scaled = Scale(source, width, height, part);
        for (int y = 0; y < part.Height(); ++y)
            for (int x = 0; x < part.Width(); ++x)
                ASSERT_EQ(scaled.Pixel(x, y), whole.Pixel(x + part.Left, y + part.Top));
    }
}

TEST(Resample, AsksOnlyForTheSourceRowsAndColumnsSeen) {
    PixelBuffer output(10, 10);
    resample::Resampler resampler(100, 100, 100, 100, Rect(40, 50, 50, 60), 4, output);
    EXPECT_EQ(resampler.FirstColumn(), 40);
    // The ends are exclusive. At equal size the right-hand neighbour has no weight, so column 50
    // is not requested.
    EXPECT_EQ(resampler.EndColumn(), 50);
    EXPECT_EQ(resampler.FirstRow(), 50);
    EXPECT_EQ(resampler.EndRow(), 60);
}

TEST(Resample, ThinLinesSurviveReduction) {
    // A one-pixel white line in black reduced four times becomes a quarter grey,
    // wherever it lies: no pixel is dropped.
    for (int line = 0; line < 4; ++line) {
        PixelBuffer source(16, 4);
        // Columns 4 to 7 make up output pixel 1. One white column in four gives 255 / 4 = 63.75,
        // rounded to 64, and pixel 0 must stay black.
        for (int y = 0; y < 4; ++y) source.Row(y)[4 + line] = 0xFFFFFF;
        const PixelBuffer scaled = Scale(source, 4, 1, Rect(0, 0, 4, 1));
        EXPECT_EQ(scaled.Pixel(1, 0), Pixel(64, 64, 64)) << line;
        EXPECT_EQ(scaled.Pixel(0, 0), 0u);
    }
}

TEST(Resample, WeightsSumToOneAndStayInsideTheSource) {
    for (const auto& [source, output] :
         {std::pair{1000, 7}, std::pair{7, 1000}, std::pair{999, 1000}, std::pair{65000, 1920}, std::pair{3, 3}}) {
        const resample::AxisTaps taps = resample::MakeTaps(source, output, 0, output);
        for (size_t i = 0; i < taps.first.size(); ++i) {
            int sum = 0;
            // The weights of all positions lie in one array, maxTaps apart; only the first
            // count[i] of each stretch are in use.
            for (int tap = 0; tap < taps.count[i]; ++tap) sum += taps.weights[i * taps.maxTaps + tap];
            ASSERT_EQ(sum, 1 << resample::kWeightBits) << source << "->" << output << " at " << i;
            ASSERT_GE(taps.first[i], 0);
            ASSERT_LE(taps.first[i] + taps.count[i], source);
        }
    }
}

TEST(Resample, EveryWeightRowSumsToOneUpToAThousandfoldReduction) {
    // Rounding each weight on its own once moved the whole error onto the largest
    // weight, which wrapped below zero from a reduction of about 183 on.
    std::vector<int> sources = {1, 2, 3, 7, 100, 183, 201, 999, 1000, 4000, 6000, 50000, 152000};
    std::vector<int> outputs = {1, 2, 3, 5, 50, 152, 1000, 1920};
    for (int source : sources)
        for (int output : outputs) {
            // Exactly a thousandfold still runs, such as 152000 to 152; 152000 to 50 is skipped.
            if (source > output * 1000) continue;
            const resample::AxisTaps taps = resample::MakeTaps(source, output, 0, output);
            for (size_t i = 0; i < taps.first.size(); ++i) {
                int sum = 0;
                for (int tap = 0; tap < taps.count[i]; ++tap) {
                    const int weight = taps.weights[i * taps.maxTaps + tap];
                    ASSERT_LE(weight, 1 << resample::kWeightBits) << source << "->" << output << " at " << i;
                    sum += weight;
                }
                ASSERT_EQ(sum, 1 << resample::kWeightBits) << source << "->" << output << " at " << i;
            }
        }
}

// Rounded down, a row of weights falls short of one by a few units; they go to the
// weights that lost the most in the rounding.
TEST(Resample, TheUnitsLeftOverByRoundingGoToTheLargestRemainders) {
    constexpr double one = 1 << resample::kWeightBits;
    const std::pair<int, int> scales[] = {{7, 3},       {10, 3},     {1000, 7}, {999, 1000}, {1000, 999},
                                          {6000, 1920}, {4000, 152}, {3, 7},    {17, 50},    {183, 1}};
    int unitsSeen = 0;
    for (const auto& [source, output] : scales) {
        const resample::AxisTaps taps = resample::MakeTaps(source, output, 0, output);
        for (int i = 0; i < output; ++i) {
            // Both start outside the range of a remainder, so a row where no weight, or every
            // weight, got a unit passes the comparison below.
            double smallestWithUnit = 2, largestWithout = -1;
            for (const auto& [s, weight] : RealTaps(source, output, i)) {
                const int tap = s - taps.first[static_cast<size_t>(i)];
                // The real weights may include a tap the resampler leaves out, such as one of
                // weight zero; it counts as a fixed weight of 0.
                const bool inTaps = tap >= 0 && tap < taps.count[static_cast<size_t>(i)];
                const int fixed = inTaps ? taps.weights[static_cast<size_t>(i) * taps.maxTaps + tap] : 0;
                const double remainder = weight * one - std::floor(weight * one);
                ASSERT_LE(fixed - std::floor(weight * one), 1) << source << "->" << output << " at " << i;
                if (fixed > std::floor(weight * one)) {
                    smallestWithUnit = std::min(smallestWithUnit, remainder);
                    ++unitsSeen;
                } else {
                    largestWithout = std::max(largestWithout, remainder);
                }
            }
            // With one taken as 100, weights of 28.57, 42.86 and 28.57 round down to 98; the two
            // units go to .86 and one .57. The other .57 ties, and the small margin absorbs noise
            // in the doubles.
            ASSERT_GE(smallestWithUnit + 1e-6, largestWithout) << source << "->" << output << " at " << i;
        }
    }
    // Guards against passing without having seen units handed out.
    EXPECT_GT(unitsSeen, 100);
}

TEST(Resample, AFlatPictureStaysFlatAtAnyReduction) {
    // A grey 50000 x 4 picture drawn 152 pixels wide, as the preview draws it, once
    // came out as 0x2828280 in every pixel.
    for (const auto& [width, height, outputWidth, outputHeight] :
         {std::array{50000, 4, 152, 1}, std::array{4, 50000, 1, 112}, std::array{20000, 30, 20, 3}}) {
        PixelBuffer source(width, height, 0x808080);
        const PixelBuffer scaled = Scale(source, outputWidth, outputHeight, Rect(0, 0, outputWidth, outputHeight));
        // Exact equality holds only if the weights sum to exactly one on both axes.
        for (uint32_t pixel : scaled.Pixels()) ASSERT_EQ(pixel, 0x808080u) << width << "x" << height;
    }
}

// Premultiplied rows with alpha: every channel, alpha too, is averaged alike.
TEST(Resample, AlphaIsScaledWithTheColours) {
    PixelBuffer source(4, 1);
    // Opaque white, half-transparent premultiplied red, transparent, transparent.
    source.Row(0)[0] = 0xFFFFFFFF;
    source.Row(0)[1] = 0x80800000;
    PixelBuffer output(2, 1);
    resample::Resampler resampler(4, 1, 2, 1, Rect(0, 0, 2, 1), RowFormat(4, true), output);
    resampler.PushRow(reinterpret_cast<const uint8_t*>(source.Row(0)));
    // Alpha and red are (255 + 128) / 2 = 191.5, rounded to 0xC0; green and blue are 255 / 2 =
    // 127.5, rounded to 0x80.
    EXPECT_EQ(output.Pixel(0, 0), 0xC0C08080u);
    EXPECT_EQ(output.Pixel(1, 0), 0x00000000u);
}

TEST(Resample, VisibleAreaIsTheDestinationInsideClipAndTarget) {
    const PixelBuffer target(100, 50);
    // The tightest side wins: left 5, right 80 and top 0 from the clip, bottom 30 from the
    // destination. The next two cases are empty, one right of the target, the other with
    // destination and clip apart.
    EXPECT_EQ(resample::VisibleArea(target, Rect(-10, -10, 200, 30), Rect(5, 0, 80, 50)), Rect(5, 0, 80, 30));
    EXPECT_TRUE(resample::IsEmpty(resample::VisibleArea(target, Rect(120, 0, 150, 10), Rect(0, 0, 100, 50))));
    EXPECT_TRUE(resample::IsEmpty(resample::VisibleArea(target, Rect(0, 0, 10, 10), Rect(20, 20, 30, 30))));
}

}  // namespace
