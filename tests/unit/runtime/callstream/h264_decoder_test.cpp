// The H.264 decoder against a real encoder: pictures come back as the RGBA they were encoded
// from, broken payloads give nothing and leave the decoder working.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "runtime/callstream/decoder.hpp"
#include "support/h264_encoder.hpp"

namespace orvo_callstream::decoder {
namespace {

using test_support::gradient_rgba;
using test_support::H264Encoder;
using test_support::solid_rgba;

// How far what came back may lie from what was encoded, per channel: at any pixel, and on
// average over the picture. The round trip through 4:2:0 BT.601 limited range and an encode at
// constant quality 18 stays within these (measured: at most 6 at a pixel on gradients, 1.75 on
// average for blue); a wrong matrix, range, channel order or row stride is far beyond them.
constexpr int kTolerance = 8;
constexpr double kMeanTolerance = 2.0;

int max_difference(const std::vector<std::uint8_t>& expected, const Picture& picture) {
    if (picture.rgba->size() != expected.size()) {
        return 256;
    }
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        worst = std::max(worst, std::abs(int(expected[i]) - int((*picture.rgba)[i])));
    }
    return worst;
}

double mean_difference(const std::vector<std::uint8_t>& expected, const Picture& picture) {
    if (picture.rgba->size() != expected.size() || expected.empty()) {
        return 256;
    }
    double sum = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        sum += std::abs(int(expected[i]) - int((*picture.rgba)[i]));
    }
    return sum / static_cast<double>(expected.size());
}

struct PictureCase {
    const char* name;
    int width;
    int height;
    std::vector<std::uint8_t> (*make)(int, int);
};

std::vector<std::uint8_t> red(int w, int h) {
    return solid_rgba(w, h, 220, 30, 40);
}
std::vector<std::uint8_t> green(int w, int h) {
    return solid_rgba(w, h, 20, 200, 60);
}
std::vector<std::uint8_t> blue(int w, int h) {
    return solid_rgba(w, h, 30, 40, 210);
}
std::vector<std::uint8_t> grey(int w, int h) {
    return solid_rgba(w, h, 128, 128, 128);
}

TEST(H264DecoderTest, PicturesComeBackAsTheRgbaTheyWereEncodedFrom) {
    const std::vector<PictureCase> cases = {
        {"red_640x360", 640, 360, red},
        {"green_640x360", 640, 360, green},
        {"blue_640x360", 640, 360, blue},
        {"grey_640x360", 640, 360, grey},
        {"gradient_640x360", 640, 360, gradient_rgba},
        {"red_1920x1080", 1920, 1080, red},
        {"gradient_1920x1080", 1920, 1080, gradient_rgba},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        H264Encoder encoder(c.width, c.height);
        H264Decoder decoder;
        ASSERT_TRUE(decoder.usable());
        const auto rgba = c.make(c.width, c.height);
        const auto picture = decoder.decode(encoder.encode(rgba));
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(picture->height, static_cast<std::uint32_t>(c.height));
        EXPECT_LE(max_difference(rgba, *picture), kTolerance);
        EXPECT_LE(mean_difference(rgba, *picture), kMeanTolerance);
    }
}

TEST(H264DecoderTest, PredictedPicturesFollowTheirReferences) {
    const int w = 640;
    const int h = 360;
    H264Encoder encoder(w, h);
    H264Decoder decoder;
    const auto first = encoder.encode(red(w, h));
    const auto second = encoder.encode(gradient_rgba(w, h));
    const auto third = encoder.encode(blue(w, h));
    EXPECT_TRUE(contains_idr(first));
    EXPECT_FALSE(contains_idr(second));
    EXPECT_FALSE(contains_idr(third));

    // A reference decoded without its RGBA still serves the pictures that follow it.
    EXPECT_TRUE(decoder.decode_reference_only(first));
    const auto picture = decoder.decode(second);
    ASSERT_TRUE(picture.has_value());
    EXPECT_LE(max_difference(gradient_rgba(w, h), *picture), kTolerance);
    const auto last = decoder.decode(third);
    ASSERT_TRUE(last.has_value());
    EXPECT_LE(max_difference(blue(w, h), *last), kTolerance);
}

TEST(H264DecoderTest, BrokenPayloadsGiveNoPictureAndTheDecoderGoesOn) {
    const int w = 640;
    const int h = 360;
    H264Encoder encoder(w, h);
    const auto key = encoder.encode(green(w, h));
    const auto predicted = encoder.encode(grey(w, h));
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(4096);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    std::vector<std::uint8_t> noisy_start_code = noise;
    noisy_start_code[0] = 0;
    noisy_start_code[1] = 0;
    noisy_start_code[2] = 1;
    noisy_start_code[3] = 0x65;  // an IDR slice header followed by noise

    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"noise", noise},
        {"idr_slice_of_noise", noisy_start_code},
        {"truncated_key_frame", std::vector<std::uint8_t>(key.begin(), key.begin() + 40)},
        {"predicted_without_its_reference", predicted},
        {"start_codes_only", {0, 0, 1, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        H264Decoder decoder;
        EXPECT_FALSE(decoder.decode(c.payload).has_value());
        // The same decoder still decodes the stream from its key frame on.
        const auto picture = decoder.decode(key);
        ASSERT_TRUE(picture.has_value());
        EXPECT_LE(max_difference(green(w, h), *picture), kTolerance);
    }
}

TEST(H264DecoderTest, IdrSlicesAreFoundBehindAnyStartCode) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool idr;
    };
    const std::vector<Case> cases = {
        {"four_byte_start_code", {0, 0, 0, 1, 0x65, 0x88}, true},
        {"three_byte_start_code", {0, 0, 1, 0x25}, true},
        {"after_parameter_sets", {0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65}, true},
        {"non_idr_slice", {0, 0, 0, 1, 0x41, 0x9a}, false},
        {"type_byte_cut_off", {0, 0, 1}, false},
        {"no_start_code", {0x65, 0x65, 0x65}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contains_idr(c.payload), c.idr);
    }
}

}  // namespace
}  // namespace orvo_callstream::decoder
