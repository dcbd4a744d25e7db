// The real application in a real X window, driven with xdotool as a user would, against a real
// sshd: a key seen for the first time is trusted from the status card's "Trust key" through the
// dialog, the new session runs a command typed into the terminal, and a changed key is
// forgotten from "Forget key".
//
// Where to click comes from the same application code painting the same state offscreen in this
// process (a mirror), and what the window shows is compared with that mirror's rendering.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "actions/resources.hpp"
#include "app/remote_app.hpp"
#include "app/session_view.hpp"
#include "doc/profile_store.hpp"
#include "integration/app/app_window.hpp"
#include "integration/rfb/xvnc_server.hpp"
#include "known_hosts/host_key_store.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/process.hpp"
#include "support/qt_app.hpp"
#include "support/read_file.hpp"
#include "support/sshd_server.hpp"
#include "support/temp_dir.hpp"
#include "support/workers_gone.hpp"
#include "support/xvfb.hpp"

namespace remote {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvo_ui::Point;
using orvo_ui::Rect;
using test_support::eventually;
using test_support::SshdServer;

constexpr int kScreenWidth = 1400;
constexpr int kScreenHeight = 900;
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

// A picture of the window's area of the screen.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Shot from_image(const QImage& image) {
    Shot s;
    s.width = image.width();
    s.height = image.height();
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const QRgb p = image.pixel(x, y);
            s.rgb.push_back(static_cast<std::uint8_t>(qRed(p)));
            s.rgb.push_back(static_cast<std::uint8_t>(qGreen(p)));
            s.rgb.push_back(static_cast<std::uint8_t>(qBlue(p)));
        }
    }
    return s;
}

// The share of pixels inside `r` that differ clearly between two pictures.
double difference(const Shot& a, const Shot& b, Rect r) {
    int differing = 0;
    int total = 0;
    for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y) {
        for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) {
            if (x < 0 || y < 0 || x >= a.width || y >= a.height || x >= b.width || y >= b.height)
                continue;
            const auto pa = a.at(x, y);
            const auto pb = b.at(x, y);
            ++total;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(pa[c] - pb[c]) > 48) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return total == 0 ? 1.0 : static_cast<double>(differing) / total;
}

// The rows (y) where two pictures differ inside `r`; empty when they are the same there.
std::pair<int, int> changed_rows(const Shot& a, const Shot& b, Rect r) {
    int first = -1;
    int last = -1;
    for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y) {
        for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) {
            if (a.at(x, y) != b.at(x, y)) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

Point centre(Rect r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class TrustWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        text.emplace();
        ASSERT_TRUE(sshd.ready());
        ASSERT_TRUE(x.ready());
        for (const fs::path& d : {data, state, runtime, mirror_trust().parent_path()}) {
            fs::create_directories(d);
            fs::permissions(d, fs::perms::owner_all);
        }
        profile.id = Uuid::random_v4();
        profile.name = "Lab sshd";
        profile.kind = ConnectionKind::Ssh;
        profile.host = "127.0.0.1";
        profile.port = sshd.port();
        profile.user = test_support::current_user();
        profile.auth = AuthMethod::PublicKey;
        // The mirror's sessions use the same key but their own trust file.
        env.set("REMOTE_LIVE_SESSIONS", "1");
        env.set("REMOTE_SSH_KEY", sshd.client_key());
        env.set("REMOTE_SSH_KEY_PASSPHRASE", std::nullopt);
        env.set("REMOTE_SSH_KNOWN_HOSTS", mirror_trust().string());
    }
    void TearDown() override {
        mirror.reset();
        if (pid > 0)
            test_support::stop_process(pid);
    }

    fs::path app_trust() const { return state / "orvo" / "remote" / "known-hosts.json"; }
    fs::path mirror_trust() const { return scratch.path() / "mirror" / "known-hosts.json"; }

    // The shared document the application opens, holding the one profile.
    void seed_document() {
        auto opened = orvo_ui::persist::open(
            {data / "orvo" / "remote" / "document", scratch.path() / "seed-actor", false, {}});
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        auto document = std::move(opened).value();
        write_profile(document->document(), profile);
        ASSERT_TRUE(document->commit().ok());
    }

    // Starts the real program in a window at the top-left corner of the display.
    void launch() {
        window = testing::launch_window(x, REMOTE_BINARY,
                                        {{"XDG_DATA_HOME", data.string()},
                                         {"XDG_STATE_HOME", state.string()},
                                         {"XDG_RUNTIME_DIR", runtime.string()},
                                         {"REMOTE_SSH_KNOWN_HOSTS", std::nullopt},
                                         {"ORVO_REMOTE_SAMPLE", std::nullopt}},
                                        (scratch.path() / "app.log").string(), pid);
        ASSERT_FALSE(window.empty());
    }

    void xdo(const std::string& args) {
        const auto [rc, out] = x.run("xdotool " + args);
        EXPECT_EQ(rc, 0) << "xdotool " << args << ": " << out;
    }
    void click(Point at) {
        xdo("mousemove --sync " + std::to_string(static_cast<int>(at.x)) + " " +
            std::to_string(static_cast<int>(at.y)));
        xdo("click 1");
    }
    void key(const std::string& name) { xdo("key --clearmodifiers " + name); }

    // The whole screen, from an xwd dump of the root window: 32 or, once a client has changed
    // the pixmap formats in use, packed 24 bits per pixel.
    Shot screen() {
        const std::string file = (x.dir() / "screen.xwd").string();
        const auto [rc, out] = x.run("xwd -root -silent -out " + file);
        Shot s;
        if (rc != 0) {
            ADD_FAILURE() << "xwd failed: " << out;
            return s;
        }
        const std::string d = test_support::read_file(file);
        const auto u32 = [&](std::size_t i) {
            const auto* b = reinterpret_cast<const unsigned char*>(d.data()) + i * 4;
            return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                   (std::uint32_t{b[2]} << 8) | b[3];
        };
        if (d.size() < 100) {
            ADD_FAILURE() << "xwd output too short";
            return s;
        }
        const std::uint32_t header = u32(0), format = u32(2), line = u32(12);
        const std::uint32_t byte_order = u32(7), ncolors = u32(19);
        s.width = static_cast<int>(u32(4));
        s.height = static_cast<int>(u32(5));
        const std::size_t stride = u32(11) / 8;
        const std::size_t pixels = header + std::size_t{ncolors} * 12;
        if (format != 2 || (stride != 3 && stride != 4) || u32(14) != 0xFF0000 ||
            u32(15) != 0xFF00 || u32(16) != 0xFF ||
            d.size() < pixels + std::size_t{line} * std::size_t(s.height)) {
            ADD_FAILURE() << "unexpected xwd image layout";
            s.width = s.height = 0;
            return s;
        }
        s.rgb.reserve(std::size_t(s.width) * std::size_t(s.height) * 3);
        for (int y = 0; y < s.height; ++y) {
            for (int xx = 0; xx < s.width; ++xx) {
                const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + pixels +
                                std::size_t(y) * line + std::size_t(xx) * stride;
                // Least significant byte first (byte order 0): blue, green, red.
                const bool lsb = byte_order == 0;
                const std::size_t end = stride - 1;
                s.rgb.push_back(lsb ? p[2] : p[end - 2]);
                s.rgb.push_back(lsb ? p[1] : p[end - 1]);
                s.rgb.push_back(lsb ? p[0] : p[end]);
            }
        }
        return s;
    }

    // The window's part of the screen.
    Shot window_shot() {
        const Shot whole = screen();
        Shot s;
        if (whole.rgb.empty())
            return s;
        s.width = std::min(kWindowWidth, whole.width);
        s.height = std::min(kWindowHeight, whole.height);
        for (int y = 0; y < s.height; ++y)
            for (int xx = 0; xx < s.width; ++xx)
                for (int c : whole.at(xx, y))
                    s.rgb.push_back(static_cast<std::uint8_t>(c));
        return s;
    }

    // Waits until the window shows, inside `r`, what `expected` shows there.
    ::testing::AssertionResult window_shows(const Shot& expected, Rect r,
                                            std::chrono::seconds limit = 30s) {
        return eventually(
            [&] {
                last = window_shot();
                return difference(last, expected, r) < 0.02;
            },
            limit, 200ms);
    }

    // The mirror: the same application code, same profile and server, painted offscreen.
    void mirror_connect() {
        mirror = std::make_unique<RemoteApp>(std::vector<ConnectionProfile>{profile},
                                             std::vector<DeviceEntry>{});
        mirror->layout(Rect::from_xywh(0, 0, kWindowWidth, kWindowHeight), Point{0, 0});
        mirror->handle(msg::Connect{profile.id});
        eventually(
            [&] {
                if (mirror->session_status() != SessionStatus::connecting()) {
                    return true;
                }
                mirror->poll_live_session();
                return false;
            },
            20s);
    }
    Shot mirror_paint() {
        QImage image(kWindowWidth, kWindowHeight, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        orvo_ui::Canvas canvas(painter);
        orvo_ui::Frame frame{canvas, *text, Clock::now()};
        mirror->paint(frame);
        painter.end();
        return from_image(image);
    }
    template <class Message>
    std::optional<Rect> mirror_region() const {
        for (const auto& r : mirror->chrome.hit_regions)
            if (std::holds_alternative<Message>(r.message))
                return r.rect;
        return std::nullopt;
    }

    std::vector<KnownHostEntry> app_pins() const {
        const auto hosts = load_known_hosts(app_trust());
        EXPECT_TRUE(hosts.ok()) << (hosts.ok() ? "" : hosts.error());
        return hosts.ok() ? hosts.value().entries : std::vector<KnownHostEntry>{};
    }

    SshdServer sshd;
    // A bare display with no window manager, so the window is placed where it asks.
    test_support::XvfbDisplay x{kScreenWidth, kScreenHeight};
    test_support::TempDir scratch{"remote-window-it"};
    fs::path data = scratch.path() / "data";
    fs::path state = scratch.path() / "state";
    fs::path runtime = scratch.path() / "runtime";
    test_support::EnvOverride env;
    std::optional<orvo_ui::text_render::TextRenderer> text;
    ConnectionProfile profile;
    std::unique_ptr<RemoteApp> mirror;
    pid_t pid = -1;
    std::string window;
    Shot last;
};

TEST_F(TrustWindowTest, TrustANewKeyThenTypeThenForgetAChangedKey) {
    const std::string fingerprint = test_support::fingerprint_of(sshd.host_key() + ".pub");
    ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u);
    seed_document();
    launch();
    ASSERT_FALSE(HasFatalFailure());

    // Enter asks to connect to the selected machine, Enter again confirms; the key is unknown.
    key("Return");
    key("Return");
    mirror_connect();
    ASSERT_TRUE(mirror->session_status()->is<SessionStatus::Failed>())
        << mirror->session_status()->text();
    Shot card = mirror_paint();
    const auto trust_button = mirror_region<msg::RequestTrustSshHostKey>();
    ASSERT_TRUE(trust_button) << "the status card offers no Trust key";
    ASSERT_TRUE(window_shows(card, *trust_button))
        << "the window shows no Trust key where the status card has it";

    // Clicking it opens the dialog with the server's real algorithm and fingerprint.
    click(centre(*trust_button));
    mirror->model.confirmation = PendingConfirmation{PendingConfirmation::TrustSshHostKey{
        profile_snapshot(profile), profile.id, HostKeyIdentity{"ssh-ed25519", fingerprint}}};
    const Shot dialog = mirror_paint();
    const Rect card_rect = dialog_rect(Rect::from_xywh(0, 0, kWindowWidth, kWindowHeight));
    ASSERT_TRUE(window_shows(dialog, card_rect)) << "the dialog does not show " << fingerprint;
    // A dialog naming another fingerprint looks clearly different from what the window shows.
    mirror->model.confirmation = PendingConfirmation{PendingConfirmation::TrustSshHostKey{
        profile_snapshot(profile), profile.id,
        HostKeyIdentity{"ssh-ed25519", "SHA256:" + std::string(43, 'A')}}};
    const Shot other = mirror_paint();
    EXPECT_GT(difference(last, other, card_rect), difference(last, dialog, card_rect) + 0.005);
    const auto confirm_button = mirror_region<msg::Confirm>();
    ASSERT_TRUE(confirm_button);

    // Confirm pins exactly that key, and the new session connects.
    click(centre(*confirm_button));
    eventually([&] { return fs::exists(app_trust()); }, 20s, 100ms);
    const auto pinned = app_pins();
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(pinned[0].host, "127.0.0.1");
    EXPECT_EQ(pinned[0].port, sshd.port());
    EXPECT_EQ(pinned[0].identity, (HostKeyIdentity{"ssh-ed25519", fingerprint}));

    // The terminal fills with the shell's prompt; once it is still, typing a command and Enter
    // changes the picture on the command's row and on the row of its output below.
    const Rect terminal{64, kSessionHeaderHeight + 1, kWindowWidth, kWindowHeight};
    Shot before = window_shot();
    for (int still = 0, tries = 0; still < 3 && tries < 100; ++tries) {
        std::this_thread::sleep_for(300ms);
        const Shot now = window_shot();
        const bool same = changed_rows(now, before, terminal).first < 0;
        const bool drawn =
            changed_rows(now, from_image([] {
                             QImage blank(kWindowWidth, kWindowHeight, QImage::Format_RGB32);
                             blank.fill(QColor(0x0B, 0x0D, 0x11));
                             return blank;
                         }()),
                         terminal)
                .first >= 0;
        still = same && drawn ? still + 1 : 0;
        before = now;
    }
    xdo("type --delay 40 'echo drawn'");
    key("Return");
    std::pair<int, int> rows{-1, -1};
    eventually(
        [&] {
            rows = changed_rows(window_shot(), before, terminal);
            return rows.first >= 0 && rows.second - rows.first >= 2 * 21;
        },
        20s, 300ms);
    ASSERT_GE(rows.first, 0) << "typing changed nothing in the terminal";
    // The command's row, its output's row and the next prompt's row.
    EXPECT_GE(rows.second - rows.first, 2 * 21) << "the command's output line did not appear";

    // A key that no longer matches the pin: the next attempt offers "Forget key".
    KnownHosts changed;
    changed.entries.push_back(
        {"127.0.0.1", sshd.port(), {"ssh-ed25519", "SHA256:" + std::string(43, 'B')}});
    ASSERT_TRUE(save_known_hosts(app_trust(), changed).ok());
    ASSERT_TRUE(save_known_hosts(mirror_trust(), changed).ok());
    key("ctrl+w");  // back to the list
    key("Return");
    key("Return");
    mirror->handle(msg::Disconnect{});
    mirror_connect();
    ASSERT_TRUE(mirror->session_status()->is<SessionStatus::Failed>());
    card = mirror_paint();
    const auto forget_button = mirror_region<msg::RequestForgetSshHostKey>();
    ASSERT_TRUE(forget_button) << "the status card offers no Forget key";
    ASSERT_TRUE(window_shows(card, *forget_button));
    click(centre(*forget_button));
    mirror->handle(msg::RequestForgetSshHostKey{profile.id});
    ASSERT_TRUE(mirror->model.confirmation);
    ASSERT_TRUE(window_shows(mirror_paint(), card_rect)) << "no forget dialog";
    click(centre(*mirror_region<msg::Confirm>()));
    eventually([&] { return app_pins().empty(); }, 20s, 100ms);
    EXPECT_TRUE(app_pins().empty()) << "forgetting left the pin";
}

}  // namespace
}  // namespace remote
