// The terminal in the real application's window, against a real sshd, driven with xdotool as a
// user would: vim on a file, forty times `j`, and the screen a screen reader reads (through
// remote-ctl) equals what libvterm makes of the very bytes vim wrote; then the window is made
// smaller and `stty size` on the server reports the grid the new window has room for.

#include <gtest/gtest.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/remote_app.hpp"
#include "app/terminal_paint.hpp"
#include "doc/profile_store.hpp"
#include "integration/app/app_window.hpp"
#include "known_hosts/host_key_store.hpp"
#include "platform/text.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/process.hpp"
#include "support/read_file.hpp"
#include "support/sshd_server.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace remote {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvo_ui::Rect;
using test_support::eventually;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

// The value remote-ctl prints for a node, unescaped: \xNN, \uNNNN, \" and \\.
std::string unescape(std::string_view shown) {
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\' || i + 1 >= shown.size()) {
            out.push_back(shown[i]);
            continue;
        }
        const char kind = shown[++i];
        if (kind == 'x' && i + 2 < shown.size()) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(shown.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else if (kind == 'u' && i + 4 < shown.size()) {
            orvo_ui::utf8::append(out, static_cast<char32_t>(std::stoul(
                                           std::string(shown.substr(i + 1, 4)), nullptr, 16)));
            i += 4;
        } else {
            out.push_back(kind);
        }
    }
    return out;
}

// The terminal node's value in a `remote-ctl tree` listing; none when there is no such node.
std::optional<std::string> terminal_value(const std::string& tree) {
    const std::size_t node = tree.find("remote.session.surface");
    if (node == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t line_end = tree.find('\n', node);
    const std::string line = tree.substr(node, line_end - node);
    const std::string key = "value=\"";
    const std::size_t start = line.find(key);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    std::size_t end = start + key.size();
    while (end < line.size() && !(line[end] == '"' && line[end - 1] != '\\')) {
        ++end;
    }
    return unescape(std::string_view(line).substr(start + key.size(), end - start - key.size()));
}

// What libvterm shows after `bytes` on a rows × columns screen, as the terminal node reads its
// own screen: one line per row, a wide character once, trailing blanks dropped.
std::string libvterm_text(const std::string& bytes, int rows, int columns) {
    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    std::string out;
    for (int r = 0; r < rows; ++r) {
        std::string line;
        std::size_t kept = 0;
        for (int c = 0; c < columns;) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            if (cell.chars[0] == 0) {
                line.push_back(' ');
            } else {
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                    orvo_ui::utf8::append(line, cell.chars[i]);
                }
                if (cell.chars[0] != ' ') {
                    kept = line.size();
                }
            }
            c += cell.width > 0 ? cell.width : 1;
        }
        line.resize(kept);
        out += (r > 0 ? "\n" : "") + line;
    }
    vterm_free(vt);
    return out;
}

class TerminalWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sshd.ready());
        ASSERT_TRUE(x.ready());
        for (const fs::path& d : {data, state, runtime, state / "orvo" / "remote"}) {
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
        // The key is trusted beforehand: this test is about the terminal.
        const std::string fingerprint = test_support::fingerprint_of(sshd.host_key() + ".pub");
        ASSERT_TRUE(trust_host_key(state / "orvo" / "remote" / "known-hosts.json", profile.host,
                                   profile.port, HostKeyIdentity{"ssh-ed25519", fingerprint})
                        .ok());
    }
    void TearDown() override {
        if (pid > 0) {
            test_support::stop_process(pid);
        }
    }

    void seed_document() {
        auto opened = orvo_ui::persist::open(
            {data / "orvo" / "remote" / "document", scratch.path() / "seed-actor", false, {}});
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        auto document = std::move(opened).value();
        write_profile(document->document(), profile);
        ASSERT_TRUE(document->commit().ok());
    }

    void launch() {
        window = testing::launch_window(x, {REMOTE_BINARY},
                                        {{"XDG_DATA_HOME", data.string()},
                                         {"XDG_STATE_HOME", state.string()},
                                         {"XDG_RUNTIME_DIR", runtime.string()},
                                         {"REMOTE_LIVE_SESSIONS", "1"},
                                         {"REMOTE_SSH_KEY", sshd.client_key()},
                                         {"REMOTE_SSH_KEY_PASSPHRASE", std::nullopt},
                                         {"REMOTE_SSH_KNOWN_HOSTS", std::nullopt},
                                         {"REMOTE_TERMINAL", std::nullopt},
                                         {"ORVO_REMOTE_SAMPLE", std::nullopt}},
                                        log().string(), pid);
        ASSERT_FALSE(window.empty());
    }

    fs::path log() const { return scratch.path() / "app.log"; }
    void xdo(const std::string& args) {
        const auto [rc, out] = x.run("xdotool " + args);
        EXPECT_EQ(rc, 0) << "xdotool " << args << ": " << out;
    }
    void key(const std::string& name) { xdo("key --clearmodifiers " + name); }
    void type(const std::string& text) { xdo("type --delay 20 '" + text + "'"); }

    // The terminal node's value as remote-ctl reads it from the running application.
    std::optional<std::string> screen() const {
        const std::string command = "env XDG_RUNTIME_DIR='" + runtime.string() + "' '" +
                                    std::string(REMOTE_CTL_BINARY) + "' tree 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string tree;
        char buffer[4096];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            tree += buffer;
        }
        if (pipe != nullptr) {
            ::pclose(pipe);
        }
        return terminal_value(tree);
    }
    // Waits until the screen holds `needle` and then stays the same for a second.
    ::testing::AssertionResult settles_with(const std::string& needle, std::string& seen) {
        std::string previous;
        int still = 0;
        return eventually(
            [&] {
                seen = screen().value_or("");
                still = seen == previous && seen.find(needle) != std::string::npos ? still + 1 : 0;
                previous = seen;
                return still >= 4;
            },
            30s, 250ms);
    }

    // The grid the application's terminal has in a window of this size: the same layout code.
    ssh::TerminalSize grid_for(double width, double height) const {
        RemoteApp mirror({profile}, {});
        mirror.layout(Rect::from_xywh(0, 0, width, height), orvo_ui::Point{0, 0});
        return terminal_grid(mirror.session_surface_area());
    }

    test_support::SshdServer sshd;
    test_support::XvfbDisplay x{1400, 900};
    test_support::TempDir scratch{"remote-terminal-it"};
    fs::path data = scratch.path() / "data";
    fs::path state = scratch.path() / "state";
    fs::path runtime = scratch.path() / "runtime";
    ConnectionProfile profile;
    pid_t pid = -1;
    std::string window;
};

TEST_F(TerminalWindowTest, VimScreenEqualsLibvtermAndResizingReachesTheServer) {
    // A file with short lines, long lines that wrap, and blank ones.
    const fs::path notes = scratch.path() / "notes.txt";
    {
        std::ofstream out(notes);
        for (int i = 1; i <= 300; ++i) {
            out << "line " << i << ": the quick brown fox";
            if (i % 7 == 0) {
                out << std::string(180, '=') << " wrapped";
            }
            out << (i % 11 == 0 ? "\n\n" : "\n");
        }
    }
    const fs::path recording = scratch.path() / "vim.typescript";
    seed_document();
    launch();
    ASSERT_FALSE(HasFatalFailure());

    // Enter asks to connect to the selected machine, Enter again confirms.
    key("Return");
    key("Return");
    std::string seen;
    ASSERT_TRUE(eventually([&] { return screen().has_value(); }, 30s, 250ms))
        << test_support::read_file(log().string());
    const ssh::TerminalSize grid = grid_for(kWindowWidth, kWindowHeight);

    // `script` keeps every byte vim writes, flushed as it goes.
    type("cd " + scratch.path().string() +
         " && script -qfc \"vim -u NONE -i NONE -N -n notes.txt\" " +
         recording.filename().string());
    key("Return");
    ASSERT_TRUE(settles_with("line 1: the quick", seen)) << seen;
    for (int i = 0; i < 40; ++i) {
        key("j");
    }
    // The cursor is on the file's 41st line: "line 38" (a blank line follows every eleventh).
    ASSERT_TRUE(settles_with("line 38:", seen)) << seen;

    std::string bytes = test_support::read_file(recording.string());
    // The typescript's first line is script's own header.
    ASSERT_NE(bytes.find('\n'), std::string::npos) << "no recording";
    bytes.erase(0, bytes.find('\n') + 1);
    EXPECT_EQ(seen, libvterm_text(bytes, grid.rows, grid.columns));

    // A smaller window: vim redraws for it, and after quitting the shell reports the new size.
    xdo("windowsize " + window + " 900 560");
    const ssh::TerminalSize smaller = grid_for(900, 560);
    ASSERT_NE(smaller.columns, grid.columns);
    std::this_thread::sleep_for(500ms);
    type(":q!");
    key("Return");
    type("stty size");
    key("Return");
    const std::string expected =
        std::to_string(smaller.rows) + " " + std::to_string(smaller.columns);
    EXPECT_TRUE(settles_with("\n" + expected + "\n", seen)) << "expected " << expected << " in\n"
                                                            << seen;
}

// The row and column at which `needle` starts on the screen text, one line per row.
std::optional<std::pair<std::size_t, std::size_t>> find_on_screen(const std::string& screen,
                                                                  const std::string& needle) {
    std::size_t row = 0;
    std::size_t line_start = 0;
    while (line_start <= screen.size()) {
        const std::size_t end = std::min(screen.find('\n', line_start), screen.size());
        const std::string line = screen.substr(line_start, end - line_start);
        // The command line echoes the text too; the output is the line that is only the text.
        if (line == needle) {
            return std::pair{row, std::size_t{0}};
        }
        line_start = end + 1;
        ++row;
    }
    return std::nullopt;
}

TEST_F(TerminalWindowTest, CopiedSelectionReachesTheDesktopAndAPasteArrivesByteForByte) {
    seed_document();
    launch();
    ASSERT_FALSE(HasFatalFailure());
    key("Return");
    key("Return");
    std::string seen;
    ASSERT_TRUE(eventually([&] { return screen().has_value(); }, 30s, 250ms))
        << test_support::read_file(log().string());

    // A word on a row of its own, double-clicked, then copied with Ctrl+Shift+C.
    type("echo select-me_42");
    key("Return");
    ASSERT_TRUE(settles_with("\nselect-me_42\n", seen)) << seen;
    const auto at = find_on_screen(seen, "select-me_42");
    ASSERT_TRUE(at) << seen;
    RemoteApp mirror({profile}, {});
    mirror.layout(Rect::from_xywh(0, 0, kWindowWidth, kWindowHeight), orvo_ui::Point{0, 0});
    const Rect area = mirror.session_surface_area();
    const int px = static_cast<int>(area.left + kTerminalInset + 3.5 * kTerminalAdvance);
    const int py = static_cast<int>(area.top + kTerminalInset +
                                    (static_cast<double>(at->first) + 0.5) * kTerminalLineHeight);
    xdo("mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py));
    xdo("click --repeat 2 --delay 80 1");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(eventually(
        [&] { return x.run("xclip -o -selection primary").second == "select-me_42"; }, 5s, 100ms))
        << x.run("xclip -o -selection primary").second;
    key("ctrl+shift+c");
    EXPECT_TRUE(eventually(
        [&] { return x.run("xclip -o -selection clipboard").second == "select-me_42"; }, 5s, 100ms))
        << x.run("xclip -o -selection clipboard").second;

    // Text with line breaks, a tab and non-ASCII letters, pasted into `cat > file`.
    const std::string text = "first line\n\tindented \xc3\xa9t\xc3\xa9\nlast line\n";
    const fs::path source = scratch.path() / "clip.txt";
    {
        std::ofstream out(source, std::ios::binary);
        out << text;
    }
    const auto [rc, out] = x.run("sh -c \"xclip -selection clipboard -i '" + source.string() +
                                 "' </dev/null >/dev/null 2>&1 &\"");
    ASSERT_EQ(rc, 0) << out;
    ASSERT_TRUE(eventually([&] { return x.run("xclip -o -selection clipboard").second == text; },
                           5s, 100ms));
    const fs::path pasted = scratch.path() / "pasted.txt";
    type("cat > " + pasted.string());
    key("Return");
    std::this_thread::sleep_for(500ms);
    key("ctrl+shift+v");
    std::this_thread::sleep_for(500ms);
    key("ctrl+d");
    EXPECT_TRUE(eventually(
        [&] { return fs::exists(pasted) && test_support::read_file(pasted.string()) == text; }, 10s,
        200ms))
        << (fs::exists(pasted) ? test_support::read_file(pasted.string()) : "no file");
}

}  // namespace
}  // namespace remote
