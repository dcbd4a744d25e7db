// Sharing a real Xvfb display with viewers handed over by a scripted link: what each viewer
// receives, how its input lands on the display, and how its stream ends.

#include "display_share.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "runtime/callstream/decoder.hpp"
#include "scenes/sample_data.hpp"
#include "support/eventually.hpp"
#include "support/xvfb.hpp"
#include "terminal.hpp"

// Last: Xlib defines macros (None, Bool) that clash with names in the headers above.
#include <X11/Xlib.h>

namespace remote::device_agent {
namespace {

using namespace std::chrono_literals;
using orvo_callstream::DeviceInput;
using orvo_callstream::DeviceStreamEvent;
using orvo_callstream::EndReason;
using orvo_callstream::link::ChannelClosed;
using orvo_callstream::link::Consent;
using orvo_callstream::link::DeviceChannel;
using orvo_callstream::link::DeviceLink;
using orvo_callstream::link::DeviceRecord;
using orvo_callstream::link::NoInputYet;
using orvo_callstream::link::SendResult;
using test_support::eventually;

EndpointKey key_of(int demo) {
    return EndpointId::from_secret_seed(demo_device_seed(demo)).key;
}

// What a scripted channel saw and what its controller does; shared by the channel (owned by
// the share) and the test.
struct ChannelScript {
    std::mutex mutex;
    std::condition_variable input_ready;
    std::vector<DeviceRecord> sent;
    std::deque<DeviceInput> input;
    std::optional<EndReason> ended;
    bool closed = false;
    int congested_sends = 0;  // the next this many payloads are refused as Congested

    std::vector<std::vector<std::uint8_t>> payloads() {
        std::lock_guard lock(mutex);
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& record : sent) {
            if (const auto* p = std::get_if<DeviceStreamEvent::Payload>(&record.value)) {
                out.push_back(p->bytes);
            }
        }
        return out;
    }
    std::vector<DeviceRecord> records() {
        std::lock_guard lock(mutex);
        return sent;
    }
    std::optional<EndReason> end_reason() {
        std::lock_guard lock(mutex);
        return ended;
    }
    void give(DeviceInput record) {
        std::lock_guard lock(mutex);
        input.push_back(record);
        input_ready.notify_all();
    }
    // The controller goes away.
    void hang_up() {
        std::lock_guard lock(mutex);
        closed = true;
        input_ready.notify_all();
    }
};

class ScriptedChannel : public DeviceChannel {
  public:
    ScriptedChannel(EndpointKey controller, std::shared_ptr<ChannelScript> script)
        : controller_(controller), script_(std::move(script)) {}

    const EndpointKey& controller() const override { return controller_; }
    SendResult send(DeviceRecord record) override {
        std::lock_guard lock(script_->mutex);
        if (script_->closed) {
            return SendResult::Closed;
        }
        if (std::holds_alternative<DeviceStreamEvent::Payload>(record.value) &&
            script_->congested_sends > 0) {
            --script_->congested_sends;
            return SendResult::Congested;
        }
        script_->sent.push_back(std::move(record));
        return SendResult::Queued;
    }
    std::variant<DeviceInput, ChannelClosed, NoInputYet> next_input(
        std::chrono::milliseconds timeout) override {
        std::unique_lock lock(script_->mutex);
        script_->input_ready.wait_for(lock, timeout,
                                      [&] { return script_->closed || !script_->input.empty(); });
        if (!script_->input.empty()) {
            DeviceInput record = script_->input.front();
            script_->input.pop_front();
            return record;
        }
        if (script_->closed) {
            return ChannelClosed{"closed by the controller"};
        }
        return NoInputYet{};
    }
    void end(const EndReason& reason) override {
        std::lock_guard lock(script_->mutex);
        if (!script_->closed) {
            script_->ended = reason;
            script_->sent.push_back({DeviceStreamEvent::Ended{reason}});
            script_->closed = true;
            script_->input_ready.notify_all();
        }
    }
    void abandon() override { script_->hang_up(); }
    bool closed() const override {
        std::lock_guard lock(script_->mutex);
        return script_->closed;
    }

  private:
    EndpointKey controller_;
    std::shared_ptr<ChannelScript> script_;
};

class ScriptedLink : public DeviceLink {
  public:
    // A controller arrives, after the link asked `consent` about it as the real link does.
    std::shared_ptr<ChannelScript> arrive(const EndpointKey& controller,
                                          const orvo_callstream::link::ConsentCheck& consent) {
        auto script = std::make_shared<ChannelScript>();
        if (consent(controller) == Consent::Allow) {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::make_unique<ScriptedChannel>(controller, script));
        }
        return script;
    }
    // A channel for a controller nobody asked about (it skipped the consent check).
    std::shared_ptr<ChannelScript> arrive_unchecked(const EndpointKey& controller) {
        auto script = std::make_shared<ChannelScript>();
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::make_unique<ScriptedChannel>(controller, script));
        return script;
    }

    std::unique_ptr<DeviceChannel> accept(std::chrono::milliseconds timeout) override {
        {
            std::lock_guard lock(mutex_);
            if (!waiting_.empty()) {
                auto channel = std::move(waiting_.front());
                waiting_.pop_front();
                return channel;
            }
        }
        std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(5)));
        return nullptr;
    }
    std::size_t registered_relays() const override { return 1; }

  private:
    std::mutex mutex_;
    std::deque<std::unique_ptr<DeviceChannel>> waiting_;
};

template <class T>
T take(std::variant<T, std::string> result) {
    if (auto* problem = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *problem;
        std::abort();
    }
    return std::move(std::get<T>(result));
}

class DisplayShareTest : public ::testing::Test {
  public:  // the cases' steps reach the fixture through a reference
    static constexpr std::uint32_t kWidth = 320;
    static constexpr std::uint32_t kHeight = 240;

    void SetUp() override {
        ASSERT_TRUE(display_.ready()) << display_.log();
        const auto [status, out] = display_.run("xsetroot -solid '#c03060'");
        ASSERT_EQ(status, 0) << out;
        capture_.emplace(take(ScreenCapture::open(display_.name())));
        input_.emplace(take(InputInjection::open(display_.name())));
    }

    void start(ConsentPolicy policy) {
        desk_.emplace(std::move(policy));
        consent_ = consent_check(*desk_, 2s);
        loop_ = std::thread([this] {
            result_ = share_display(link_, *capture_, *input_, *desk_, {30, 2000}, stop_,
                                    [this](const std::string& line) {
                                        std::lock_guard lock(log_mutex_);
                                        log_.push_back(line);
                                    });
        });
    }

    void TearDown() override {
        stop_ = true;
        if (loop_.joinable()) {
            loop_.join();
        }
    }

    std::shared_ptr<ChannelScript> arrive(int demo) { return link_.arrive(key_of(demo), consent_); }

    bool key_down(int keycode) {
        Display* observer = XOpenDisplay(display_.name().c_str());
        char keys[32] = {};
        XQueryKeymap(observer, keys);
        XCloseDisplay(observer);
        return (keys[keycode / 8] >> (keycode % 8) & 1) != 0;
    }

    test_support::XvfbDisplay display_{kWidth, kHeight};
    std::optional<ScreenCapture> capture_;
    std::optional<InputInjection> input_;
    std::optional<ConsentDesk> desk_;
    orvo_callstream::link::ConsentCheck consent_;
    ScriptedLink link_;
    std::atomic<bool> stop_ = false;
    std::optional<std::string> result_;
    std::mutex log_mutex_;
    std::vector<std::string> log_;
    std::thread loop_;
};

TEST_F(DisplayShareTest, AViewerSeesTheDisplayAndDrivesIt) {
    start({{key_of(1)}, false});
    const auto viewer = arrive(1);
    ASSERT_TRUE(eventually([&] { return viewer->payloads().size() >= 3; }, 15s));

    // The surface size comes first, then pictures from a key frame on.
    const auto records = viewer->records();
    const auto* ready = std::get_if<DeviceStreamEvent::SurfaceReady>(&records.front().value);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->width, kWidth);
    EXPECT_EQ(ready->height, kHeight);
    const auto payloads = viewer->payloads();
    EXPECT_TRUE(orvo_callstream::decoder::contains_idr(payloads.front()));
    orvo_callstream::decoder::H264Decoder decoder;
    std::optional<orvo_callstream::decoder::Picture> picture;
    for (const auto& payload : payloads) {
        if (auto decoded = decoder.decode(payload)) {
            picture = decoded;
        }
    }
    ASSERT_TRUE(picture.has_value());
    const auto* centre = picture->rgba->data() + ((kHeight / 2) * kWidth + kWidth / 2) * 4;
    EXPECT_NEAR(centre[0], 0xc0, 6);
    EXPECT_NEAR(centre[1], 0x30, 6);
    EXPECT_NEAR(centre[2], 0x60, 6);

    viewer->give({DeviceInput::PointerMotion{200.0, 100.0}});
    EXPECT_TRUE(eventually(
        [&] {
            return display_.run("xdotool getmouselocation --shell").second.find("X=200\nY=100\n") !=
                   std::string::npos;
        },
        15s));
    viewer->give({DeviceInput::Key{true, 30, 0}});
    EXPECT_TRUE(eventually([&] { return key_down(38); }, 15s));

    // The controller leaves mid-press: the key comes up again.
    viewer->hang_up();
    EXPECT_TRUE(eventually([&] { return !key_down(38); }, 15s));
}

TEST_F(DisplayShareTest, StreamsEndWithTheirReason) {
    struct Case {
        const char* name;
        ConsentPolicy policy;
        // What happens once the viewer receives pictures (or, when refused, at once).
        std::function<void(DisplayShareTest&)> then;
        bool pictures;
        EndReason reason;
    };
    const Case cases[] = {
        {"consent withdrawn at the terminal",
         {{key_of(1)}, false},
         [](DisplayShareTest& t) { t.desk_->answer("revoke"); },
         true,
         {EndReason::TargetRevoked{}}},
        {"the device stops",
         {{key_of(1)}, false},
         [](DisplayShareTest& t) { t.stop_ = true; },
         true,
         {EndReason::TargetDisconnected{}}},
        {"no consent was ever given", {{}, false}, nullptr, false, {EndReason::TargetRevoked{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stop_ = false;
        start(c.policy);
        // A controller the consent check refused never reaches the share through the real
        // link; handed over anyway, it is still turned away.
        const auto viewer = c.pictures ? arrive(1) : link_.arrive_unchecked(key_of(1));
        if (c.pictures) {
            ASSERT_TRUE(eventually([&] { return !viewer->payloads().empty(); }, 15s));
            c.then(*this);
        }
        ASSERT_TRUE(eventually([&] { return viewer->end_reason().has_value(); }, 15s));
        EXPECT_EQ(*viewer->end_reason(), c.reason);
        const std::size_t seen = viewer->payloads().size();
        EXPECT_EQ(seen > 0, c.pictures);
        stop_ = true;
        loop_.join();
        EXPECT_EQ(viewer->payloads().size(), seen) << "pictures after the end";
        EXPECT_EQ(result_, std::nullopt);
    }
}

TEST_F(DisplayShareTest, ViewersThatFallBehindOrJoinLateStartAtAKeyFrame) {
    start({{key_of(1), key_of(2)}, false});
    const auto first = arrive(1);
    ASSERT_TRUE(eventually([&] { return first->payloads().size() >= 2; }, 15s));
    {
        std::lock_guard lock(first->mutex);
        first->congested_sends = 2;
    }
    const std::size_t before = first->payloads().size();
    const auto second = arrive(2);
    ASSERT_TRUE(eventually(
        [&] { return first->payloads().size() > before + 1 && !second->payloads().empty(); }, 15s));
    EXPECT_TRUE(orvo_callstream::decoder::contains_idr(first->payloads()[before]))
        << "the first picture after congestion";
    EXPECT_TRUE(orvo_callstream::decoder::contains_idr(second->payloads().front()))
        << "the late viewer's first picture";
}

// Once everybody has left, the next viewer is served from scratch: surface size first, then a
// key frame that decodes on its own.
TEST_F(DisplayShareTest, AViewerAfterEveryoneLeftStartsAfresh) {
    start({{key_of(1), key_of(2)}, false});
    const auto first = arrive(1);
    ASSERT_TRUE(eventually([&] { return !first->payloads().empty(); }, 15s));
    first->hang_up();
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard lock(log_mutex_);
            return !log_.empty() && log_.back().find(" left") != std::string::npos;
        },
        15s));
    const auto second = arrive(2);
    ASSERT_TRUE(eventually([&] { return !second->payloads().empty(); }, 15s));
    const auto records = second->records();
    EXPECT_TRUE(std::holds_alternative<DeviceStreamEvent::SurfaceReady>(records.front().value));
    orvo_callstream::decoder::H264Decoder decoder;
    EXPECT_TRUE(decoder.decode(second->payloads().front()).has_value());
}

// The terminal asks about a controller that is not on the list and lets it in on "y"; a
// terminal whose input ends refuses.
TEST(ConsentAtTheTerminal, QuestionsAreAskedAndAnswered) {
    struct Case {
        const char* name;
        const char* typed;  // null: the input ends
        Consent expected;
    };
    const Case cases[] = {
        {"yes", "y\n", Consent::Allow},
        {"no", "n\n", Consent::Refuse},
        {"input ends", nullptr, Consent::Refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsentDesk desk({{}, true});
        int to_terminal[2];
        ASSERT_EQ(::pipe(to_terminal), 0);
        std::FILE* shown = std::tmpfile();
        std::atomic<bool> stop = false;
        std::thread terminal([&] { run_terminal(desk, to_terminal[0], shown, stop); });
        std::optional<Consent> verdict;
        std::thread handshake([&] { verdict = consent_check(desk, 20s)(key_of(3)); });
        ASSERT_TRUE(eventually([&] { return desk.current_question().has_value(); }, 15s));
        if (c.typed) {
            ASSERT_EQ(::write(to_terminal[1], c.typed, std::strlen(c.typed)),
                      static_cast<ssize_t>(std::strlen(c.typed)));
        } else {
            ::close(to_terminal[1]);
            to_terminal[1] = -1;
        }
        handshake.join();
        stop = true;
        terminal.join();
        EXPECT_EQ(verdict, c.expected);
        std::rewind(shown);
        char text[512] = {};
        const std::size_t n = std::fread(text, 1, sizeof text - 1, shown);
        EXPECT_NE(std::string(text, n).find(consent_question(key_of(3))), std::string::npos)
            << text;
        std::fclose(shown);
        ::close(to_terminal[0]);
        if (to_terminal[1] >= 0) {
            ::close(to_terminal[1]);
        }
    }
}

TEST(ConsentAtTheTerminal, AnUnansweredQuestionIsRefusedInTime) {
    ConsentDesk desk({{}, true});
    EXPECT_EQ(consent_check(desk, 50ms)(key_of(2)), Consent::Refuse);
    EXPECT_EQ(desk.current_question(), std::nullopt);
}

}  // namespace
}  // namespace remote::device_agent
