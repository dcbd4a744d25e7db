#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

#include "integration/rfb/recording_relay.hpp"
#include "integration/rfb/x11vnc_server.hpp"
#include "integration/rfb/xvnc_server.hpp"
#include "rfb/vnc_worker.hpp"
#include "support/eventually.hpp"
#include "support/workers_gone.hpp"

namespace remote::rfb {
namespace {

using namespace std::chrono_literals;
using test_support::eventually;
using testing::VncTestServer;
using testing::X11vncServer;
using testing::XvncServer;

std::optional<SessionStatus> wait_status(StatusCell& cell, bool (*pred)(const SessionStatus&),
                                         std::chrono::milliseconds timeout = 15s) {
    std::optional<SessionStatus> s;
    eventually(
        [&] {
            s = cell.get();
            return s && pred(*s);
        },
        timeout);
    return s;
}

bool connected(const SessionStatus& s) {
    return s.is<SessionStatus::Connected>();
}
bool over(const SessionStatus& s) {
    return !s.is_active();
}

// Where our framebuffer differs from the server's screen (RGB, and alpha must be 255 everywhere
// the server drew): the number of pixels, and the first one for the failure message.
struct MirrorDiff {
    std::size_t pixels = SIZE_MAX;
    std::string first;
};

// A square around the pointer that the comparison leaves out: a server may draw the cursor
// into the pixels it sends to a client that does not draw cursors itself, and a screen dump
// leaves it out.
struct PointerArea {
    std::size_t x = SIZE_MAX;
    std::size_t y = SIZE_MAX;
    bool covers(std::size_t px, std::size_t py) const {
        return x != SIZE_MAX && px + 32 >= x && px <= x + 32 && py + 32 >= y && py <= y + 32;
    }
};

MirrorDiff compare(const RfbFramebuffer& fb, const std::vector<std::uint8_t>& rgb,
                   PointerArea pointer) {
    MirrorDiff diff{0, ""};
    const auto bytes = fb.bytes();
    for (std::size_t i = 0; i * 3 < rgb.size(); ++i) {
        if (pointer.covers(i % fb.width(), i / fb.width())) {
            continue;
        }
        if (bytes[i * 4] != rgb[i * 3] || bytes[i * 4 + 1] != rgb[i * 3 + 1] ||
            bytes[i * 4 + 2] != rgb[i * 3 + 2] || bytes[i * 4 + 3] != 255) {
            if (diff.pixels++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "first at (%zu, %zu): ours %02x%02x%02x/%02x, screen %02x%02x%02x",
                              i % fb.width(), i / fb.width(), bytes[i * 4], bytes[i * 4 + 1],
                              bytes[i * 4 + 2], bytes[i * 4 + 3], rgb[i * 3], rgb[i * 3 + 1],
                              rgb[i * 3 + 2]);
                diff.first = text;
            }
        }
    }
    return diff;
}

// Waits until our framebuffer equals an xwd dump of the screen; returns the last difference.
MirrorDiff wait_for_mirror(const VncTestServer& server, FramebufferCell& cell,
                           PointerArea pointer = {}) {
    MirrorDiff diff;
    eventually(
        [&] {
            int w = 0, h = 0;
            const auto rgb = server.screen_rgb(w, h);
            const auto snap = cell.get();
            if (snap && snap->width() == w && snap->height() == h && !rgb.empty()) {
                diff = compare(*snap, rgb, pointer);
                return diff.pixels == 0;
            }
            return false;
        },
        20s, 200ms);
    return diff;
}

// A 16 x 16 X bitmap with an asymmetric pattern, so tiling it over the root window gives
// content where every misplaced row or column shows.
void write_bitmap(const std::string& path) {
    std::ofstream out(path);
    out << "#define p_width 16\n#define p_height 16\nstatic unsigned char p_bits[] = {\n";
    for (int i = 0; i < 32; ++i) {
        out << "0x" << std::hex << ((i * 37 + 11) & 0xFF) << (i == 31 ? "" : ",");
    }
    out << "};\n";
}

// Stops a helper program when the test leaves, however it leaves.
struct StopOnExit {
    pid_t pid;
    ~StopOnExit() { testing::stop_process(pid); }
};

// One real server program and what differs between them.
struct VncServerCase {
    const char* name;
    std::unique_ptr<VncTestServer> (*start)(const std::string& security,
                                            const std::string& password, int width, int height);
    // The reason the server gives for a wrong VNC password.
    const char* wrong_password_reason;
    // Whether the server sends a scrolling window's moved pixels as CopyRect.
    bool copies_scrolling;
};

// Test names and failure messages show the server by name, not the case's bytes.
void PrintTo(const VncServerCase& server, std::ostream* out) {
    *out << server.name;
}

template <typename Server>
std::unique_ptr<VncTestServer> start_server(const std::string& security,
                                            const std::string& password, int width, int height) {
    return std::make_unique<Server>(security, password, width, height);
}

class VncServerTest : public ::testing::TestWithParam<VncServerCase> {
  protected:
    std::unique_ptr<VncTestServer> start(const std::string& security, const std::string& password,
                                         int width, int height) const {
        return GetParam().start(security, password, width, height);
    }
};

TEST_P(VncServerTest, NoneSecurityMirrorsTheScreenPixelForPixel) {
    const auto started = start("None", "", 320, 240);
    const VncTestServer& server = *started;
    ASSERT_TRUE(server.ready());
    auto handle = start_vnc_worker(VncLaunch{"127.0.0.1", server.port(), std::nullopt});
    ASSERT_TRUE(handle.ok());
    auto& h = handle.value();
    auto status = wait_status(*h.status, connected);
    ASSERT_TRUE(status && status->is<SessionStatus::Connected>()) << (status ? status->text() : "");
    auto snap = h.framebuffer->get();
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->width(), 320);
    EXPECT_EQ(snap->height(), 240);

    const struct {
        const char* what;
        std::string command;
    } steps[] = {
        {"solid colour", "xsetroot -solid '#336699'"},
        {"tiled bitmap", "xsetroot -bitmap " + server.dir() + "/p.xbm -fg '#ff8000' -bg '#0040c0'"},
        {"another solid colour", "xsetroot -solid '#c0ffee'"},
    };
    write_bitmap(server.dir() + "/p.xbm");
    for (const auto& step : steps) {
        const auto [rc, out] = server.run_x(step.command);
        ASSERT_EQ(rc, 0) << step.command << ": " << out;
        const MirrorDiff diff = wait_for_mirror(server, *h.framebuffer);
        EXPECT_EQ(diff.pixels, 0u) << step.what << ", " << diff.first;
    }
    EXPECT_TRUE(h.status->get()->is<SessionStatus::Connected>());
}

TEST_P(VncServerTest, ScrollingTerminalIsMirroredThroughCopiesAndRawPixels) {
    const auto started = start("None", "", 320, 240);
    const VncTestServer& server = *started;
    ASSERT_TRUE(server.ready());
    testing::RecordingRelay relay(server.port());
    ASSERT_NE(relay.port(), 0);
    auto handle = start_vnc_worker(VncLaunch{"127.0.0.1", relay.port(), std::nullopt});
    ASSERT_TRUE(handle.ok());
    auto& h = handle.value();
    ASSERT_TRUE(wait_status(*h.status, connected)->is<SessionStatus::Connected>());
    ASSERT_EQ(server.run_x("xsetroot -solid '#203040'").first, 0);
    const MirrorDiff before = wait_for_mirror(server, *h.framebuffer);
    ASSERT_EQ(before.pixels, 0u) << "before scrolling, " << before.first;

    // Without jump scrolling xterm moves its text up one line at a time with window copies,
    // which a VNC server may send as CopyRect, while each new line arrives as pixels. Each
    // Return typed through the session prints a few lines, as when someone works in a terminal
    // on the remote desktop. The terminal stays open and still when done, so the mirror can be
    // compared at the end.
    const std::string done = server.dir() + "/typed";
    const pid_t xterm = testing::spawn_process(
        {"sh", "-c",
         "DISPLAY=" + server.display() +
             " exec xterm +j -T remote-scroll-test -geometry 52x17+0+0 -bg black -fg white -e "
             "sh -c 'i=0; while read l; do i=$((i+1)); seq $i $((i+2)); echo $i > " +
             done + ".n; done'"},
        server.dir() + "/xterm.log");
    ASSERT_GT(xterm, 0);
    const StopOnExit stop_xterm{xterm};
    ASSERT_TRUE(eventually(
        [&] {
            return server.run_x("xdotool search --onlyvisible --name remote-scroll-test").first ==
                   0;
        },
        20s, 50ms))
        << testing::read_file(server.dir() + "/xterm.log");
    // Keys go to the window under the pointer: there is no window manager to give focus.
    ASSERT_EQ(send_vnc_input(h.input, VncPointer{0, 100, 100}), std::nullopt);
    std::string where;
    eventually(
        [&] {
            where = server.run_x("xdotool getmouselocation").second;
            return where.find("x:100 y:100") != std::string::npos;
        },
        5s, 25ms);
    ASSERT_NE(where.find("x:100 y:100"), std::string::npos) << where;
    // One Return at a time, each after the lines of the one before, so that the session sees
    // a long run of updates rather than one.
    const std::string count = done + ".n";
    for (int n = 1; n <= 20; ++n) {
        ASSERT_EQ(send_vnc_input(h.input, VncKey{true, 0xFF0D}), std::nullopt);
        ASSERT_EQ(send_vnc_input(h.input, VncKey{false, 0xFF0D}), std::nullopt);
        const std::string want = std::to_string(n) + "\n";
        eventually([&] { return testing::read_file(count) == want; }, 4s);
        ASSERT_EQ(testing::read_file(count), want)
            << testing::read_file(server.dir() + "/xterm.log");
    }
    // Away from the terminal again, so that no cursor drawn by the server covers its text.
    ASSERT_EQ(send_vnc_input(h.input, VncPointer{0, 319, 239}), std::nullopt);
    const MirrorDiff after = wait_for_mirror(server, *h.framebuffer, PointerArea{319, 239});
    EXPECT_EQ(after.pixels, 0u) << "after scrolling, " << after.first;
    EXPECT_TRUE(h.status->get()->is<SessionStatus::Connected>()) << h.status->get()->text();

    const auto counts = testing::count_encodings(relay.from_server());
    EXPECT_FALSE(counts.unreadable.has_value()) << counts.unreadable.value_or("");
    const auto rects = [&](std::int32_t encoding) {
        const auto it = counts.rectangles.find(encoding);
        return it == counts.rectangles.end() ? 0 : it->second;
    };
    const std::string mix =
        std::to_string(counts.updates) + " updates: " + std::to_string(rects(0)) + " Raw, " +
        std::to_string(rects(1)) + " CopyRect, " + std::to_string(rects(2)) + " RRE";
    EXPECT_GE(counts.updates, 20) << mix;
    EXPECT_GT(rects(0), 0) << mix;
    if (GetParam().copies_scrolling) {
        EXPECT_GT(rects(1), 0) << mix;
    }
}

TEST_P(VncServerTest, TypingAndClickingReachTheXServer) {
    const auto started = start("None", "", 320, 240);
    const VncTestServer& server = *started;
    ASSERT_TRUE(server.ready());
    const std::string events = server.dir() + "/events.log";
    const pid_t xev = testing::spawn_process(
        {"sh", "-c",
         "DISPLAY=" + server.display() + " exec xev -root -event keyboard -event button"},
        events);
    ASSERT_GT(xev, 0);
    auto handle = start_vnc_worker(VncLaunch{"127.0.0.1", server.port(), std::nullopt});
    ASSERT_TRUE(handle.ok());
    auto& h = handle.value();
    ASSERT_TRUE(wait_status(*h.status, connected)->is<SessionStatus::Connected>());
    std::this_thread::sleep_for(500ms);  // let xev select its events

    ASSERT_EQ(send_vnc_input(h.input, VncPointer{0, 123, 45}), std::nullopt);
    std::string where;
    eventually(
        [&] {
            where = server.run_x("xdotool getmouselocation").second;
            return where.find("x:123 y:45") != std::string::npos;
        },
        5s, 50ms);
    EXPECT_NE(where.find("x:123 y:45"), std::string::npos) << where;

    const std::vector<VncInput> orders = {
        VncPointer{1, 123, 45}, VncPointer{0, 123, 45},  // primary click
        VncPointer{4, 123, 45}, VncPointer{0, 123, 45},  // secondary click
        VncKey{true, 0x61},     VncKey{false, 0x61},     // a
        VncKey{true, 0x5A},     VncKey{false, 0x5A},     // Z
        VncKey{true, 0xFF0D},   VncKey{false, 0xFF0D},   // Return
    };
    for (const auto& o : orders) {
        ASSERT_EQ(send_vnc_input(h.input, o), std::nullopt);
    }
    const std::vector<std::string> expected = {"ButtonPress event", "button 1",
                                               "button 3",          "keysym 0x61, a",
                                               "keysym 0x5a, Z",    "keysym 0xff0d, Return"};
    std::string log;
    eventually(
        [&] {
            log = testing::read_file(events);
            bool all = true;
            for (const auto& e : expected) {
                all = all && log.find(e) != std::string::npos;
            }
            return all;
        },
        5s, 50ms);
    testing::stop_process(xev);
    for (const auto& e : expected) {
        EXPECT_NE(log.find(e), std::string::npos) << e << " missing from:\n" << log;
    }
}

TEST_P(VncServerTest, VncAuthWithTheRightPasswordConnects) {
    const auto started = start("VncAuth", "s3cret-pw", 200, 100);
    const VncTestServer& server = *started;
    ASSERT_TRUE(server.ready());
    // Only the first eight bytes count: "s3cret-p" + anything authenticates.
    auto handle = start_vnc_worker(VncLaunch{"127.0.0.1", server.port(), std::string("s3cret-pw")});
    ASSERT_TRUE(handle.ok());
    auto status = wait_status(*handle.value().status, connected);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->is<SessionStatus::Connected>()) << status->text();
    EXPECT_EQ(handle.value().framebuffer->get()->width(), 200);
}

TEST_P(VncServerTest, VncAuthWithAWrongPasswordFailsWithTheServersReason) {
    // A fresh server: TigerVNC blacklists a client after repeated failures.
    const auto started = start("VncAuth", "s3cret-pw", 200, 100);
    const VncTestServer& server = *started;
    ASSERT_TRUE(server.ready());
    auto handle = start_vnc_worker(VncLaunch{"127.0.0.1", server.port(), std::string("wrong")});
    ASSERT_TRUE(handle.ok());
    auto status = wait_status(*handle.value().status, over);
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->is<SessionStatus::Failed>());
    // The server's own reason string, not our fallback for an unreadable one.
    EXPECT_EQ(status->text(), GetParam().wrong_password_reason);
}

// The older protocol versions against a real server: 3.3, where the server picks the security
// type, and 3.7, where the client picks but no SecurityResult follows None. Neither sends a
// reason with a failed SecurityResult; the server just closes.
TEST(X11vncOlderProtocols, SecurityAndAuthentication) {
    const struct {
        const char* version;
        const char* security;
        std::optional<std::string> password;
        const char* failure;  // empty: connects
    } cases[] = {
        {"3.3", "None", std::nullopt, ""},
        {"3.3", "VncAuth", "s3cret-pw", ""},
        {"3.3", "VncAuth", "wrong", "authentication failed"},
        {"3.7", "None", std::nullopt, ""},
        {"3.7", "VncAuth", "s3cret-pw", ""},
        {"3.7", "VncAuth", "wrong", "authentication failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.security + " " + c.password.value_or(""));
        X11vncServer server(c.security, "s3cret-pw", 200, 100, c.version);
        ASSERT_TRUE(server.ready());
        auto handle = start_vnc_worker(VncLaunch{"127.0.0.1", server.port(), c.password});
        ASSERT_TRUE(handle.ok());
        auto& h = handle.value();
        const auto status = wait_status(*h.status, [](const SessionStatus& s) {
            return s.is<SessionStatus::Connected>() || !s.is_active();
        });
        ASSERT_TRUE(status);
        if (*c.failure == '\0') {
            EXPECT_TRUE(status->is<SessionStatus::Connected>()) << status->text();
            const auto snap = h.framebuffer->get();
            ASSERT_TRUE(snap);
            EXPECT_EQ(snap->width(), 200);
        } else {
            EXPECT_TRUE(status->is<SessionStatus::Failed>());
            EXPECT_EQ(status->text(), c.failure);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, VncServerTest,
    ::testing::Values(
        // TigerVNC's Xvnc from Debian 12's tigervnc-standalone-server.
        VncServerCase{"Xvnc", &start_server<XvncServer>, "Authentication failure", true},
        // x11vnc (LibVNCServer) sharing an Xvfb display.
        VncServerCase{"x11vnc", &start_server<X11vncServer>, "password check failed!", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace remote::rfb
