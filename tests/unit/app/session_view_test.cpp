// The session view: the status card's words and buttons for every status and kind, where a
// remote picture is drawn (and recorded for the pointer), the connected header, the terminal's
// runs and pixels, and a view whose profile is gone.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/remote_app.hpp"
#include "app/session_view.hpp"
#include "app/terminal_paint.hpp"
#include "support/env_override.hpp"
#include "support/qt_app.hpp"
#include "unit/app/app_frames.hpp"
#include "unit/app/fingerprint_lines.hpp"

namespace remote {

void PrintTo(const TerminalRun& run, std::ostream* os) {
    *os << "{column " << run.column << ", length " << run.length << ", fg #" << std::hex
        << (run.look.fg.r << 16 | run.look.fg.g << 8 | run.look.fg.b) << ", bg #"
        << (run.look.bg.r << 16 | run.look.bg.g << 8 | run.look.bg.b) << std::dec
        << (run.look.bold ? ", bold}" : "}");
}

namespace {

using orvo_ui::Point;
using orvo_ui::Rect;
using ssh::HostKeyReview;

ConnectionProfile profile(ConnectionKind kind) {
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = "build box";
    p.kind = kind;
    p.host = "10.0.0.7";
    p.port = default_port(kind);
    p.user = "ops";
    p.auth = kind == ConnectionKind::Orvo ? AuthMethod::DeviceIdentity : AuthMethod::Password;
    return p;
}

HostKeyIdentity identity(const char* fingerprint) {
    return HostKeyIdentity{"ssh-ed25519", fingerprint};
}

const HostKeyReview kUnknown{HostKeyReview::Unknown{identity("SHA256:new")}};
const HostKeyReview kChanged{
    HostKeyReview::Changed{identity("SHA256:old"), identity("SHA256:new")}};
const HostKeyReview kNoStore{HostKeyReview::StoreUnavailable{"permission denied"}};

// A button as the card lists it: its label and which message it sends.
std::string describe(const CardButton& b) {
    const char* names[] = {"ShowConnections",
                           "NewConnectionForm",
                           "EditConnection",
                           "Connect",
                           "RequestConnect",
                           "Select",
                           "ToggleFavorite",
                           "RequestDelete",
                           "RequestTrustSshHostKey",
                           "RequestForgetSshHostKey",
                           "Confirm",
                           "CancelConfirmation",
                           "FocusField",
                           "SetKind",
                           "SetAuth",
                           "SaveForm",
                           "CancelForm",
                           "ToggleScale",
                           "ToggleFullscreen",
                           "Disconnect",
                           "PickDevice",
                           "ToggleNavigation"};
    return b.label + (b.primary ? "*" : "") + "->" + names[b.message.index()];
}

const Uuid* message_id(const ShellMessage& m) {
    return std::visit(
        [](const auto& v) -> const Uuid* {
            if constexpr (requires { v.id; }) {
                return &v.id;
            } else {
                return nullptr;
            }
        },
        m);
}

TEST(StatusCard, TitleLinesToneAndButtonsForEveryStatusAndKind) {
    const std::string ssh_hint =
        "Use Orvo device control now, or install Remote with live network and host-key trust "
        "access.";
    struct Case {
        const char* name;
        ConnectionKind kind;
        std::optional<SessionStatus> status;
        std::optional<HostKeyReview> review;
        std::string title;
        std::vector<std::string> lines;
        StatusTone tone;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"no session",
         ConnectionKind::Ssh,
         std::nullopt,
         std::nullopt,
         "Not connected",
         {"This transport is unavailable in this build.", "Your saved connection is unchanged."},
         StatusTone::Neutral,
         {"Back to list*->Disconnect"}},
        {"ssh connecting",
         ConnectionKind::Ssh,
         SessionStatus::connecting(),
         std::nullopt,
         "Connecting…",
         {"Negotiating the transport and authenticating…"},
         StatusTone::Busy,
         {"Back to list*->Disconnect"}},
        {"ssh connecting with a new key",
         ConnectionKind::Ssh,
         SessionStatus::connecting(),
         kUnknown,
         "Connecting…",
         {"Negotiating the transport and authenticating…"},
         StatusTone::Busy,
         {"Trust key->RequestTrustSshHostKey", "Back to list*->Disconnect"}},
        {"device waiting for consent",
         ConnectionKind::Orvo,
         SessionStatus::connecting(),
         std::nullopt,
         "Waiting for consent…",
         {"Opening an authenticated route to the exact target, then waiting for it to share a "
          "workspace surface…"},
         StatusTone::Busy,
         {"Back to list*->Disconnect"}},
        {"vnc ended",
         ConnectionKind::Vnc,
         SessionStatus::ended(),
         std::nullopt,
         "Session ended",
         {"The remote closed the session."},
         StatusTone::Neutral,
         {"Back to list*->Disconnect"}},
        {"ssh ended with a changed key",
         ConnectionKind::Ssh,
         SessionStatus::ended(),
         kChanged,
         "Session ended",
         {"The remote closed the session."},
         StatusTone::Neutral,
         {"Forget key->RequestForgetSshHostKey", "Back to list*->Disconnect"}},
        {"ssh unavailable",
         ConnectionKind::Ssh,
         SessionStatus::unavailable("needs live access"),
         std::nullopt,
         "Connection not available",
         {"needs live access", ssh_hint},
         StatusTone::Neutral,
         {"Edit profile->EditConnection", "Back to list*->Disconnect"}},
        {"vnc unavailable",
         ConnectionKind::Vnc,
         SessionStatus::unavailable("needs live access"),
         std::nullopt,
         "Connection not available",
         {"needs live access", ssh_hint},
         StatusTone::Neutral,
         {"Edit profile->EditConnection", "Back to list*->Disconnect"}},
        {"rdp unavailable",
         ConnectionKind::Rdp,
         SessionStatus::unavailable("no RDP backend"),
         std::nullopt,
         "Connection not available",
         {"no RDP backend", "Edit this saved profile to use SSH, VNC, or Orvo device control."},
         StatusTone::Neutral,
         {"Edit profile->EditConnection", "Back to list*->Disconnect"}},
        {"device unavailable",
         ConnectionKind::Orvo,
         SessionStatus::unavailable("bad endpoint"),
         std::nullopt,
         "Connection not available",
         {"bad endpoint", "No connection was attempted."},
         StatusTone::Neutral,
         {"Edit profile->EditConnection", "Back to list*->Disconnect"}},
        {"vnc failed",
         ConnectionKind::Vnc,
         SessionStatus::failed("connect: refused"),
         std::nullopt,
         "Connection failed",
         {"connect: refused", "This is the real error — nothing is simulated."},
         StatusTone::Error,
         {"Retry->RequestConnect", "Back to list*->Disconnect"}},
        {"ssh failed on a new key",
         ConnectionKind::Ssh,
         SessionStatus::failed("unknown key"),
         kUnknown,
         "Connection failed",
         {"unknown key", "This is the real error — nothing is simulated."},
         StatusTone::Error,
         {"Trust key->RequestTrustSshHostKey", "Back to list*->Disconnect"}},
        {"ssh failed on a changed key",
         ConnectionKind::Ssh,
         SessionStatus::failed("changed"),
         kChanged,
         "Connection failed",
         {"changed", "This is the real error — nothing is simulated."},
         StatusTone::Error,
         {"Forget key->RequestForgetSshHostKey", "Back to list*->Disconnect"}},
        {"ssh failed without a trust store",
         ConnectionKind::Ssh,
         SessionStatus::failed("trust store unreadable"),
         kNoStore,
         "Connection failed",
         {"trust store unreadable", "This is the real error — nothing is simulated."},
         StatusTone::Error,
         {"Retry->RequestConnect", "Back to list*->Disconnect"}},
        {"a review on a vnc profile offers no key action",
         ConnectionKind::Vnc,
         SessionStatus::failed("x"),
         kUnknown,
         "Connection failed",
         {"x", "This is the real error — nothing is simulated."},
         StatusTone::Error,
         {"Retry->RequestConnect", "Back to list*->Disconnect"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionProfile p = profile(c.kind);
        const auto card = status_card(p, c.status, c.review);
        ASSERT_TRUE(card.has_value());
        EXPECT_EQ(card->title, c.title);
        EXPECT_EQ(card->lines, c.lines);
        EXPECT_EQ(card->tone, c.tone);
        EXPECT_FALSE(card->pill.empty());
        std::vector<std::string> buttons;
        for (const CardButton& b : card->buttons) {
            buttons.push_back(describe(b));
            if (const Uuid* id = message_id(b.message)) {
                EXPECT_EQ(*id, p.id) << b.label;
            }
        }
        EXPECT_EQ(buttons, c.buttons);
    }
}

TEST(StatusCard, AConnectedSessionShowsTheSurfaceInstead) {
    EXPECT_FALSE(status_card(profile(ConnectionKind::Ssh), SessionStatus::connected(), kUnknown));
    EXPECT_FALSE(status_card(profile(ConnectionKind::Vnc), SessionStatus::connected(), {}));
}

TEST(SessionTexts, HeaderAndCardLinesNameTheTargetAndWhatIsShown) {
    struct Case {
        ConnectionKind kind;
        std::string card;
        std::string header;
    };
    const Case cases[] = {
        {ConnectionKind::Ssh, "ops@10.0.0.7:22 · SSH", "· ops@10.0.0.7:22 · shell"},
        {ConnectionKind::Vnc, "10.0.0.7:5900 · VNC", "· 10.0.0.7:5900 · framebuffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kind_label(c.kind));
        EXPECT_EQ(card_target_line(profile(c.kind)), c.card);
        EXPECT_EQ(header_detail(profile(c.kind)), c.header);
    }
    ConnectionProfile device = profile(ConnectionKind::Orvo);
    EXPECT_TRUE(header_detail(device).ends_with(" · workspace stream"));
    EXPECT_TRUE(card_target_line(device).ends_with(" · Orvo device"));
}

TEST(PictureRect, FitScalesAndOneToOneNeverExceedsTheAreaBothCentred) {
    struct Case {
        const char* name;
        Rect area;
        int width;
        int height;
        bool fit;
        Rect expected;
    };
    const Case cases[] = {
        {"fit enlarges 320x200 to the whole 1280x800 area",
         {0, 0, 1280, 800},
         320,
         200,
         true,
         {0, 0, 1280, 800}},
        {"fit letterboxes a wider picture",
         {0, 48, 1280, 848},
         1920,
         1080,
         true,
         {0, 88, 1280, 808}},
        {"fit pillarboxes a taller picture",
         {100, 0, 1100, 500},
         500,
         1000,
         true,
         {475, 0, 725, 500}},
        {"1:1 larger than the area is drawn area-sized and centred",
         {64, 48, 1280, 800},
         1920,
         1080,
         false,
         {64, 48, 1280, 800}},
        {"1:1 wider only keeps its height",
         {0, 0, 1000, 800},
         1600,
         200,
         false,
         {0, 300, 1000, 500}},
        {"1:1 smaller sits in the middle",
         {0, 0, 1280, 800},
         320,
         200,
         false,
         {480, 300, 800, 500}},
        {"a picture without pixels counts as 1x1",
         {0, 0, 100, 100},
         0,
         0,
         false,
         {49.5, 49.5, 50.5, 50.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = picture_rect(c.area, c.width, c.height, c.fit);
        EXPECT_DOUBLE_EQ(r.left, c.expected.left);
        EXPECT_DOUBLE_EQ(r.top, c.expected.top);
        EXPECT_DOUBLE_EQ(r.right, c.expected.right);
        EXPECT_DOUBLE_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(TerminalRuns, EqualLookMakesOneRunAndRunsCoverTheRow) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t row;
        std::vector<TerminalRun> runs;
    };
    const auto palette = orvo_ui::tokens::terminal_palette::TerminalPalette::dark();
    const auto look = [&](orvo_ui::Color fg, bool bold = false) {
        CellLook l;
        l.fg = fg;
        l.bg = palette.background;
        l.bold = bold;
        return l;
    };
    const CellLook plain = look(palette.foreground);
    const CellLook red = look(palette.colors[1]);
    const CellLook red_bold = look(palette.colors[1], true);
    const CellLook bright_blue = look(palette.colors[12]);
    const Case cases[] = {
        {"words and the spaces between them are one run", "ls -la  /tmp   ", 0, {{0, 40, plain}}},
        {"colour and weight changes split the row",
         "\x1b[31mred\x1b[1mbold\x1b[0m plain\x1b[94mX",
         0,
         {{0, 3, red}, {3, 4, red_bold}, {7, 6, plain}, {13, 1, bright_blue}, {14, 26, plain}}},
        {"coloured spaces look like blanks of that colour",
         "\x1b[32m     \x1b[0mok",
         0,
         {{0, 5, look(palette.colors[2])}, {5, 35, plain}}},
        {"each row has its own runs", "ab\r\n\x1b[31mcd", 1, {{0, 2, red}, {2, 38, plain}}},
        {"an empty row is one blank run", "\x1b[2J", 3, {{0, 40, plain}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = vt::make_terminal(vt::TerminalKind::Basic, 40, 4);
        screen->feed(c.bytes);
        EXPECT_EQ(row_runs(screen->row(c.row), 40, false, std::nullopt), c.runs);
    }
}

// A real app painted offscreen.
class SessionView : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        env.set("REMOTE_LIVE_SESSIONS", std::nullopt);
        text.emplace();
    }

    void make(ConnectionProfile p, double width = 1280, double height = 800) {
        target = p;
        app = std::make_unique<RemoteApp>(std::vector<ConnectionProfile>{p},
                                          std::vector<DeviceEntry>{}, now);
        app->set_reduce_motion(true);
        app->layout(Rect::from_xywh(0, 0, width, height), Point{0, 0});
        image = QImage(static_cast<int>(width), static_cast<int>(height),
                       QImage::Format_ARGB32_Premultiplied);
    }
    void show(LiveSession live) {
        app->slot.live = std::move(live);
        app->slot.target = target.id;
        app->model.view = AppView{AppView::Session{target.id}};
    }
    void paint() { testing::paint_frame(*app, image, *text, now); }
    void click(Point at) {
        app->input_event(orvo_ui::PointerMoved{at});
        app->input_event(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, true, {}});
        app->input_event(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, false, {}});
    }
    template <class Message>
    std::optional<Rect> region() const {
        for (const auto& r : app->chrome.hit_regions) {
            if (std::holds_alternative<Message>(r.message)) {
                return r.rect;
            }
        }
        return std::nullopt;
    }
    QColor pixel(Point at) const {
        return image.pixelColor(static_cast<int>(at.x), static_cast<int>(at.y));
    }

    test_support::EnvOverride env;
    std::optional<orvo_ui::text_render::TextRenderer> text;
    std::unique_ptr<RemoteApp> app;
    ConnectionProfile target;
    QImage image;
    Clock::time_point now = Clock::now();
};

Point centre(Rect r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// An image of one colour.
orvo_ui::Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    for (int i = 0; i < width * height; ++i) {
        bytes->insert(bytes->end(), {r, g, b, 255});
    }
    return std::get<orvo_ui::Image>(orvo_ui::Image::from_rgba(bytes, width, height));
}

TEST_F(SessionView, TheCardsButtonsAreDrawnInOrderAndAnswerClicks) {
    make(profile(ConnectionKind::Ssh));
    show(LiveSession{LiveSession::StartFailed{"connect: Connection refused"}});
    paint();
    const auto retry = region<msg::RequestConnect>();
    const auto back = region<msg::Disconnect>();
    ASSERT_TRUE(retry && back);
    EXPECT_LT(retry->right, back->left);
    EXPECT_DOUBLE_EQ(retry->top, back->top);
    // The card is centred in the content area, right of the rail.
    const double content_mid = (64.0 + 1280.0) / 2;
    EXPECT_LT(back->right, content_mid + 230 + 1);
    EXPECT_GT(retry->left, content_mid - 230);
    // Back to list ends the session and shows the list.
    click(centre(*back));
    EXPECT_TRUE(app->model.view.is<AppView::List>());
    EXPECT_FALSE(app->slot.live.has_value());
}

TEST_F(SessionView, TheCardFitsANarrowWindow) {
    make(profile(ConnectionKind::Rdp), 360, 640);
    show(LiveSession{
        LiveSession::NotAvailable{TransportAvailability::BackendUnavailable, ConnectionKind::Rdp}});
    paint();
    const auto edit = region<msg::EditConnection>();
    const auto back = region<msg::Disconnect>();
    ASSERT_TRUE(edit && back);
    for (const Rect r : {*edit, *back}) {
        EXPECT_GE(r.left, 64.0);
        EXPECT_LE(r.right, 360.0);
    }
    click(centre(*edit));
    EXPECT_TRUE(app->model.view.is<AppView::Form>());
}

TEST_F(SessionView, APictureIsDrawnCentredAndRecordedAtFitAndOneToOne) {
    struct Case {
        const char* name;
        bool fit;
        bool fullscreen;
        Rect expected;
    };
    // Content area: right of the 64-pixel rail, below the 48-pixel header.
    const Case cases[] = {
        {"fit", true, false, picture_rect({64, 48, 1280, 800}, 320, 200, true)},
        {"1:1", false, false, {512, 324, 832, 524}},
        {"fullscreen fit", true, true, {0, 0, 1280, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(profile(ConnectionKind::Vnc));
        show(LiveSession{LiveSession::Placeholder{SessionStatus::connected()}});
        app->slot.remote_frame = solid(320, 200, 0x20, 0xC0, 0x60);
        app->slot.scale_to_fit = c.fit;
        app->slot.fullscreen = c.fullscreen;
        paint();
        ASSERT_TRUE(app->slot.surface_rect.has_value());
        EXPECT_EQ(*app->slot.surface_rect, c.expected);
        const QColor mid = pixel(centre(c.expected));
        EXPECT_EQ(mid.red(), 0x20);
        EXPECT_EQ(mid.green(), 0xC0);
        EXPECT_EQ(mid.blue(), 0x60);
        // Just outside the picture the view's own ground shows.
        if (c.expected.left > 70) {
            EXPECT_NE(pixel({c.expected.left - 4, centre(c.expected).y}), mid);
        }
    }
}

TEST_F(SessionView, TheHeaderOffersScaleAndFullscreenOnlyForPictures) {
    make(profile(ConnectionKind::Vnc));
    show(LiveSession{LiveSession::Placeholder{SessionStatus::connected()}});
    paint();
    const auto disconnect = region<msg::Disconnect>();
    const auto fullscreen = region<msg::ToggleFullscreen>();
    const auto scale = region<msg::ToggleScale>();
    ASSERT_TRUE(disconnect && fullscreen && scale);
    EXPECT_DOUBLE_EQ(disconnect->right, 1280 - 12);
    EXPECT_DOUBLE_EQ(disconnect->width(), 110);
    EXPECT_DOUBLE_EQ(disconnect->top, 8);
    EXPECT_DOUBLE_EQ(disconnect->height(), 32);
    EXPECT_DOUBLE_EQ(fullscreen->right, disconnect->left - 12);
    EXPECT_DOUBLE_EQ(scale->right, fullscreen->left - 8);
    EXPECT_DOUBLE_EQ(fullscreen->width(), text->measure_weighted("Fullscreen", 13) + 24);
    // No picture yet: the waiting text, and nothing for the pointer.
    EXPECT_FALSE(app->slot.surface_rect.has_value());

    click(centre(*scale));
    EXPECT_FALSE(app->slot.scale_to_fit);
    click(centre(*fullscreen));
    EXPECT_TRUE(app->slot.fullscreen);
    paint();
    // Fullscreen: no header, no rail, nothing to click.
    EXPECT_TRUE(app->chrome.hit_regions.empty());

    make(profile(ConnectionKind::Ssh));
    show(LiveSession{LiveSession::Placeholder{SessionStatus::connected()}});
    paint();
    EXPECT_TRUE(region<msg::Disconnect>().has_value());
    EXPECT_FALSE(region<msg::ToggleFullscreen>().has_value());
    EXPECT_FALSE(region<msg::ToggleScale>().has_value());
}

// In windows too narrow for one line the connected header folds its buttons onto rows below
// the name and wraps the name: no button runs under the menu button, over another button or
// over the texts, and the accessibility tree places each button where it is drawn.
TEST_F(SessionView, TheConnectedHeaderFoldsItsButtonsAndWrapsTheName) {
    enum Height { Usual, Taller, Either };
    const struct {
        const char* name;
        double width;
        std::string profile_name;
        Height height;
    } cases[] = {
        {"wide", 1280, "build box", Usual},
        {"600 wide", 600, "build box", Either},
        {"400 wide", 400, "build box", Taller},
        {"360 wide", 360, "build box", Taller},
        {"long name at 600", 600, "Render farm controller in the east wing basement", Taller},
        {"300 wide", 300, "Render farm controller in the east wing basement", Taller},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionProfile p = profile(ConnectionKind::Vnc);
        p.name = c.profile_name;
        make(p, c.width, 640);
        show(LiveSession{LiveSession::Placeholder{SessionStatus::connected()}});
        app->slot.remote_frame = solid(320, 200, 0x20, 0xC0, 0x60);
        paint();
        const auto scale = region<msg::ToggleScale>();
        const auto fullscreen = region<msg::ToggleFullscreen>();
        const auto disconnect = region<msg::Disconnect>();
        ASSERT_TRUE(scale && fullscreen && disconnect);
        const Rect area{64, 0, c.width, 640};
        const SessionHeaderLayout layout =
            layout_session_header(*text, area, p, scale_label(app->slot.scale_to_fit));
        if (c.height != Either) {
            EXPECT_EQ(layout.header.height() > 48, c.height == Taller);
        }
        EXPECT_GE(layout.header.height(), 48);
        EXPECT_EQ(*scale, *layout.scale);
        EXPECT_EQ(*disconnect, layout.disconnect);

        const std::vector<Rect> buttons{*scale, *fullscreen, *disconnect};
        const Rect menu = Rect::from_xywh(12, 12, 40, 40);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const Rect b = buttons[i];
            EXPECT_GE(b.left, area.left) << i;
            EXPECT_LE(b.right, c.width) << i;
            EXPECT_FALSE(b.left < menu.right && menu.left < b.right && b.top < menu.bottom &&
                         menu.top < b.bottom)
                << i << " under the menu button";
            EXPECT_LE(b.bottom, layout.header.bottom) << i;
            for (std::size_t j = i + 1; j < buttons.size(); ++j) {
                const Rect o = buttons[j];
                EXPECT_TRUE(b.right <= o.left || o.right <= b.left || b.bottom <= o.top ||
                            o.bottom <= b.top)
                    << i << " overlaps " << j;
            }
            // No text line runs into a button.
            for (const PlacedLine& line : layout.lines) {
                const double size = line_size(line.role);
                const Rect box =
                    Rect::from_xywh(line.at.x, line.at.y,
                                    text->measure_with(line.text, size, line_weight(line.role)),
                                    text->line_height(size));
                EXPECT_TRUE(box.right <= b.left || b.right <= box.left || box.bottom <= b.top ||
                            b.bottom <= box.top)
                    << line.text << " under button " << i;
                EXPECT_LE(box.right, c.width) << line.text;
                EXPECT_EQ(line.text.find("…"), std::string::npos) << line.text;
            }
        }
        // The name is all there, over as many lines as it needs.
        std::string name;
        for (const PlacedLine& line : layout.lines)
            if (line.role == LineRole::HeaderName)
                name += (name.empty() ? "" : " ") + line.text;
        EXPECT_EQ(name, c.profile_name);
        // The picture starts below the header.
        ASSERT_TRUE(app->slot.surface_rect.has_value());
        EXPECT_GE(app->slot.surface_rect->top, layout.header.bottom);

        // Assistive tools see the buttons where they are drawn, and a click there acts.
        const auto tree = app->accessibility_tree();
        const auto* scale_node = orvo_ui::a11y::find_node(tree, "remote.session.scale");
        ASSERT_NE(scale_node, nullptr);
        EXPECT_EQ(scale_node->bounds, *scale);
        click(centre(*scale));
        EXPECT_FALSE(app->slot.scale_to_fit);
    }
}

// A failed session's card shows a real fingerprint whole at every width: it wraps only at its
// own boundaries and the card grows to hold it; the name, title and target wrap too.
TEST_F(SessionView, AFailedCardShowsTheWholeFingerprintAndWrapsItsTexts) {
    const std::string fingerprint = "SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8";
    const std::string failure =
        "SSH host key for 10.0.0.7:22 needs explicit trust: ssh-ed25519 " + fingerprint;
    const struct {
        const char* name;
        double width, height;
        std::string profile_name;
    } cases[] = {
        {"wide", 1280, 800, "build box"},
        {"600 wide", 600, 800, "build box"},
        {"360 wide", 360, 640, "Render farm controller in the east wing basement"},
        {"short", 1280, 480, "build box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionProfile p = profile(ConnectionKind::Ssh);
        p.name = c.profile_name;
        p.host = "build-server-with-a-long-name.example.internal";
        make(p, c.width, c.height);
        show(LiveSession{LiveSession::Placeholder{SessionStatus::failed(failure)}});
        paint();
        const auto card = status_card(p, SessionStatus::failed(failure), std::nullopt);
        ASSERT_TRUE(card.has_value());
        const Rect area{64, 0, c.width, c.height};
        const StatusCardLayout layout = layout_status_card(*text, area, p, *card);

        std::map<LineRole, std::string> texts;
        for (const PlacedLine& line : layout.lines) {
            const double size = line_size(line.role);
            const double w = text->measure_with(line.text, size, line_weight(line.role));
            EXPECT_GE(line.at.x, layout.box.left + 24 - 1e-9) << line.text;
            EXPECT_LE(line.at.x + w, layout.box.right - 24 + 1e-9) << line.text;
            EXPECT_GE(line.at.y, layout.box.top) << line.text;
            EXPECT_LE(line.at.y + text->line_height(size), layout.box.bottom) << line.text;
            EXPECT_EQ(line.text.find("…"), std::string::npos) << line.text;
            texts[line.role] += line.text + "\n";
        }
        // Every text is whole; the fingerprint's digest is never split except between the
        // digest and its prefix, or into groups when narrower than the digest.
        const auto unwrapped = [](std::string s) {
            std::string out;
            for (char ch : s)
                out += ch == '\n' ? ' ' : ch;
            return out;
        };
        std::string name = unwrapped(texts[LineRole::CardName]);
        name.pop_back();
        EXPECT_EQ(name, c.profile_name);
        std::string target_line = texts[LineRole::CardTarget];
        std::erase(target_line, '\n');
        EXPECT_EQ(target_line, card_target_line(p));
        std::string body = texts[LineRole::CardBody];
        std::erase(body, '\n');
        std::string digest = fingerprint.substr(7);
        EXPECT_NE(body.find(digest), std::string::npos) << "the digest is not whole: " << body;
        std::vector<std::string> body_lines;
        for (const PlacedLine& line : layout.lines)
            if (line.role == LineRole::CardBody)
                body_lines.push_back(line.text);
        EXPECT_TRUE(testing::shows_fingerprint(body_lines, digest));
        if (c.width >= 600) {
            // Room for the whole digest: it is on one line.
            EXPECT_NE(texts[LineRole::CardBody].find(digest), std::string::npos);
        }
        // The buttons are drawn where the layout put them, inside the card and the window.
        const auto retry = region<msg::RequestConnect>();
        const auto back = region<msg::Disconnect>();
        ASSERT_TRUE(retry && back);
        EXPECT_EQ(*retry, layout.buttons[0]);
        EXPECT_EQ(*back, layout.buttons[1]);
        EXPECT_LE(back->bottom, layout.box.bottom);
        EXPECT_LE(layout.box.bottom, c.height);
        // Live sessions are off here: Retry starts at once and tells why it cannot run.
        click(centre(*retry));
        ASSERT_TRUE(app->session_status().has_value());
        EXPECT_TRUE(app->session_status()->is<SessionStatus::Unavailable>());
    }
}

TEST_F(SessionView, AViewWhoseProfileIsGoneShowsOnlyThatItIsGone) {
    make(profile(ConnectionKind::Vnc));
    show(LiveSession{LiveSession::Placeholder{SessionStatus::connected()}});
    app->slot.remote_frame = solid(320, 200, 255, 0, 0);
    app->model.profiles.clear();
    paint();
    EXPECT_FALSE(region<msg::Disconnect>().has_value());
    EXPECT_FALSE(app->slot.surface_rect.has_value());
    // The rail's two icons are all there is to click.
    EXPECT_EQ(app->chrome.hit_regions.size(), 2u);
}

TEST(TerminalPaint, CellsCursorAndGroundUseTheDarkPalette) {
    test_support::ensure_qt_app();
    orvo_ui::text_render::TextRenderer text;
    const auto screen = vt::make_terminal(vt::TerminalKind::Basic, 20, 3);
    // Two red blocks, a bold bright green one, then a row written to its end: the cursor
    // waits one past the last column.
    screen->feed("\x1b[31m\xe2\x96\x88\xe2\x96\x88\x1b[0m\r\n\x1b[1;92m\xe2\x96\x88\x1b[0m\r\n");
    screen->feed(std::string(20, ' '));
    ASSERT_EQ(screen->cursor().column, 20u);
    ASSERT_EQ(screen->cursor().row, 2u);
    QImage image(240, 110, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        orvo_ui::Canvas canvas(painter);
        TerminalRowCache cache;
        paint_terminal(canvas, text, *screen, Rect{10, 5, 230, 105}, TerminalViewState{}, cache);
    }
    const auto palette = orvo_ui::tokens::terminal_palette::TerminalPalette::dark();
    auto at = [&](double x, double y) { return image.pixelColor(int(x), int(y)); };
    auto same = [](QColor q, orvo_ui::Color c) {
        return std::abs(q.red() - c.r) <= 2 && std::abs(q.green() - c.g) <= 2 &&
               std::abs(q.blue() - c.b) <= 2;
    };
    const Point origin{10 + 16, 5 + 16};
    // Full blocks: the middle of each cell is the glyph's colour.
    EXPECT_TRUE(same(at(origin.x + 4, origin.y + 10), palette.colors[1]));
    EXPECT_TRUE(same(at(origin.x + 8.4 + 4, origin.y + 10), palette.colors[1]));
    EXPECT_TRUE(same(at(origin.x + 4, origin.y + 21 + 10), palette.colors[10]));
    // Ground: the terminal background inside the area, untouched outside it.
    EXPECT_TRUE(same(at(12, 100), palette.background));
    EXPECT_EQ(at(5, 2), QColor(Qt::white));
    // The cursor: the foreground at 60 % over the ground, 8.4 × 16.8 past the last column.
    const Rect cursor = cursor_rect(screen->cursor(), origin, false);
    EXPECT_DOUBLE_EQ(cursor.left, origin.x + 20 * 8.4);
    EXPECT_DOUBLE_EQ(cursor.top, origin.y + 2 * 21);
    EXPECT_DOUBLE_EQ(cursor.width(), 8.4);
    EXPECT_DOUBLE_EQ(cursor.height(), 16.8);
    const QColor block = at(cursor.left + 4, cursor.top + 8);
    const auto blend = [](int fg, int bg) { return bg + (fg - bg) * 0.6; };
    EXPECT_NEAR(block.red(), blend(palette.foreground.r, palette.background.r), 3);
    EXPECT_NEAR(block.blue(), blend(palette.foreground.b, palette.background.b), 3);
}

}  // namespace
}  // namespace remote
