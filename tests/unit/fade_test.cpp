// The cross-fade: its time, its weight by the clock, and the blend of two frames.
#include "show/Fade.h"
#include "picture/Blend.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FadeDuration, TheStoredTimeInTenthsAtMostHalfTheChangeTime) {
    const struct {
        int tenths, interval, expected;
    } cases[] = {
        {0, 2000, 0},      {5, 2000, 500},    {10, 2000, 1000}, {20, 2000, 1000}, {20, 5000, 2000},
        {50, 20000, 5000}, {70, 20000, 5000}, {-3, 2000, 0},    {10, 0, 0},       {10, 300, 150},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FadeDuration(c.tenths, c.interval), c.expected) << c.tenths << " " << c.interval;
}

// A fake clock: the weight is the time passed, whatever was asked before.
TEST(CrossFade, TheWeightFollowsTheClockAndEndsAtTheFullWeight) {
    CrossFade fade;
    EXPECT_FALSE(fade.Running());
    fade.Start(10000, 1000);
    ASSERT_TRUE(fade.Running());
    const std::pair<uint64_t, int> samples[] = {
        {10000, 0}, {10001, 0}, {10250, 64}, {10500, 128}, {10999, 255}, {10100, 25}, {11000, 256}, {15000, 256},
    };
    for (const auto& [now, weight] : samples) {
        EXPECT_EQ(fade.Weight(now), weight) << now;
        EXPECT_EQ(fade.Over(now), now >= 11000) << now;
    }
    EXPECT_TRUE(fade.Running()) << "until stopped";
    fade.Stop();
    EXPECT_FALSE(fade.Running());
    EXPECT_EQ(fade.Weight(10500), kFullWeight);
    fade.Start(500, 0);
    EXPECT_FALSE(fade.Running()) << "no time: a cut";
}

TEST(BlendPixels, WeighsEachByteAndEndsExactlyOnEither) {
    // Lengths round the four pixels taken at once.
    for (const size_t count : {1u, 4u, 7u, 9u}) {
        std::vector<uint32_t> from(count), to(count);
        for (size_t i = 0; i < count; ++i) {
            from[i] = 0x00FF0000u + (static_cast<uint32_t>(i) << 8);  // red, the green of both alike
            to[i] = 0x000000FFu + (static_cast<uint32_t>(i) << 8);    // blue
        }
        const struct {
            int weight;
            uint32_t red, blue;
        } cases[] = {{0, 255, 0}, {64, 191, 63}, {128, 127, 127}, {255, 0, 254}, {256, 0, 255}};
        for (const auto& c : cases) {
            std::vector<uint32_t> blended = to;
            BlendPixels(from.data(), blended.data(), count, c.weight);
            for (size_t i = 0; i < count; ++i) {
                SCOPED_TRACE(testing::Message() << count << " pixels, weight " << c.weight << ", pixel " << i);
                EXPECT_EQ((blended[i] >> 16) & 0xFF, c.red);
                EXPECT_EQ(blended[i] & 0xFF, c.blue);
                EXPECT_EQ((blended[i] >> 8) & 0xFF, i);
            }
        }
        std::vector<uint32_t> last = to;
        BlendPixels(from.data(), last.data(), count, kFullWeight);
        EXPECT_EQ(last, to);
        std::vector<uint32_t> first = to;
        BlendPixels(from.data(), first.data(), count, 0);
        EXPECT_EQ(first, from);
    }
}

}  // namespace
