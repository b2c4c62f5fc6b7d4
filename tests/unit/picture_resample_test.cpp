// The resample of a picture to a slot's size: a triangle as wide as the scale when shrinking, whose
// weights are made to sum to one at every scale (shrinking 644 rows to 512 included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/assets/image_file.h"

namespace {

// A picture whose red rises from left to right, green from top to bottom; blue and alpha constant.
platform::Picture Ramps(int width, int height) {
    platform::Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* q = &p.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            q[0] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1));
            q[1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1));
            q[2] = 77;
            q[3] = 200;
        }
    }
    return p;
}

TEST(PictureResample, EveryScaleKeepsConstantsAndTheOrderOfRamps) {
    struct Case {
        int inWidth, inHeight, outWidth, outHeight;
    };
    for (const Case c : {Case{512, 644, 512, 512}, Case{644, 512, 512, 512}, Case{700, 700, 512, 512},
                         Case{801, 597, 512, 512}, Case{512, 644, 128, 128}, Case{256, 128, 512, 512},
                         Case{3, 1, 512, 512}}) {
        SCOPED_TRACE(std::to_string(c.inWidth) + " x " + std::to_string(c.inHeight) + " to " +
                     std::to_string(c.outWidth) + " x " + std::to_string(c.outHeight));
        const platform::Picture out = platform::ResamplePicture(Ramps(c.inWidth, c.inHeight), c.outWidth, c.outHeight);
        ASSERT_EQ(out.width, c.outWidth);
        ASSERT_EQ(out.height, c.outHeight);
        ASSERT_EQ(out.rgba.size(), static_cast<std::size_t>(c.outWidth) * c.outHeight * 4);
        int failures = 0;
        for (int y = 0; y < out.height && failures < 5; ++y) {
            for (int x = 0; x < out.width && failures < 5; ++x) {
                const std::uint8_t* q = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
                const bool constants = q[2] == 77 && q[3] == 200;
                const bool rising = (x == 0 || q[0] >= q[-4]) && (y == 0 || q[1] >= q[1 - 4 * out.width]);
                if (!constants || !rising) {
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << int(q[0]) << " " << int(q[1]) << " "
                                  << int(q[2]) << " " << int(q[3]);
                    ++failures;
                }
            }
        }
        // The edges clamp: the corners keep the ramps' ends (within the filter's reach on a shrink).
        EXPECT_LE(out.rgba[0], 2);
        EXPECT_GE(out.rgba[out.rgba.size() - 4], 253);
    }
}

}  // namespace
