// The connection list: what it shows (search, order, summary, target texts), its geometry
// (metrics, compact rows, scrolling), and how it answers the pointer and the keyboard.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <optional>

#include "app/list_layout.hpp"
#include "app/list_model.hpp"
#include "app/remote_app.hpp"
#include "support/env_override.hpp"
#include "support/qt_app.hpp"
#include "unit/app/key_events.hpp"

namespace remote {
namespace {

using orvo_ui::KeyEvent;
using orvo_ui::NamedKey;
using orvo_ui::Point;
using orvo_ui::Rect;
using testing::character;
using testing::named;
using testing::then;

ConnectionProfile profile(std::string name, ConnectionKind kind = ConnectionKind::Ssh,
                          bool favorite = false) {
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = std::move(name);
    p.kind = kind;
    p.host = "example.org";
    p.port = default_port(kind);
    p.auth = kind == ConnectionKind::Orvo ? AuthMethod::DeviceIdentity : AuthMethod::Password;
    p.favorite = favorite;
    return p;
}

std::vector<std::string> names(const std::vector<const ConnectionProfile*>& list) {
    std::vector<std::string> out;
    for (const auto* p : list) {
        out.push_back(p->name);
    }
    return out;
}

// A real app painted offscreen into a window-sized picture.
class ListApp : public ::testing::Test {
  public:
    void SetUp() override {
        test_support::ensure_qt_app();
        env.set("REMOTE_LIVE_SESSIONS", std::nullopt);
        text.emplace();
    }

    void make(std::vector<ConnectionProfile> profiles, double width = 1280, double height = 800) {
        app = std::make_unique<RemoteApp>(std::move(profiles), std::vector<DeviceEntry>{}, now);
        resize(width, height);
    }
    void resize(double width, double height) {
        app->layout(Rect::from_xywh(0, 0, width, height), Point{0, 0});
        image = QImage(static_cast<int>(width), static_cast<int>(height),
                       QImage::Format_ARGB32_Premultiplied);
    }
    void paint(std::chrono::milliseconds later = std::chrono::milliseconds(16)) {
        now += later;
        QPainter painter(&image);
        orvo_ui::Canvas canvas(painter);
        orvo_ui::Frame frame{canvas, *text, now};
        app->paint(frame);
    }
    void send(const orvo_ui::InputEvent& event) { app->input_event(event); }
    void click(Point at) {
        send(orvo_ui::PointerMoved{at});
        send(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, true, {}});
        send(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, false, {}});
    }
    // The region whose message satisfies `is`, from the last frame.
    template <class Message>
    std::optional<Rect> region_of(const Uuid* id = nullptr) const {
        for (const auto& r : app->chrome.hit_regions) {
            if (const auto* m = std::get_if<Message>(&r.message)) {
                if constexpr (requires { m->id; }) {
                    if (id && m->id != *id)
                        continue;
                }
                return r.rect;
            }
        }
        return std::nullopt;
    }
    std::size_t rows_drawn() const {
        return static_cast<std::size_t>(std::count_if(
            app->chrome.hit_regions.begin(), app->chrome.hit_regions.end(),
            [](const HitRegion& r) { return std::holds_alternative<msg::Select>(r.message); }));
    }
    std::string selected_name() const {
        if (!app->model.selected)
            return "(none)";
        return app->find_profile(*app->model.selected)->name;
    }

    test_support::EnvOverride env;
    std::optional<orvo_ui::text_render::TextRenderer> text;
    std::unique_ptr<RemoteApp> app;
    QImage image;
    Clock::time_point now = Clock::now();
};

Point centre(Rect r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(ListSearch, QueryIsTrimmedLowerCasedAndMatchesTheListedFields) {
    std::vector<ConnectionProfile> all = {
        profile("Kind only"),                        // SSH by kind label
        profile("Web", ConnectionKind::Vnc),         // nothing says ssh
        profile("My SSH box", ConnectionKind::Vnc),  // name, upper case
        profile("Host", ConnectionKind::Rdp),        // host below
        profile("User", ConnectionKind::Rdp),        // user below
        profile("Group", ConnectionKind::Orvo),      // group below
        profile("Last used", ConnectionKind::Vnc),   // last used is not searched
    };
    all[3].host = "SsH.example";
    all[4].user = "sshd";
    all[5].group = "Bastion-SSH";
    all[6].last_used = "ssh yesterday";
    struct Case {
        const char* name;
        const char* query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"blanks around the kind", " SSH ", {"Group", "Host", "Kind only", "My SSH box", "User"}},
        {"any case", "sSh", {"Group", "Host", "Kind only", "My SSH box", "User"}},
        {"kind label of another kind", "vnc", {"Last used", "My SSH box", "Web"}},
        {"empty matches all",
         "  ",
         {"Group", "Host", "Kind only", "Last used", "My SSH box", "User", "Web"}},
        {"port is not searched", "5900", {}},
        {"unicode blank trimmed", "\u00a0web\u2003", {"Web"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(visible_list(all, c.query)), c.expected);
    }
}

TEST(ListSearch, OrderIsFavouritesThenLowerCasedNameBytesThenDocumentOrder) {
    struct Case {
        const char* name;
        std::vector<ConnectionProfile> profiles;
        std::vector<std::string> expected;
    };
    auto twin = [](std::string group) {
        auto p = profile("twin");
        p.group = std::move(group);
        return p;
    };
    std::vector<ConnectionProfile> twins = {twin("first"), twin("second")};
    const Case cases[] = {
        {"favourites first",
         {profile("aardvark"), profile("beta", ConnectionKind::Ssh, true),
          profile("Alpha", ConnectionKind::Ssh, true)},
         {"Alpha", "beta", "aardvark"}},
        {"utf-8 bytes of the lower-cased name", {profile("Ä"), profile("z")}, {"z", "Ä"}},
        {"prefix first", {profile("abc"), profile("AB")}, {"AB", "abc"}},
        {"ties keep document order", twins, {"twin", "twin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(visible_list(c.profiles, "")), c.expected);
    }
    const auto listed = visible_list(twins, "");
    EXPECT_EQ(listed[0]->group, "first");
    EXPECT_EQ(listed[1]->group, "second");
}

TEST(ListTexts, SummaryCountsAllProfilesAndNamesConnectableOnlyWhenSomeAreNot) {
    test_support::EnvOverride env;
    auto online = [](ConnectionProfile p) {
        p.presence = Presence::Online;
        return p;
    };
    struct Case {
        const char* name;
        std::optional<std::string> live;
        std::vector<ConnectionProfile> profiles;
        std::string expected;
    };
    const Case cases[] = {
        {"all connectable", "1", {online(profile("a")), profile("b")}, "2 saved · 1 online"},
        {"without live sessions",
         std::nullopt,
         {online(profile("a")), profile("b")},
         "2 saved · 1 online · 0 connectable here"},
        {"rdp never connects",
         "1",
         {profile("a"), profile("w", ConnectionKind::Rdp)},
         "2 saved · 0 online · 1 connectable here"},
        {"nothing saved", "1", {}, "0 saved · 0 online"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.set("REMOTE_LIVE_SESSIONS", c.live);
        EXPECT_EQ(summary_line(c.profiles), c.expected);
    }
}

TEST(ListTexts, TargetText) {
    struct Case {
        const char* name;
        ConnectionKind kind;
        std::string host;
        std::uint16_t port;
        std::string user;
        std::string expected;
    };
    const Case cases[] = {
        {"ssh with user", ConnectionKind::Ssh, "h", 2222, "root", "root@h:2222"},
        {"ssh, empty user", ConnectionKind::Ssh, "h", 22, "", "h:22"},
        {"port 0", ConnectionKind::Vnc, "h", 0, "", "h"},
        {"vnc keeps no user", ConnectionKind::Vnc, "h", 5900, "bob", "h:5900"},
        {"rdp keeps no at sign", ConnectionKind::Rdp, "h", 3389, "bob", "h:3389"},
        {"endpoint of 12", ConnectionKind::Orvo, "0123456789ab", 0, "", "Orvo device 0123456789ab"},
        {"endpoint of 13", ConnectionKind::Orvo, "0123456789abc", 0, "",
         "Orvo device 0123456789ab…"},
        {"endpoint counted in characters", ConnectionKind::Orvo, "ääääääääääääää", 0, "",
         "Orvo device ääääääääääää…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionProfile p = profile("x", c.kind);
        p.host = c.host;
        p.port = c.port;
        p.user = c.user;
        EXPECT_EQ(target_text(p), c.expected);
    }
}

TEST(ListGeometry, RowHeightsFollowTheTextScaleAndCompactRowsTheListWidth) {
    test_support::ensure_qt_app();
    orvo_ui::text_render::TextRenderer text;
    struct Case {
        const char* name;
        double scale;
        double regular;
        double compact;
        double button;
    };
    // Line height is 1.25 × size × scale.
    const Case cases[] = {
        {"scale 1: the floors hold", 1.0, 72.0, 116.0, 32.0},
        {"scale 2: derived from text", 2.0, 40 + 18 + 27.5 + 4 + 16,
         40 + 18 + 27.5 + 4 + 16 + 32.5 + 12 + 12, 44.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        text.set_text_scale(c.scale);
        const ListMetrics m = measure_list(text);
        EXPECT_DOUBLE_EQ(m.row_regular, c.regular);
        EXPECT_DOUBLE_EQ(m.row_compact, c.compact);
        EXPECT_DOUBLE_EQ(m.button_height, c.button);
        EXPECT_DOUBLE_EQ(m.text_scale, c.scale);
        EXPECT_GE(m.status_width, 100.0);
        EXPECT_GE(m.edit_width, 76.0);
    }
    struct Width {
        double app_width;
        double scale;
        bool compact;
    };
    for (const Width w : {Width{683, 1, true}, Width{684, 1, false}, Width{600, 1, true},
                          Width{1303, 2, true}, Width{1304, 2, false}}) {
        SCOPED_TRACE(w.app_width);
        EXPECT_EQ(compact_list(w.app_width, w.scale), w.compact);
    }
}

TEST(ListGeometry, ScrollClampsAndScrollIntoView) {
    const ListMetrics m;  // rows 72, compact 116, header 124
    const RowGeometry rows = row_geometry(m, false, 800);
    EXPECT_DOUBLE_EQ(rows.pitch, 80);
    EXPECT_DOUBLE_EQ(rows.viewport, 676);
    EXPECT_DOUBLE_EQ(row_geometry(m, true, 150).viewport, 116) << "at least one row";
    struct MaxCase {
        std::size_t rows;
        double max;
    };
    for (const MaxCase c : {MaxCase{0, 0}, MaxCase{1, 0}, MaxCase{8, 0}, MaxCase{9, 36},
                            MaxCase{100, 80 * 100 - 8 - 676}}) {
        SCOPED_TRACE(c.rows);
        EXPECT_DOUBLE_EQ(list_scroll_max(rows, c.rows), c.max);
    }
    const double max = list_scroll_max(rows, 100);
    struct IntoView {
        const char* name;
        double scroll;
        std::size_t index;
        double expected;
    };
    const IntoView cases[] = {
        {"visible stays", 0, 3, 0},
        {"above moves up to its top", 800, 2, 160},
        {"below moves so its bottom shows", 0, 9, 80 * 9 + 72 - 676},
        {"last row clamps", 0, 99, max},
        {"first row", 500, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(scroll_into_view(c.scroll, c.index, rows, max), c.expected);
    }
    EXPECT_DOUBLE_EQ(clamp_scroll(-5, 10), 0);
    EXPECT_DOUBLE_EQ(clamp_scroll(50, 10), 10);
    EXPECT_DOUBLE_EQ(clamp_scroll(5, -1), 0);
}

TEST(ListGeometry, TitleAndButtonFollowThePaneWidth) {
    EXPECT_EQ(list_title(520), "Remote Machines");
    EXPECT_EQ(list_title(519.9), "Remote");
    EXPECT_EQ(new_connection_label(520), "+ New connection");
    EXPECT_EQ(new_connection_label(519.9), "+ New");
}

TEST_F(ListApp, OnlyRowsInsideTheListAreaAreDrawnAndMetricsFollowTheTextScale) {
    std::vector<ConnectionProfile> many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back(profile("machine " + std::to_string(1000 + i)));
    }
    make(many);
    paint();
    // 676 pixels of list at a pitch of 80: rows 0..8 intersect.
    EXPECT_EQ(rows_drawn(), 9U);
    EXPECT_FALSE(app->chrome.compact_rows);
    EXPECT_DOUBLE_EQ(app->chrome.list_scroll_max, 80.0 * 1000 - 8 - 676);

    app->chrome.list_scroll = 70;  // row 0 shows its last 2 pixels, row 9 its first 26
    paint();
    EXPECT_EQ(rows_drawn(), 10U);
    for (const auto& r : app->chrome.hit_regions) {
        if (std::holds_alternative<msg::Select>(r.message)) {
            EXPECT_GE(r.rect.top, app->chrome.list_metrics.header_height)
                << "a row under the header is not clickable";
        }
    }

    resize(600, 800);
    paint();
    EXPECT_TRUE(app->chrome.compact_rows);
    EXPECT_DOUBLE_EQ(app->chrome.list_scroll_max, 124.0 * 1000 - 8 - 676);

    text->set_text_scale(2.0);
    paint();
    EXPECT_DOUBLE_EQ(app->chrome.list_metrics.text_scale, 2.0);
    EXPECT_GT(app->chrome.list_metrics.row_compact, 116.0);
}

TEST_F(ListApp, EmptyStatesResetScrolling) {
    make({});
    app->chrome.list_scroll = 300;
    paint();
    EXPECT_EQ(app->chrome.list_scroll, 0.0);
    EXPECT_EQ(app->chrome.list_scroll_max, 0.0);
    // The empty state's own button adds a connection.
    const auto& regions = app->chrome.hit_regions;
    const auto buttons = std::count_if(regions.begin(), regions.end(), [](const HitRegion& r) {
        return std::holds_alternative<msg::NewConnectionForm>(r.message);
    });
    EXPECT_EQ(buttons, 3) << "header, empty state and rail";

    make({profile("a"), profile("b")});
    app->model.search_text = "nothing like it";
    app->chrome.list_scroll = 300;
    paint();
    EXPECT_EQ(rows_drawn(), 0U);
    EXPECT_EQ(app->chrome.list_scroll, 0.0);
}

TEST_F(ListApp, WheelScrollsWithinTheClamps) {
    std::vector<ConnectionProfile> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(profile("m" + std::to_string(10 + i)));
    }
    using Unit = orvo_ui::WheelEvent::Unit;
    struct Case {
        const char* name;
        std::size_t profiles;
        Unit unit;
        double dy;
        double scale;
        double expected;
    };
    const double max = 80.0 * 20 - 8 - 676;
    const Case cases[] = {
        {"empty list stays at 0", 0, Unit::Lines, -3, 1, 0},
        {"short list stays at 0", 2, Unit::Lines, -3, 1, 0},
        {"a notch down is 48 pixels", 20, Unit::Lines, -1, 1, 48},
        {"pixels divided by the display scale", 20, Unit::Pixels, -100, 2, 50},
        {"up from the top stays at 0", 20, Unit::Lines, 2, 1, 0},
        {"far down clamps", 20, Unit::Lines, -1000, 1, max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(std::vector<ConnectionProfile>(many.begin(), many.begin() + c.profiles));
        paint();
        app->clear_redraw();
        send(orvo_ui::WheelEvent{{400, 400}, c.unit, 0, c.dy, c.scale, {}});
        EXPECT_DOUBLE_EQ(app->chrome.list_scroll, c.expected);
        EXPECT_EQ(app->needs_redraw(), c.expected != 0.0);
    }
}

// The notice banner lies over the bottom of the list: a click on it reaches no row or button
// beneath, and the list scrolls far enough that its last row comes clear of it, by the wheel
// and by the keyboard.
TEST_F(ListApp, TheNoticeBannerTakesItsClicksAndTheListScrollsClearOfIt) {
    std::vector<ConnectionProfile> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(profile("m" + std::to_string(10 + i)));
    }
    const struct {
        const char* name;
        double width, height;
        std::string notice;
    } cases[] = {
        {"wide, one line", 1280, 800, "Action cancelled. No connection or profile was changed."},
        {"narrow, wrapped", 420, 640,
         "This connection changed while confirmation was open. Review the current profile, "
         "then try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(many, c.width, c.height);
        app->set_reduce_motion(true);
        app->model.notice = c.notice;
        paint();
        const double room = notice_room(*text, app->chrome.bounds, app->model.notice);
        const Rect banner = notice_rect(app->chrome.bounds,
                                        notice_lines(*text, app->chrome.bounds, c.notice).size(),
                                        text->line_height(kNoticeTextSize));
        EXPECT_DOUBLE_EQ(room, c.height - banner.top);

        // Clicks all over the banner where rows and their buttons lie beneath it.
        const auto selected = app->model.selected;
        int over_regions = 0;
        for (double fx = 0.05; fx < 1; fx += 0.1) {
            for (double fy : {0.2, 0.5, 0.8}) {
                const Point at{banner.left + banner.width() * fx,
                               banner.top + banner.height() * fy};
                SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
                bool beneath = false;
                for (const auto& r : app->chrome.hit_regions)
                    beneath = beneath || r.rect.contains(at);
                if (!beneath)
                    continue;  // a click there would prove nothing
                ++over_regions;
                click(at);
                paint();
                EXPECT_FALSE(app->model.confirmation.has_value());
                EXPECT_TRUE(app->model.view.is<AppView::List>());
                EXPECT_EQ(app->model.selected, selected);
            }
        }
        EXPECT_GE(over_regions, 6);

        // The wheel's end shows the last row whole above the banner.
        send(orvo_ui::WheelEvent{{200, 300}, orvo_ui::WheelEvent::Unit::Lines, 0, -1000, 1, {}});
        paint();
        const auto last = region_of<msg::Select>(&app->visible_profiles().back()->id);
        ASSERT_TRUE(last.has_value());
        EXPECT_LE(last->bottom, banner.top);
        const auto edit = region_of<msg::EditConnection>(&app->visible_profiles().back()->id);
        ASSERT_TRUE(edit.has_value());
        click(centre(*edit));
        EXPECT_TRUE(app->model.view.is<AppView::Form>()) << "the last row's Edit is reachable";
        app->handle(msg::ShowConnections{});

        // The keyboard's way to the last row stops with it clear of the banner too.
        app->chrome.list_scroll = 0;
        paint();
        app->handle(msg::Select{app->visible_profiles()[18]->id});
        send(named(NamedKey::ArrowDown));
        paint();
        const auto by_key = region_of<msg::Select>(&app->visible_profiles().back()->id);
        ASSERT_TRUE(by_key.has_value());
        EXPECT_LE(by_key->bottom, banner.top + 1e-9);
    }
}

TEST_F(ListApp, KeyboardTable) {
    enum class View { List, Form, Session };
    struct Case {
        const char* name;
        std::vector<KeyEvent> keys;
        View view;
        std::string selected;
        std::optional<FieldId> focus;
        bool confirmation = false;
        std::string search = "";
        bool setup_search_focused = false;
    };
    const Case cases[] = {
        {"down from nothing selects the second",
         {named(NamedKey::ArrowDown)},
         View::List,
         "b",
         std::nullopt},
        {"up from nothing selects the first",
         {named(NamedKey::ArrowUp)},
         View::List,
         "a",
         std::nullopt},
        {"down clamps at the last", std::vector<KeyEvent>(5, named(NamedKey::ArrowDown)),
         View::List, "c", std::nullopt},
        {"slash focuses search", {character("/")}, View::List, "(none)", FieldId::Search},
        {"typing after slash searches and selects the first match",
         {character("/"), character("b")},
         View::List,
         "b",
         FieldId::Search,
         false,
         "b"},
        {"arrows walk the rows from a focused search",
         {character("/"), named(NamedKey::ArrowDown)},
         View::List,
         "b",
         FieldId::Search},
        {"ctrl+f focuses search", {character("f", true)}, View::List, "(none)", FieldId::Search},
        {"ctrl+n opens the form", {character("N", true)}, View::Form, "(none)", FieldId::Name},
        {"ctrl+f from the form comes back to search",
         {character("n", true), character("f", true)},
         View::List,
         "(none)",
         FieldId::Search},
        {"escape in the form cancels it",
         {character("n", true), named(NamedKey::Escape)},
         View::List,
         "(none)",
         std::nullopt},
        // "z" matches nothing and takes the selection away; with the search gone the first row
        // has it again, so Enter acts on what the list shows.
        {"escape clears a focused search and the first row is selected again",
         {character("/"), character("z"), named(NamedKey::Escape)},
         View::List,
         "a",
         std::nullopt,
         false,
         ""},
        {"escape without focus does nothing",
         {named(NamedKey::Escape)},
         View::List,
         "(none)",
         std::nullopt},
        {"enter with nothing selected does nothing",
         {named(NamedKey::Enter)},
         View::List,
         "(none)",
         std::nullopt},
        {"enter requests connect for the selection",
         {named(NamedKey::ArrowUp), named(NamedKey::Enter)},
         View::List,
         "a",
         std::nullopt,
         true},
        {"enter from a focused search connects too",
         {named(NamedKey::ArrowDown), character("/"), named(NamedKey::Enter)},
         View::List,
         "b",
         std::nullopt,
         true},
        {"ctrl+w outside a session does nothing",
         {character("w", true)},
         View::List,
         "(none)",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.set("REMOTE_LIVE_SESSIONS", "1");  // Enter opens the connect confirmation
        make({profile("c"), profile("a"), profile("b")});
        app->model.selected.reset();
        paint();
        for (const auto& key : c.keys) {
            send(key);
        }
        EXPECT_EQ(app->model.view.is<AppView::List>(), c.view == View::List);
        EXPECT_EQ(app->model.view.is<AppView::Form>(), c.view == View::Form);
        EXPECT_EQ(selected_name(), c.selected);
        EXPECT_EQ(app->model.focused_field, c.focus);
        EXPECT_EQ(app->model.confirmation.has_value(), c.confirmation);
        EXPECT_EQ(app->model.search_text, c.search);
        EXPECT_EQ(app->input(FieldId::Search).text(), c.search);
    }
}

// While the search field has the keyboard, the selection stays on a row the search shows, so
// that Enter never acts on a hidden one, and Up and Down walk the rows it shows.
TEST_F(ListApp, SearchKeepsTheSelectionOnAShownRow) {
    struct Case {
        const char* name;
        const char* selected_before;
        std::vector<KeyEvent> keys;
        std::string selected;
        // The row a final Enter asks to connect to, or none.
        std::optional<std::string> connect;
    };
    const auto typed = [](std::string_view keys) {
        std::vector<KeyEvent> out{character("/")};
        for (char c : keys)
            out.push_back(character(std::string(1, c)));
        return out;
    };
    const Case cases[] = {
        {"a hidden selection gives way to the first match", "Build Box",
         then(typed("gate"), {named(NamedKey::Enter)}), "Edge Gateway", "Edge Gateway"},
        {"Down walks the shown rows", "Build Box",
         then(typed("gate"), {named(NamedKey::ArrowDown), named(NamedKey::Enter)}), "Gate Keeper",
         "Gate Keeper"},
        {"Up comes back and stops at the first", "Build Box",
         then(typed("gate"),
              {named(NamedKey::ArrowDown), named(NamedKey::ArrowUp), named(NamedKey::ArrowUp)}),
         "Edge Gateway", std::nullopt},
        {"a shown selection stays", "Gate Keeper", then(typed("ga"), {named(NamedKey::Enter)}),
         "Gate Keeper", "Gate Keeper"},
        {"nothing matches: nothing is selected and Enter does nothing", "Build Box",
         then(typed("zzz"), {named(NamedKey::Enter)}), "(none)", std::nullopt},
        {"deleting back keeps the first match", "Build Box",
         then(typed("gatx"), {named(NamedKey::Backspace), named(NamedKey::Enter)}), "Edge Gateway",
         "Edge Gateway"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.set("REMOTE_LIVE_SESSIONS", "1");  // Enter opens the connect confirmation
        make({profile("Build Box"), profile("Edge Gateway"), profile("Gate Keeper"),
              profile("Archive")});
        for (const auto& p : app->model.profiles) {
            if (p.name == c.selected_before)
                app->model.selected = p.id;
        }
        paint();
        for (const auto& key : c.keys) {
            send(key);
            paint();
        }
        EXPECT_EQ(selected_name(), c.selected);
        ASSERT_EQ(app->model.confirmation.has_value(), c.connect.has_value());
        if (c.connect) {
            const auto* asked =
                std::get_if<PendingConfirmation::Connect>(&app->model.confirmation->value);
            ASSERT_TRUE(asked);
            EXPECT_EQ(app->find_profile(asked->id)->name, *c.connect);
        }
    }
}

// A session left running behind the list: its row says so, and Enter, its button and the
// accessibility action bring that session back instead of asking to replace it.
TEST_F(ListApp, ARowWhoseSessionRunsReturnsToIt) {
    enum class Gesture { Enter, Button, Accessibility };
    struct Case {
        const char* name;
        SessionStatus status;
        Gesture gesture;
        bool returns;
    };
    const Case cases[] = {
        {"connected, Enter", SessionStatus::connected(), Gesture::Enter, true},
        {"connected, the row's button", SessionStatus::connected(), Gesture::Button, true},
        {"connected, the tree's connect action", SessionStatus::connected(), Gesture::Accessibility,
         true},
        {"connecting, Enter", SessionStatus::connecting(), Gesture::Enter, true},
        {"failed: a new connection is asked for", SessionStatus::failed("refused"), Gesture::Button,
         false},
        {"ended: a new connection is asked for", SessionStatus::ended(), Gesture::Enter, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.set("REMOTE_LIVE_SESSIONS", "1");
        make({profile("Alpha"), profile("Bravo")});
        const Uuid alpha = app->model.profiles[0].id;
        const Uuid bravo = app->model.profiles[1].id;
        app->slot.target = alpha;
        app->slot.live = LiveSession{LiveSession::Placeholder{c.status}};
        const std::uint64_t generation = app->slot.generation;
        app->model.selected = alpha;
        paint();

        const auto tree = app->accessibility_tree();
        const auto* row =
            orvo_ui::a11y::find_node(tree, "remote.connection:" + alpha.to_string() + ":select");
        const auto* button =
            orvo_ui::a11y::find_node(tree, "remote.connection:" + alpha.to_string() + ":connect");
        ASSERT_TRUE(row && button);
        EXPECT_EQ(button->label, c.returns ? "Return to session" : "Connect");
        EXPECT_EQ(row->label.find("session running") != std::string::npos, c.returns);

        switch (c.gesture) {
            case Gesture::Enter:
                send(named(NamedKey::Enter));
                break;
            case Gesture::Button:
                click(centre(*region_of<msg::RequestConnect>(&alpha)));
                break;
            case Gesture::Accessibility:
                EXPECT_TRUE(app->accessibility_action(
                    "remote.connection:" + alpha.to_string() + ":connect",
                    orvo_ui::a11y::Action{orvo_ui::a11y::ActionKind::Activate, {}}));
                break;
        }
        EXPECT_EQ(app->model.confirmation.has_value(), !c.returns);
        EXPECT_EQ(app->model.view == AppView{AppView::Session{alpha}}, c.returns);
        EXPECT_EQ(app->slot.generation, generation);
        EXPECT_EQ(app->session_status(), c.status) << "the session itself is untouched";
        if (!c.returns)
            continue;
        // Another row still asks before it replaces the running session.
        send(named(NamedKey::Escape));
        ASSERT_TRUE(app->model.view.is<AppView::List>());
        paint();
        click(centre(*region_of<msg::RequestConnect>(&bravo)));
        EXPECT_TRUE(app->model.confirmation.has_value());
    }
}

// A saved profile is selected, shown (a search hiding it is cleared) and scrolled into view.
TEST_F(ListApp, ASavedProfileIsScrolledIntoView) {
    struct Case {
        const char* name;
        std::string search;
        double width;
    };
    const Case cases[] = {
        {"regular rows", "", 1280},
        {"compact rows", "", 600},
        {"a search that hides it", "m1", 1280},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ConnectionProfile> many;
        for (int i = 0; i < 30; ++i)
            many.push_back(profile("m" + std::to_string(10 + i)));
        make(many, c.width);
        app->model.search_text = c.search;
        app->input(FieldId::Search).set_text(c.search);
        paint();
        send(character("n", true));
        for (char ch : std::string("zz last")) {
            send(character(std::string(1, ch)));
        }
        send(named(NamedKey::Tab));
        for (char ch : std::string("last.example")) {
            send(character(std::string(1, ch)));
        }
        send(named(NamedKey::Enter));
        ASSERT_TRUE(app->model.view.is<AppView::List>());
        ASSERT_EQ(selected_name(), "zz last");
        paint();
        EXPECT_EQ(app->model.search_text, "");
        const auto row = region_of<msg::Select>(&*app->model.selected);
        ASSERT_TRUE(row) << "the saved row is drawn";
        const double list_top = app->chrome.list_metrics.header_height;
        EXPECT_GE(row->top, list_top);
        EXPECT_LE(row->bottom, 800.0);
    }
}

TEST_F(ListApp, KeyboardInTheSessionViewAndWithTheNarrowPane) {
    make({profile("a")});
    paint();
    send(named(NamedKey::Enter));  // SSH without live sessions connects at once, unavailable
    ASSERT_TRUE(app->model.view.is<AppView::Session>());
    send(named(NamedKey::Enter));
    EXPECT_TRUE(app->model.view.is<AppView::Session>()) << "Enter is consumed in a session";
    send(named(NamedKey::Escape));
    EXPECT_TRUE(app->model.view.is<AppView::List>()) << "Escape returns to the list";
    EXPECT_TRUE(app->session_status().has_value()) << "and the session keeps running";
    send(named(NamedKey::Enter));
    send(character("w", true));
    EXPECT_TRUE(app->model.view.is<AppView::List>());
    EXPECT_FALSE(app->session_status().has_value()) << "Ctrl+W ends the session";

    resize(600, 800);
    app->handle(msg::ToggleNavigation{});
    ASSERT_TRUE(app->nav_pane_open());
    send(character("/"));
    send(named(NamedKey::Escape));
    EXPECT_FALSE(app->nav_pane_open()) << "Escape closes the open pane first";
    EXPECT_EQ(app->model.focused_field, FieldId::Search) << "and nothing else";
}

TEST_F(ListApp, DownScrollsTheSelectionIntoView) {
    std::vector<ConnectionProfile> many;
    for (int i = 0; i < 30; ++i) {
        many.push_back(profile("m" + std::to_string(10 + i)));
    }
    make(many);
    paint();
    ASSERT_EQ(selected_name(), "m10");
    for (int i = 0; i < 9; ++i) {
        send(named(NamedKey::ArrowDown));
    }
    EXPECT_EQ(selected_name(), "m19");
    EXPECT_DOUBLE_EQ(app->chrome.list_scroll, 80.0 * 9 + 72 - 676);
    for (int i = 0; i < 9; ++i) {
        send(named(NamedKey::ArrowUp));
    }
    EXPECT_DOUBLE_EQ(app->chrome.list_scroll, 0.0);
}

TEST_F(ListApp, StarAndButtonsWinOverTheirRow) {
    env.set("REMOTE_LIVE_SESSIONS", "1");
    const auto first = profile("first");
    const auto second = profile("second");
    struct Case {
        const char* name;
        std::function<std::optional<Rect>(const ListApp&)> where;
        std::function<void(const RemoteApp&)> check;
    };
    const Uuid id = second.id;
    const Case cases[] = {
        {"star toggles the favourite, keeps the selection",
         [&](const ListApp& t) { return t.region_of<msg::ToggleFavorite>(&id); },
         [&](const RemoteApp& a) {
             EXPECT_TRUE(a.find_profile(id)->favorite);
             EXPECT_EQ(a.find_profile(*a.model.selected)->name, "first");
         }},
        {"connect asks for confirmation",
         [&](const ListApp& t) { return t.region_of<msg::RequestConnect>(&id); },
         [&](const RemoteApp& a) {
             EXPECT_TRUE(a.model.confirmation.has_value());
             EXPECT_EQ(a.find_profile(*a.model.selected)->name, "first");
         }},
        {"edit opens the form",
         [&](const ListApp& t) { return t.region_of<msg::EditConnection>(&id); },
         [&](const RemoteApp& a) {
             EXPECT_EQ(a.model.view, AppView{AppView::Form{FormMode::editing(id)}});
         }},
        {"the rest of the row selects",
         [&](const ListApp& t) { return t.region_of<msg::Select>(&id); },
         [&](const RemoteApp& a) {
             EXPECT_EQ(a.find_profile(*a.model.selected)->name, "second");
             EXPECT_FALSE(a.find_profile(id)->favorite);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({first, second});
        paint();
        const auto rect = c.where(*this);
        ASSERT_TRUE(rect);
        // Pointed at the middle of the control, or at the row's left edge for the row itself.
        const Point at = std::string(c.name).starts_with("the rest")
                             ? Point{rect->left + 4, centre(*rect).y}
                             : centre(*rect);
        const auto row = region_of<msg::Select>(&id);
        ASSERT_TRUE(row && row->contains(at)) << "the control lies on its row";
        click(at);
        c.check(*app);
    }
}

TEST_F(ListApp, FramesFollowChangesToTheProfilesAndTheSearch) {
    make({profile("alpha"), profile("beta"), profile("gamma")});
    paint();
    auto first_row = [&] {
        paint();
        for (const auto& r : app->chrome.hit_regions) {
            if (const auto* m = std::get_if<msg::Select>(&r.message)) {
                return app->find_profile(m->id)->name;
            }
        }
        return std::string("(none)");
    };
    ASSERT_EQ(first_row(), "alpha");
    // A favourite moves to the top at the next paint.
    const Uuid gamma = app->model.profiles[2].id;
    const auto star = region_of<msg::ToggleFavorite>(&gamma);
    ASSERT_TRUE(star);
    click(centre(*star));
    EXPECT_EQ(first_row(), "gamma");
    // Pointer motion alone keeps the order; typing into the search changes it.
    send(orvo_ui::PointerMoved{{10, 700}});
    EXPECT_EQ(first_row(), "gamma");
    send(character("/"));
    send(character("b"));
    EXPECT_EQ(first_row(), "beta");
    EXPECT_EQ(rows_drawn(), 1U);
    // A document change that replaces the profiles is drawn too.
    send(named(NamedKey::Escape));
    app->model.profiles.push_back(profile("aardvark"));
    app->profiles_changed();
    EXPECT_EQ(first_row(), "gamma");
    EXPECT_EQ(rows_drawn(), 4U);
}

TEST_F(ListApp, ClicksOnTheSearchFieldFocusItAndElsewhereReleaseFocus) {
    make({profile("a")});
    paint();
    const auto search = region_of<msg::FocusField>();
    ASSERT_TRUE(search);
    click(centre(*search));
    EXPECT_EQ(app->model.focused_field, FieldId::Search);
    send(character("a"));
    EXPECT_EQ(app->model.search_text, "a");
    paint();
    click(Point{600, 790});  // empty ground below the only row
    EXPECT_FALSE(app->model.focused_field);
    EXPECT_EQ(app->model.search_text, "a");
}

TEST_F(ListApp, TooltipsShowAfterTheDelayAndGoAtTheNextEvent) {
    make({profile("a")});
    paint();
    struct Case {
        const char* name;
        std::function<std::optional<Rect>(const ListApp&)> where;
        std::string text;
    };
    const Case cases[] = {
        {"star", [](const ListApp& t) { return t.region_of<msg::ToggleFavorite>(); },
         "Add to favourites"},
        {"header button",
         [](const ListApp& t) {
             for (const auto& r : t.app->chrome.hit_regions) {
                 if (std::holds_alternative<msg::NewConnectionForm>(r.message) && r.rect.left > 64)
                     return std::optional<Rect>(r.rect);
             }
             return std::optional<Rect>();
         },
         "Add connection (Ctrl+N)"},
        {"rail entry", [](const ListApp& t) { return t.region_of<msg::ShowConnections>(); },
         "Connections"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rect = c.where(*this);
        ASSERT_TRUE(rect);
        send(orvo_ui::PointerMoved{centre(*rect)});
        paint();
        EXPECT_EQ(app->chrome.tooltip.visible(), nullptr);
        EXPECT_TRUE(app->wants_animation_frames()) << "frames run while the delay does";
        paint(std::chrono::milliseconds(400));
        EXPECT_EQ(app->chrome.tooltip.visible(), nullptr) << "not before 500 ms";
        paint(std::chrono::milliseconds(150));
        ASSERT_NE(app->chrome.tooltip.visible(), nullptr);
        EXPECT_EQ(app->chrome.tooltip.visible()->text, c.text);
        send(named(NamedKey::Shift));
        EXPECT_EQ(app->chrome.tooltip.visible(), nullptr);
        EXPECT_TRUE(app->needs_redraw());
        send(orvo_ui::PointerMoved{Point{700, 790}});
        paint();
    }
}

TEST_F(ListApp, LeavingTheWindowTakesHoverAndTooltipsAway) {
    make({profile("a")});
    paint();
    send(orvo_ui::PointerMoved{Point{700, 790}});  // empty ground below the only row
    paint();
    const QImage untouched = image.copy();
    const auto star = region_of<msg::ToggleFavorite>();
    ASSERT_TRUE(star);
    struct Case {
        const char* name;
        std::chrono::milliseconds rest;  // how long the pointer stayed on the star
        bool shown;                      // whether its tooltip was up when the pointer left
    };
    const Case cases[] = {{"tooltip pending", std::chrono::milliseconds(100), false},
                          {"tooltip shown", std::chrono::milliseconds(600), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(orvo_ui::PointerMoved{centre(*star)});
        paint();
        paint(c.rest);
        ASSERT_EQ(app->chrome.tooltip.visible() != nullptr, c.shown);
        ASSERT_NE(image, untouched) << "the row under the pointer is outlined";
        app->clear_redraw();

        send(orvo_ui::PointerLeft{});
        EXPECT_TRUE(app->needs_redraw());
        EXPECT_EQ(app->chrome.tooltip.visible(), nullptr);
        EXPECT_FALSE(app->chrome.tooltip.pending());
        paint();
        paint(std::chrono::milliseconds(600));
        EXPECT_EQ(app->chrome.tooltip.visible(), nullptr) << "no tooltip comes up later";
        EXPECT_FALSE(app->wants_animation_frames());
        EXPECT_EQ(image, untouched) << "no hover outline is left";
    }
}

TEST_F(ListApp, ComposedTextReachesTheSearchOnlyWhenCommitted) {
    make({profile("alpha"), profile("beta")});
    paint();
    EXPECT_FALSE(app->text_caret()) << "no field has focus";
    const auto search = region_of<msg::FocusField>();
    ASSERT_TRUE(search);
    click(centre(*search));
    paint();
    const auto empty_caret = app->text_caret();
    ASSERT_TRUE(empty_caret);
    EXPECT_TRUE(search->contains(Point{empty_caret->left, centre(*empty_caret).y}));

    send(orvo_ui::TextComposing{"be", 2});
    paint();
    EXPECT_EQ(app->model.search_text, "");
    EXPECT_EQ(app->input(FieldId::Search).composing(), "be");
    EXPECT_EQ(rows_drawn(), 2U) << "the list is not filtered by text still being composed";
    const orvo_ui::a11y::AccessNode tree = app->accessibility_tree();
    const auto* field = orvo_ui::a11y::find_node(tree, "remote.field:search");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value.value_or(""), "");
    const auto composing_caret = app->text_caret();
    ASSERT_TRUE(composing_caret);
    EXPECT_GT(composing_caret->left, empty_caret->left + 8) << "the caret follows the composition";

    send(orvo_ui::TextCommitted{"be"});
    send(orvo_ui::TextComposing{});
    paint();
    EXPECT_EQ(app->model.search_text, "be");
    EXPECT_EQ(app->input(FieldId::Search).composing(), "");
    EXPECT_EQ(rows_drawn(), 1U);

    click(Point{600, 790});  // focus goes: so does the caret the input method is told about
    EXPECT_FALSE(app->text_caret());
}

}  // namespace
}  // namespace remote
