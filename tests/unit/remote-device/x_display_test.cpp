// The device agent against a real X server: capture of the root window's colour with and
// without shared memory, H.264 encoding that our own decoder reads back, and XTest input that
// the server really applies.

#include <gtest/gtest.h>

#include <cstdlib>

#include "input_injection.hpp"
#include "runtime/callstream/decoder.hpp"
#include "screen_capture.hpp"
#include "screen_encoder.hpp"
#include "support/xvfb.hpp"

// Last: Xlib defines macros (None, Bool) that clash with names in the headers above.
#include <X11/Xlib.h>

namespace remote::device_agent {
namespace {

// H.264 at 4:2:0 with a limited-range matrix brings a flat colour back within a few steps.
constexpr int kTolerance = 6;

void expect_near_colour(Rgb seen, Rgb expected) {
    EXPECT_NEAR(seen.r, expected.r, kTolerance);
    EXPECT_NEAR(seen.g, expected.g, kTolerance);
    EXPECT_NEAR(seen.b, expected.b, kTolerance);
}

template <class T>
T take(std::variant<T, std::string> result) {
    if (auto* problem = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *problem;
        std::abort();
    }
    return std::move(std::get<T>(result));
}

class XDisplayTest : public ::testing::Test {
  protected:
    // An odd width, so that the encoder has to leave a column out.
    static constexpr std::uint32_t kWidth = 321;
    static constexpr std::uint32_t kHeight = 240;

    void SetUp() override {
        ASSERT_TRUE(display_.ready()) << display_.log();
        paint_root("#3366cc");
    }

    void paint_root(const std::string& colour) {
        const auto [status, out] = display_.run("xsetroot -solid '" + colour + "'");
        ASSERT_EQ(status, 0) << "xsetroot: " << out;
    }

    test_support::XvfbDisplay display_{kWidth, kHeight};
};

TEST_F(XDisplayTest, CaptureSeesTheRootColourWithAndWithoutSharedMemory) {
    struct Case {
        const char* name;
        bool try_shared_memory;
    };
    for (const Case c : {Case{"shared memory", true}, Case{"GetImage", false}}) {
        SCOPED_TRACE(c.name);
        auto capture = take(ScreenCapture::open(display_.name(), c.try_shared_memory));
        // Xvfb on this machine offers MIT-SHM, so asking for it must get it.
        EXPECT_EQ(capture.shared_memory(), c.try_shared_memory);
        const CapturedFrame frame = take(capture.grab());
        EXPECT_EQ(frame.size, (Size{kWidth, kHeight}));
        EXPECT_EQ(frame.pixel(0, 0), (Rgb{0x33, 0x66, 0xcc}));
        EXPECT_EQ(frame.pixel(kWidth - 1, kHeight - 1), (Rgb{0x33, 0x66, 0xcc}));
        // A second grab sees what changed in between.
        paint_root("#ff8000");
        EXPECT_EQ(take(capture.grab()).pixel(kWidth / 2, kHeight / 2), (Rgb{0xff, 0x80, 0x00}));
        paint_root("#3366cc");
    }
}

TEST_F(XDisplayTest, OpeningAMissingDisplayIsAnError) {
    const auto capture = ScreenCapture::open(":4093");
    ASSERT_TRUE(std::holds_alternative<std::string>(capture));
    EXPECT_EQ(std::get<std::string>(capture), "cannot open the X display :4093");
    const auto input = InputInjection::open(":4093");
    ASSERT_TRUE(std::holds_alternative<std::string>(input));
    EXPECT_EQ(std::get<std::string>(input), "cannot open the X display :4093");
}

TEST_F(XDisplayTest, EncodedScreenDecodesToTheRootColour) {
    auto capture = take(ScreenCapture::open(display_.name()));
    const Size size = encoded_size(capture.screen_size());
    EXPECT_EQ(size, (Size{320, 240}));
    auto encoder = take(ScreenEncoder::open({size, 30, 2000}));
    orvo_callstream::decoder::H264Decoder decoder;
    ASSERT_TRUE(decoder.usable());

    struct Step {
        const char* name;
        const char* colour;
        Rgb rgb;
        bool key_frame;
    };
    const Step steps[] = {
        {"first picture", "#3366cc", {0x33, 0x66, 0xcc}, true},
        {"colour change as a P picture", "#20c040", {0x20, 0xc0, 0x40}, false},
        {"key frame on request", "#e0e0e0", {0xe0, 0xe0, 0xe0}, true},
        {"dark after the key frame", "#101010", {0x10, 0x10, 0x10}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        paint_root(step.colour);
        const auto payload = take(encoder.encode(take(capture.grab()), step.key_frame));
        ASSERT_FALSE(payload.empty());
        EXPECT_EQ(orvo_callstream::decoder::contains_idr(payload), step.key_frame);
        const auto picture = decoder.decode(payload);
        ASSERT_TRUE(picture.has_value());
        ASSERT_EQ(picture->width, size.width);
        ASSERT_EQ(picture->height, size.height);
        const auto* centre = picture->rgba->data() +
                             (std::size_t{size.height / 2} * size.width + size.width / 2) * 4;
        expect_near_colour(Rgb{centre[0], centre[1], centre[2]}, step.rgb);
    }
}

TEST_F(XDisplayTest, EncoderRefusesSizesH264CannotCarry) {
    for (const Size size : {Size{0, 0}, Size{321, 240}, Size{320, 1}, Size{16384, 16}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        EXPECT_TRUE(std::holds_alternative<std::string>(ScreenEncoder::open({size, 30, 2000})));
    }
    auto encoder = take(ScreenEncoder::open({{640, 480}, 30, 2000}));
    auto capture = take(ScreenCapture::open(display_.name()));
    // The screen is smaller than the encoder's surface: refused, not read past its end.
    const auto result = encoder.encode(take(capture.grab()), true);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result),
              "the captured picture is smaller than the encoded surface");
}

TEST_F(XDisplayTest, InjectedInputReachesTheServer) {
    auto input = take(InputInjection::open(display_.name()));
    EXPECT_EQ(input.display_size(), (Size{kWidth, kHeight}));
    EXPECT_TRUE(input.evdev_keymap());
    InputTranslator translator({320, 240}, input.display_size(), input.key_codes());

    using orvo_callstream::DeviceInput;
    input.inject(*translator.translate({DeviceInput::PointerMotion{123.7, 45.2}}));
    const auto [status, location] = display_.run("xdotool getmouselocation --shell");
    ASSERT_EQ(status, 0) << location;
    // The surface leaves out the odd last column, so surface pixels are a little narrower.
    EXPECT_NE(location.find("X=124\n"), std::string::npos) << location;
    EXPECT_NE(location.find("Y=45\n"), std::string::npos) << location;

    // While A is held, the server's key map shows X key code 38 down; after the stream's
    // releases, nothing is down.
    Display* observer = XOpenDisplay(display_.name().c_str());
    ASSERT_NE(observer, nullptr);
    auto key_down = [&](int keycode) {
        char keys[32] = {};
        XQueryKeymap(observer, keys);
        return (keys[keycode / 8] >> (keycode % 8) & 1) != 0;
    };
    input.inject(*translator.translate({DeviceInput::Key{true, 30, 0}}));
    EXPECT_TRUE(key_down(38));
    for (const auto& release : translator.release_all()) {
        input.inject(release);
    }
    EXPECT_FALSE(key_down(38));
    XCloseDisplay(observer);
}

}  // namespace
}  // namespace remote::device_agent
