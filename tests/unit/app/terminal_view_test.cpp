// The terminal in the window: the grid the session area has room for, the pseudo-terminal's
// first size and its window changes while the window is resized, replies to the program, the
// title in the header, the text a screen reader reads, and the drawn pixels (grounds, reverse
// video, wide characters, cursor shapes, the selection, and rows kept between frames).

#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/accessibility.hpp"
#include "app/remote_app.hpp"
#include "app/session_view.hpp"
#include "app/terminal_input.hpp"
#include "app/terminal_paint.hpp"
#include "integration/ssh/scripted_server.hpp"
#include "known_hosts/host_key_store.hpp"
#include "session/terminal_text.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"
#include "support/temp_dir.hpp"

namespace remote::ssh {
void PrintTo(const TerminalSize& size, std::ostream* os) {
    *os << size.columns << "x" << size.rows;
}
}  // namespace remote::ssh

namespace remote {
namespace {

using orvo_ui::Point;
using orvo_ui::Rect;
using Size = ssh::TerminalSize;
using orvo_ui::tokens::terminal_palette::TerminalPalette;

bool same(QColor q, orvo_ui::Color c, int tolerance = 2) {
    return std::abs(q.red() - c.r) <= tolerance && std::abs(q.green() - c.g) <= tolerance &&
           std::abs(q.blue() - c.b) <= tolerance;
}

TEST(TerminalGrid, ColumnsAndRowsFitTheAreaInsideTheInset) {
    struct Case {
        const char* name;
        Rect area;
        Size grid;
    };
    const Case cases[] = {
        // (1280 − 64 − 32) / 8.4 = 140.9; (800 − 48 − 32) / 21 = 34.3
        {"a 1280 × 800 window beside the rail, below the header",
         Rect{64, 48, 1280, 800},
         {140, 34}},
        {"exactly 80 × 24", Rect{0, 0, 32 + 80 * 8.4, 32 + 24 * 21}, {80, 24}},
        {"a hair less loses the last column and row",
         Rect{0, 0, 32 + 80 * 8.4 - 0.01, 32 + 24 * 21 - 0.01},
         {79, 23}},
        {"an area smaller than the inset still has one cell", Rect{0, 0, 10, 10}, {1, 1}},
        {"an inverted area has one cell", Rect{100, 100, 0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminal_grid(c.area), c.grid);
    }
}

TEST(HeaderTitle, ControlCharactersGoAndLongTitlesEndWithAnEllipsis) {
    struct Case {
        const char* name;
        std::string title;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "vim notes.txt", "vim notes.txt"},
        {"controls removed",
         "a\tb\x1b[31mc\x7f\xc2\x85"
         "d",
         "ab[31mcd"},
        {"none set", "", ""},
        {"eighty characters stay whole", std::string(80, 'x'), std::string(80, 'x')},
        {"longer ones are cut after eighty", std::string(81, 'x'), std::string(80, 'x') + "…"},
        {"cut by characters, not bytes",
         std::string(40, 'x') + std::string(20, 'x') + "ééééééééééééééééééééé",
         std::string(60, 'x') + "éééééééééééééééééééé…"},
        {"broken UTF-8 shows a replacement", "a\xffz", "a\xef\xbf\xbdz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(header_title(c.title), c.shown);
    }
}

TEST(VisibleText, OneLinePerRowWithWideCharactersOnceAndTrailingBlanksDropped) {
    const auto terminal = vt::make_terminal(vt::TerminalKind::Xterm, 12, 4);
    // A wide character, a combining acute accent, a coloured blank run, an empty row.
    terminal->feed(
        "ab\xe4\xb8\xad"
        "c\r\ne\xcc\x81 \x1b[41m   \x1b[0m\r\n\r\nlast");
    EXPECT_EQ(visible_text(*terminal),
              "ab\xe4\xb8\xad"
              "c\ne\xcc\x81\n\nlast");
}

// Paints a terminal into an image and reads its pixels.
class TerminalPixels : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        text.emplace();
        image = QImage(260, 120, QImage::Format_ARGB32_Premultiplied);
    }
    void paint(const vt::Terminal& terminal,
               const std::optional<vt::SelectionRange>& selection = std::nullopt,
               std::size_t scroll = 0) {
        image.fill(Qt::white);
        QPainter painter(&image);
        orvo_ui::Canvas canvas(painter);
        TerminalViewState view;
        view.selection = selection;
        view.scroll = scroll;
        paint_terminal(canvas, *text, terminal, area, view, cache);
    }
    // The middle of a cell's ground, clear of the glyph's strokes: its top-left corner.
    QColor ground(std::size_t column, std::size_t row) const {
        return image.pixelColor(int(origin.x + column * kTerminalAdvance + 1),
                                int(origin.y + row * kTerminalLineHeight + 1));
    }
    QColor at(double x, double y) const { return image.pixelColor(int(x), int(y)); }

    const Rect area{0, 0, 260, 120};
    const Point origin{kTerminalInset, kTerminalInset};
    const TerminalPalette palette = TerminalPalette::dark();
    std::optional<orvo_ui::text_render::TextRenderer> text;
    TerminalRowCache cache;
    std::uint64_t next_owner = 1;
    QImage image;
};

TEST_F(TerminalPixels, GroundsReverseVideoAndWideCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t column;
        orvo_ui::Color expected;
    };
    const Case cases[] = {
        {"a palette background", "\x1b[41m  ", 1, palette.colors[1]},
        {"a 256-colour background", "\x1b[48;5;21m ", 0, orvo_ui::Color::hex(0x0000FF)},
        {"a 24-bit background", "\x1b[48;2;10;200;30m ", 0, orvo_ui::Color::hex(0x0AC81E)},
        {"24-bit with colons", "\x1b[48:2::200:10:30m ", 0, orvo_ui::Color::hex(0xC80A1E)},
        {"reverse video grounds with the foreground", "\x1b[7m ", 0, palette.foreground},
        {"reverse of a red text is a red ground", "\x1b[31;7m x", 1, palette.colors[1]},
        {"after the reset the default ground", "\x1b[41m \x1b[0m ", 1, palette.background},
        {"a wide character's second cell shares its ground", "\x1b[7m\xe4\xb8\xad\x1b[0m", 1,
         palette.foreground},
        {"and the cell after it is its own", "\x1b[7m\xe4\xb8\xad\x1b[0m ", 2, palette.background},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto terminal = vt::make_terminal(vt::TerminalKind::Xterm, 20, 3);
        terminal->feed("\x1b[?25l" + c.bytes);  // no cursor over the cells
        cache.draw_for(next_owner++);
        paint(*terminal);
        EXPECT_TRUE(same(ground(c.column, 0), c.expected))
            << ground(c.column, 0).name().toStdString();
    }
}

TEST_F(TerminalPixels, ScreenReverseModeSwapsTheWholeScreen) {
    const auto terminal = vt::make_terminal(vt::TerminalKind::Xterm, 20, 3);
    terminal->feed("\x1b[?25l\x1b[?5h");
    paint(*terminal);
    EXPECT_TRUE(same(ground(5, 1), palette.foreground));
    EXPECT_TRUE(same(at(2, 2), palette.foreground));  // the margin too
}

TEST_F(TerminalPixels, TextAttributesDrawTheirStrokes) {
    // A row of full blocks is solid in its colour; underline and strike draw lines in blank
    // cells, where nothing else is drawn.
    const auto terminal = vt::make_terminal(vt::TerminalKind::Xterm, 20, 3);
    terminal->feed(
        "\x1b[?25l\x1b[32m\xe2\x96\x88\x1b[0m \x1b[4;33m \x1b[0m \x1b[9;35m \x1b[0m "
        "\x1b[8m\xe2\x96\x88\x1b[0m");
    paint(*terminal);
    const double y = origin.y;
    const auto x = [&](std::size_t column) { return origin.x + column * kTerminalAdvance + 4; };
    EXPECT_TRUE(same(at(x(0), y + 10), palette.colors[2])) << "a block in green";
    EXPECT_TRUE(same(at(x(2), y + 17.5), palette.colors[3])) << "underline";
    EXPECT_TRUE(same(at(x(2), y + 10), palette.background)) << "nothing above the underline";
    EXPECT_TRUE(same(at(x(4), y + 10.5), palette.colors[5])) << "strike through the middle";
    EXPECT_TRUE(same(at(x(6), y + 10), palette.background)) << "invisible text draws nothing";
}

TEST_F(TerminalPixels, CursorShapesAndVisibility) {
    struct Case {
        const char* name;
        std::string bytes;
        bool top_covered;     // near the top of the cell
        bool bottom_covered;  // near the bottom of the block
        bool right_covered;   // the right half of the cell, halfway down
    };
    const Case cases[] = {
        {"a block by default", "", true, true, true},
        {"steady underline", "\x1b[4 q", false, true, false},
        {"blinking bar", "\x1b[5 q", true, true, false},
        {"hidden", "\x1b[?25l", false, false, false},
        {"shown again, back to a block", "\x1b[6 q\x1b[?25l\x1b[?25h\x1b[2 q", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto terminal = vt::make_terminal(vt::TerminalKind::Xterm, 20, 3);
        terminal->feed("\x1b[2;3H" + c.bytes);  // the cursor at row 1, column 2 on a blank
        cache.draw_for(next_owner++);
        paint(*terminal);
        const double left = origin.x + 2 * kTerminalAdvance;
        const double top = origin.y + 1 * kTerminalLineHeight;
        const auto covered = [&](double x, double y) {
            return !same(at(x, y), palette.background);
        };
        EXPECT_EQ(covered(left + 0.8, top + 2), c.top_covered);
        EXPECT_EQ(covered(left + 0.8, top + kCursorHeight - 1), c.bottom_covered);
        EXPECT_EQ(covered(left + 6, top + 8), c.right_covered);
    }
}

TEST_F(TerminalPixels, SelectedCellsAreTintedAcrossRows) {
    const auto terminal = vt::make_terminal(vt::TerminalKind::Xterm, 20, 3);
    terminal->feed("\x1b[?25lone\r\ntwo\r\nthree");
    // From row 0 column 10 to row 1 column 1: the end of the first row, the start of the next.
    const vt::SelectionRange selection{{0, 10}, {1, 1}};
    paint(*terminal, selection);
    const auto tinted = [&](std::size_t column, std::size_t row) {
        return !same(ground(column, row), palette.background, 6);
    };
    EXPECT_FALSE(tinted(9, 0));
    EXPECT_TRUE(tinted(10, 0));
    EXPECT_TRUE(tinted(19, 0));
    EXPECT_TRUE(tinted(0, 1));
    EXPECT_TRUE(tinted(1, 1));
    EXPECT_FALSE(tinted(2, 1));
    EXPECT_FALSE(tinted(0, 2));
}

TEST_F(TerminalPixels, LookingBackDrawsHistoryRowsTheSelectionAndAScrollBar) {
    const auto terminal = vt::make_terminal(vt::TerminalKind::Xterm, 20, 3);
    // A red cell scrolls into the history, four rows above the live screen's top.
    terminal->feed("\x1b[41mA\x1b[m\r\nold\r\n\r\n\r\n\r\n\r\nlive");
    ASSERT_EQ(terminal->scrollback_size(), 4u);
    const orvo_ui::Color red = terminal_color(vt::Color::palette(1), false);
    const auto bar = [&] {
        for (int y = 0; y < 120; ++y) {
            if (!same(at(area.right - kScrollBarInset - kScrollBarWidth / 2, y),
                      palette.background)) {
                return true;
            }
        }
        return false;
    };
    struct Case {
        std::size_t scroll;
        std::optional<vt::SelectionRange> selection;
        bool red_on_top;
        bool tinted_old;  // the "old" row (line -3) shown on screen row scroll - 3
        bool scroll_bar;
        bool cursor_shown;
    };
    const std::vector<Case> cases{
        {0, std::nullopt, false, false, false, true},
        {4, std::nullopt, true, false, true, false},
        {4, vt::SelectionRange{{-3, 0}, {-3, 5}}, true, true, true, false},
        {3, vt::SelectionRange{{-3, 0}, {-3, 5}}, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.scroll);
        paint(*terminal, c.selection, c.scroll);
        EXPECT_EQ(same(ground(0, 0), red, 6), c.red_on_top);
        if (c.scroll >= 3) {
            EXPECT_EQ(!same(ground(2, c.scroll - 3), palette.background, 6), c.tinted_old);
        }
        EXPECT_EQ(bar(), c.scroll_bar);
        // The cursor sits after "live" on screen row 2, pushed down by the rows looked back.
        const double cursor_y =
            origin.y + static_cast<double>(2 + c.scroll) * kTerminalLineHeight + 8;
        EXPECT_EQ(cursor_y < 120 &&
                      !same(at(origin.x + 4 * kTerminalAdvance + 4, cursor_y), palette.background),
                  c.cursor_shown);
    }
}

TEST_F(TerminalPixels, OnlyRowsThatChangedAreDrawnAgain) {
    const auto terminal = vt::make_terminal(vt::TerminalKind::Xterm, 20, 4);
    terminal->feed("a\r\nb\r\nc\r\nd");
    cache.draw_for(1);
    paint(*terminal);
    EXPECT_EQ(cache.drawn(), 4u);
    paint(*terminal);
    EXPECT_EQ(cache.drawn(), 0u) << "an unchanged screen copies every row";
    terminal->feed("\x1b[2;1Hx");
    paint(*terminal);
    EXPECT_EQ(cache.drawn(), 1u) << "one changed row";
    terminal->feed("\x1b[4;1H\n");  // scrolls: three rows move up, one new blank row
    paint(*terminal);
    EXPECT_EQ(cache.drawn(), 1u) << "rows that moved are copied from where they were drawn";
    // Another terminal starts its row versions anew: drawn for a new owner, nothing of the
    // last one's rows is reused.
    const auto other = vt::make_terminal(vt::TerminalKind::Xterm, 20, 4);
    other->feed("p\r\nq\r\nr\r\ns");
    cache.draw_for(2);
    paint(*other);
    EXPECT_EQ(cache.drawn(), 4u);
    cache.draw_for(1);
    paint(*terminal);
    EXPECT_EQ(cache.drawn(), 4u);
    // What is on the screen still matches a fresh drawing.
    const QImage cached = image;
    TerminalRowCache fresh;
    std::swap(cache, fresh);
    paint(*terminal);
    EXPECT_EQ(cached, image);
}

// A real app against a scripted SSH server, painted offscreen.
class TerminalSession : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        env.set("REMOTE_LIVE_SESSIONS", "1");
        env.set("REMOTE_SSH_PASSWORD", ssh::testing::kScriptedPassword);
        env.set("REMOTE_SSH_KNOWN_HOSTS", (dir.path() / "known-hosts.json").string());
        env.set("REMOTE_TERMINAL", std::nullopt);
        text.emplace();
    }

    // Starts the server with `script`, trusts it and connects an app of the given size.
    void connect(ssh::testing::ScriptedSshServer::Script script, double width = 1280,
                 double height = 800) {
        server.emplace(std::move(script));
        ConnectionProfile p;
        p.id = Uuid::random_v4();
        p.name = "build box";
        p.kind = ConnectionKind::Ssh;
        p.host = "127.0.0.1";
        p.port = server->port();
        p.user = "ops";
        p.auth = AuthMethod::Password;
        ASSERT_TRUE(
            trust_host_key(dir.path() / "known-hosts.json", p.host, p.port, server->identity())
                .ok());
        app = std::make_unique<RemoteApp>(std::vector<ConnectionProfile>{p},
                                          std::vector<DeviceEntry>{});
        app->set_reduce_motion(true);
        resize(width, height);
        app->handle(msg::Connect{p.id});
        ASSERT_TRUE(test_support::eventually(
            [&] {
                paint();
                return app->session_status() != SessionStatus::connecting();
            },
            std::chrono::seconds(20)));
        ASSERT_EQ(app->session_status(), SessionStatus::connected());
    }
    void resize(double width, double height) {
        app->layout(Rect::from_xywh(0, 0, width, height), Point{0, 0});
        image = QImage(static_cast<int>(width), static_cast<int>(height),
                       QImage::Format_ARGB32_Premultiplied);
    }
    void paint() {
        QPainter painter(&image);
        orvo_ui::Canvas canvas(painter);
        orvo_ui::Frame frame{canvas, *text, Clock::now()};
        app->paint(frame);
    }
    // Paints frames until the screen shows `needle` (at most 20 s).
    ::testing::AssertionResult wait_for_text(const std::string& needle) {
        return test_support::eventually(
            [&] {
                paint();
                const vt::Terminal* terminal = ssh_terminal(app->slot.live);
                return terminal != nullptr &&
                       visible_text(*terminal).find(needle) != std::string::npos;
            },
            std::chrono::seconds(20));
    }
    // Ends the session and waits for the server's script to finish.
    void disconnect() {
        app->handle(msg::Disconnect{});
        server.reset();
    }
    Size grid() const {
        const vt::Terminal* terminal = ssh_terminal(app->slot.live);
        return terminal == nullptr ? Size{}
                                   : Size{static_cast<std::uint16_t>(terminal->columns()),
                                          static_cast<std::uint16_t>(terminal->row_count())};
    }

    test_support::TempDir dir{"remote-terminal-view"};
    test_support::EnvOverride env;
    std::optional<orvo_ui::text_render::TextRenderer> text;
    std::unique_ptr<RemoteApp> app;
    QImage image;
    std::optional<ssh::testing::ScriptedSshServer> server;  // declared last: goes first
};

// The script of a server that keeps what the client sent and its window changes.
struct Received {
    std::mutex lock;
    std::string bytes;
    std::vector<std::pair<int, int>> window_changes;
};

ssh::testing::ScriptedSshServer::Script record_into(Received& received,
                                                    std::string greeting = "ready\r\n") {
    return [&received, greeting](::ssh_session session, ssh_channel channel) {
        // libssh hands channel requests such as window changes to the channel's callbacks only
        // when the session has server callbacks; without them they wait as messages nobody
        // reads.
        ssh_server_callbacks_struct none{};
        ssh_callbacks_init(&none);
        ssh_set_server_callbacks(session, &none);
        ssh::testing::ChannelRecorder recorder(channel);
        ssh_channel_write(channel, greeting.data(), static_cast<uint32_t>(greeting.size()));
        ssh::testing::ChannelRecorder::serve_until_gone(session, std::chrono::seconds(20));
        std::lock_guard<std::mutex> hold(received.lock);
        received.bytes = recorder.bytes;
        received.window_changes = recorder.window_changes;
    };
}

TEST_F(TerminalSession, ThePseudoTerminalStartsAtTheGridTheWindowHasRoomFor) {
    struct Case {
        const char* name;
        double width;
        double height;
    };
    const Case cases[] = {{"a large window", 1280, 800}, {"a small one", 500, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Received received;
        connect(record_into(received), c.width, c.height);
        ASSERT_TRUE(wait_for_text("ready"));
        const Size expected = terminal_grid(app->session_surface_area());
        EXPECT_GT(expected.columns, 20);
        EXPECT_EQ(server->pty_size(), std::make_pair(int(expected.columns), int(expected.rows)));
        EXPECT_EQ(grid(), expected);
        disconnect();
        std::lock_guard<std::mutex> hold(received.lock);
        EXPECT_TRUE(received.window_changes.empty()) << "the first size needed no change";
    }
}

TEST_F(TerminalSession, ADragSendsItsFirstAndLastSizeAndTheScreenFollowsEveryStep) {
    Received received;
    connect(record_into(received));
    ASSERT_TRUE(wait_for_text("ready"));
    // A corner dragged over ten frames. However long the frames take on a busy machine, the
    // server hears of at most one size per interval, and of the last one.
    Size last;
    const auto drag_start = std::chrono::steady_clock::now();
    for (int step = 1; step <= 10; ++step) {
        resize(1280 - 30 * step, 800 - 20 * step);
        paint();
        last = terminal_grid(app->session_surface_area());
        EXPECT_EQ(grid(), last) << step;
    }
    const auto drag_time = std::chrono::steady_clock::now() - drag_start;
    const auto intervals = static_cast<std::size_t>(drag_time / kWindowChangeInterval);
    ASSERT_TRUE(test_support::eventually(
        [&] {
            paint();
            return !app->wants_animation_frames();
        },
        std::chrono::seconds(5)));
    disconnect();
    std::lock_guard<std::mutex> hold(received.lock);
    ASSERT_FALSE(received.window_changes.empty());
    // The first change may arrive twice: while the shell request's reply is uncollected it is
    // sent again, and the same size twice changes nothing on the server. Sizes are counted.
    std::vector<std::pair<int, int>> sizes = received.window_changes;
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    EXPECT_LE(sizes.size(), std::min<std::size_t>(intervals + 2, 10))
        << ::testing::PrintToString(received.window_changes);
    EXPECT_EQ(received.window_changes.back(), std::make_pair(int(last.columns), int(last.rows)));
}

// The app's own input events over a connected terminal: the wheel and Shift+PageUp look back,
// typing returns to the live screen, pastes and the middle button send to the program, and a
// paste over the limit is refused with nothing sent.
TEST_F(TerminalSession, WheelAndPagesLookBackAndInputReturnsAndReachesTheProgram) {
    Received received;
    std::string greeting;
    for (int i = 1; i <= 80; ++i) {
        greeting += "row " + std::to_string(i) + "\r\n";
    }
    connect(record_into(received, greeting + "ready"));
    ASSERT_TRUE(wait_for_text("ready"));
    const Rect area = app->session_surface_area();
    const Point inside{area.left + area.width() / 2, area.top + area.height() / 2};
    const auto scroll = [&] { return ssh_slot(app->slot.live)->view.scroll; };
    const auto key = [&](std::string character, orvo_ui::Modifiers modifiers) {
        orvo_ui::KeyEvent event;
        event.character = character;
        event.text = modifiers.ctrl ? std::string() : character;
        event.modifiers = modifiers;
        app->input_event(event);
    };

    orvo_ui::WheelEvent wheel;
    wheel.position = inside;
    wheel.dy = 1.0;
    app->input_event(wheel);
    EXPECT_EQ(scroll(), kWheelRows);
    orvo_ui::KeyEvent page;
    page.key = orvo_ui::NamedKey::PageUp;
    page.modifiers.shift = true;
    app->input_event(page);
    EXPECT_EQ(scroll(), kWheelRows + grid().rows);
    // Shift alone sends nothing and stays put; a character goes out and returns to the bottom.
    orvo_ui::KeyEvent shift;
    shift.key = orvo_ui::NamedKey::Shift;
    shift.modifiers.shift = true;
    app->input_event(shift);
    EXPECT_EQ(scroll(), kWheelRows + grid().rows);
    key("x", {});
    EXPECT_EQ(scroll(), 0u);

    app->clipboard->set_text("one\ntwo");
    key("V", {.ctrl = true, .shift = true});
    app->clipboard->set_text(std::string(kMaxPasteBytes + 1, 'z'));
    key("v", {.ctrl = true, .shift = true});
    EXPECT_EQ(app->model.notice, std::string(kPasteTooLarge));
    app->clipboard->set_primary_text("mid");
    app->input_event(orvo_ui::PointerButtonEvent{inside, orvo_ui::PointerButton::Middle, true, {}});
    app->input_event(
        orvo_ui::PointerButtonEvent{inside, orvo_ui::PointerButton::Middle, false, {}});
    paint();
    disconnect();
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_EQ(received.bytes, "xone\rtwomid");
}

TEST_F(TerminalSession, RepliesToTheProgramGoThroughTheInputQueue) {
    Received received;
    // A cursor-position report after moving to row 3, column 5, then primary device attributes.
    connect(record_into(received, "ready\x1b[3;5H\x1b[6n\x1b[c"));
    ASSERT_TRUE(wait_for_text("ready"));
    paint();
    disconnect();
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_EQ(received.bytes.rfind("\x1b[3;5R", 0), 0u) << received.bytes;
    EXPECT_NE(received.bytes.find("\x1b[?"), std::string::npos) << received.bytes;
}

TEST_F(TerminalSession, TheTitleAndTheScreenReaderTextFollowTheProgram) {
    Received received;
    connect(record_into(received,
                        "\x1b]2;make \x01"
                        "all\x07"
                        "line one\r\nline two"));
    ASSERT_TRUE(wait_for_text("line two"));
    EXPECT_EQ(header_title(app->session_title()), "make all");
    const orvo_ui::a11y::AccessNode tree = app->accessibility_tree();
    const orvo_ui::a11y::AccessNode* surface = find_node(tree, "remote.session.surface");
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(surface->value.has_value());
    EXPECT_EQ(surface->value->rfind("line one\nline two\n", 0), 0u) << *surface->value;
    EXPECT_EQ(std::count(surface->value->begin(), surface->value->end(), '\n') + 1,
              static_cast<long>(grid().rows));
    disconnect();
}

TEST_F(TerminalSession, TheBasicTerminalKeepsItsFixedSizeAndSendsNoWindowChange) {
    env.set("REMOTE_TERMINAL", "basic");
    Received received;
    connect(record_into(received));
    ASSERT_TRUE(wait_for_text("ready"));
    EXPECT_EQ(server->pty_size(), std::make_pair(80, 24));
    resize(700, 500);
    paint();
    EXPECT_EQ(grid(), (Size{80, 24}));
    EXPECT_FALSE(app->wants_animation_frames());
    disconnect();
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_TRUE(received.window_changes.empty());
}

}  // namespace
}  // namespace remote
