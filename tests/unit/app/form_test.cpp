// The connection form as a user meets it: painted offscreen, driven by clicks and keys. Which
// fields Tab visits, which problems show and where focus goes when a save is refused, what each
// control sends, and where the sections lie at both window sizes.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "actions/resources.hpp"
#include "app/form_layout.hpp"
#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"
#include "support/qt_app.hpp"
#include "unit/app/app_frames.hpp"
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
using Kind = ConnectionKind;

KeyEvent typed(char c) {
    KeyEvent e;
    e.character = std::string(1, c);
    e.text = e.character;
    return e;
}

Point centre(Rect r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

ConnectionProfile saved(std::string name, Kind kind) {
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = std::move(name);
    p.kind = kind;
    p.host = "10.0.0.31";
    p.port = default_port(kind);
    p.user = "ann";
    return p;
}

class FormApp : public ::testing::Test {
  public:
    void SetUp() override {
        test_support::ensure_qt_app();
        text.emplace();
    }

    void make(std::vector<ConnectionProfile> profiles = {}, double width = 1280,
              double height = 800) {
        app = std::make_unique<RemoteApp>(std::move(profiles), sample_devices(), now);
        register_codecs(*app->action_registry_mut());
        app->set_reduce_motion(true);
        app->layout(Rect::from_xywh(0, 0, width, height), Point{0, 0});
        image = QImage(static_cast<int>(width), static_cast<int>(height),
                       QImage::Format_ARGB32_Premultiplied);
    }
    void paint() { testing::paint_frame(*app, image, *text, now); }
    // Every event reaches the app the way the launcher delivers it: inside a document callback.
    void send(const orvo_ui::InputEvent& event) {
        app->set_document_context(&document);
        app->input_event(event);
        app->set_document_context(nullptr);
        paint();
    }
    void message(const ShellMessage& m) {
        app->set_document_context(&document);
        app->handle(m);
        app->set_document_context(nullptr);
        paint();
    }
    void type(std::string_view s) {
        for (char c : s)
            send(typed(c));
    }
    void click(Point at) {
        send(orvo_ui::PointerMoved{at});
        send(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, true, {}});
        send(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, false, {}});
    }
    std::optional<Rect> region(const std::function<bool(const ShellMessage&)>& is) const {
        for (const auto& r : app->chrome.hit_regions) {
            if (is(r.message))
                return r.rect;
        }
        return std::nullopt;
    }
    template <class Message>
    std::optional<Rect> region_of() const {
        return region([](const ShellMessage& m) { return std::holds_alternative<Message>(m); });
    }
    // The text fields of the last frame, by field.
    std::map<FieldId, Rect> drawn_fields() const {
        std::map<FieldId, Rect> out;
        for (const auto& r : app->chrome.hit_regions) {
            if (const auto* f = std::get_if<msg::FocusField>(&r.message))
                out[f->field] = r.rect;
        }
        return out;
    }
    // Whether the frame shows text in the error colour (only the problem line uses it here).
    bool shows_problem_line() const {
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (std::abs(qRed(line[x]) - 0xF8) < 24 && std::abs(qGreen(line[x]) - 0x51) < 24 &&
                    std::abs(qBlue(line[x]) - 0x49) < 24)
                    return true;
            }
        }
        return false;
    }
    std::vector<std::string> shown_problems() const {
        return visible_problems(validate_form(app->model.form), app->model.touch);
    }

    std::optional<orvo_ui::text_render::TextRenderer> text;
    std::unique_ptr<RemoteApp> app;
    ProfileDocument document;
    QImage image;
    Clock::time_point now = Clock::now();
};

// What holds the keyboard: "field N", "protocol", "authentication" or "nothing".
std::string stop_name(const RemoteApp& app) {
    EXPECT_FALSE(app.model.focused_field && app.model.focused_choice) << "two focused places";
    if (app.model.focused_field)
        return "field " + std::to_string(static_cast<int>(*app.model.focused_field));
    if (app.model.focused_choice)
        return *app.model.focused_choice == FormChoice::Protocol ? "protocol" : "authentication";
    return "nothing";
}

TEST_F(FormApp, TabVisitsEveryDrawnFieldTopToBottomAndWraps) {
    const ConnectionProfile rdp = saved("Win", Kind::Rdp);
    struct Case {
        const char* name;
        std::function<void(FormApp&)> open;
        std::vector<FieldId> order;
    };
    const Case cases[] = {
        {"SSH",
         [](FormApp& t) { t.message(msg::NewConnectionForm{}); },
         {FieldId::Name, FieldId::Host, FieldId::Port, FieldId::User, FieldId::Group}},
        {"VNC",
         [](FormApp& t) {
             t.message(msg::NewConnectionForm{});
             t.message(msg::SetKind{Kind::Vnc});
         },
         {FieldId::Name, FieldId::Host, FieldId::Port, FieldId::Group}},
        {"Orvo",
         [](FormApp& t) {
             t.message(msg::NewConnectionForm{});
             t.message(msg::SetKind{Kind::Orvo});
         },
         {FieldId::Name, FieldId::Host}},
        {"RDP",
         [&](FormApp& t) { t.message(msg::EditConnection{rdp.id}); },
         {FieldId::Name, FieldId::Host, FieldId::Port, FieldId::User, FieldId::Group}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({rdp});
        c.open(*this);
        // What is drawn, in reading order, is what Tab walks.
        const auto fields = drawn_fields();
        std::vector<FieldId> reading;
        for (const auto& [field, rect] : fields)
            reading.push_back(field);
        std::sort(reading.begin(), reading.end(), [&](FieldId a, FieldId b) {
            const Rect ra = fields.at(a), rb = fields.at(b);
            return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
        });
        EXPECT_EQ(reading, c.order);

        // Tab walks the fields, then Authentication where the kind offers a choice, then
        // Protocol at the top, and wraps to Name.
        ASSERT_EQ(app->model.focused_field, FieldId::Name);
        std::vector<std::string> visited{stop_name(*app)};
        std::vector<std::string> expected;
        for (FieldId f : c.order)
            expected.push_back("field " + std::to_string(static_cast<int>(f)));
        if (c.name != std::string("Orvo"))
            expected.push_back("authentication");
        expected.push_back("protocol");
        expected.push_back(expected.front());
        while (visited.size() < expected.size()) {
            send(named(NamedKey::Tab));
            visited.push_back(stop_name(*app));
        }
        EXPECT_EQ(visited, expected);
        EXPECT_TRUE(app->input(FieldId::Name).focused());

        send(named(NamedKey::Tab, true));  // Shift+Tab stays
        EXPECT_EQ(app->model.focused_field, FieldId::Name);
    }
}

TEST_F(FormApp, TabSelectsTheTextSoTypedPortDigitsReplaceIt) {
    make();
    message(msg::NewConnectionForm{});
    type("Lab box");
    send(named(NamedKey::Tab));
    type("lab.example");
    send(named(NamedKey::Tab));
    EXPECT_EQ(app->model.focused_field, FieldId::Port);
    type("8a0b1");
    EXPECT_EQ(app->model.form.port, "801");
    EXPECT_EQ(app->input(FieldId::Port).text(), "801");
    EXPECT_EQ(app->input(FieldId::Port).cursor_pos(), 3u);

    send(named(NamedKey::Enter));
    EXPECT_TRUE(app->model.view.is<AppView::List>());
    EXPECT_FALSE(app->model.focused_field);
    const auto stored = read_profiles(document);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "Lab box");
    EXPECT_EQ(stored[0].host, "lab.example");
    EXPECT_EQ(stored[0].port, 801);
    EXPECT_EQ(app->model.selected, stored[0].id);
}

TEST_F(FormApp, RefusedSaveShowsEveryProblemAndFocusesTheFieldToMend) {
    struct Case {
        const char* name;
        std::function<void(FormApp&)> fill;
        std::optional<FieldId> focus;  // none: focus stays where it was (Group)
    };
    const Case cases[] = {
        {"a fresh form goes to Name", [](FormApp&) {}, FieldId::Name},
        {"a blank name goes to Name",
         [](FormApp& t) {
             t.app->model.form.name = "   ";
             t.app->model.form.host = "h";
         },
         FieldId::Name},
        {"a missing host goes to Host", [](FormApp& t) { t.app->model.form.name = "A"; },
         FieldId::Host},
        {"an Orvo host that is no endpoint goes to Host",
         [](FormApp& t) {
             t.message(msg::SetKind{Kind::Orvo});
             t.app->model.form.name = "A";
             t.app->model.form.host = "not-an-endpoint";
         },
         FieldId::Host},
        {"an empty port goes to Port",
         [](FormApp& t) {
             t.app->model.form.name = "A";
             t.app->model.form.host = "h";
             t.app->model.form.port = "";
         },
         FieldId::Port},
        {"a port out of range leaves focus",
         [](FormApp& t) {
             t.app->model.form.name = "A";
             t.app->model.form.host = "h";
             t.app->model.form.port = "70000";
         },
         std::nullopt},
        {"an authentication problem leaves focus",
         [](FormApp& t) {
             t.message(msg::SetKind{Kind::Vnc});
             t.app->model.form.name = "A";
             t.app->model.form.host = "h";
             t.app->model.form.auth = AuthMethod::PublicKey;
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        message(msg::NewConnectionForm{});
        c.fill(*this);
        message(msg::FocusField{FieldId::Group});
        EXPECT_EQ(shows_problem_line(), !shown_problems().empty());
        const auto save = region_of<msg::SaveForm>();
        ASSERT_TRUE(save);
        click(centre(*save));
        EXPECT_TRUE(app->model.view.is<AppView::Form>());
        EXPECT_TRUE(app->model.profiles.empty());
        EXPECT_TRUE(read_profiles(document).empty());
        EXPECT_TRUE(app->model.touch.submit_attempted);
        EXPECT_EQ(shown_problems(), validate_form(app->model.form));
        EXPECT_TRUE(shows_problem_line());
        EXPECT_EQ(app->model.focused_field, c.focus.value_or(FieldId::Group));
    }
}

TEST_F(FormApp, ProblemsShowOnceTheirFieldIsLeft) {
    make();
    message(msg::NewConnectionForm{});
    message(msg::SetKind{Kind::Vnc});
    app->model.form.auth = AuthMethod::PublicKey;  // not allowed for VNC
    struct Step {
        const char* name;
        std::function<void(FormApp&)> act;
        std::vector<std::string> shown;
    };
    const std::string auth_problem = "VNC profiles support password authentication only.";
    const Step steps[] = {
        {"nothing is shown while the first field is edited", [](FormApp& t) { t.type(" "); }, {}},
        {"leaving Name shows its problem",
         [](FormApp& t) { t.send(named(NamedKey::Tab)); },
         {"Name is required"}},
        {"typing into Host shows nothing new",
         [](FormApp& t) { t.type("x"); },
         {"Name is required"}},
        {"emptying Host and leaving it",
         [](FormApp& t) {
             t.send(named(NamedKey::Backspace));
             t.send(named(NamedKey::Tab));
         },
         {"Name is required", "Host is required"}},
        {"deleting the selected port and leaving it",
         [](FormApp& t) {
             t.send(named(NamedKey::Backspace));
             t.send(named(NamedKey::Tab));
         },
         {"Name is required", "Host is required", "Port must be 1–65535"}},
        {"mending the name hides its problem",
         [](FormApp& t) {
             // Group, Authentication and Protocol, then Name again.
             for (int i = 0; i < 3; ++i)
                 t.send(named(NamedKey::Tab));
             t.type("A");
         },
         {"Host is required", "Port must be 1–65535"}},
        {"a save attempt adds the authentication problem",
         [](FormApp& t) { t.send(named(NamedKey::Enter)); },
         {"Host is required", "Port must be 1–65535", auth_problem}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act(*this);
        EXPECT_EQ(shown_problems(), s.shown);
        EXPECT_EQ(shows_problem_line(), !s.shown.empty());
    }
}

TEST_F(FormApp, ControlsSendTheirMessages) {
    const ConnectionProfile edited = saved("Box", Kind::Ssh);
    struct Case {
        const char* name;
        std::function<bool(const ShellMessage&)> control;
        std::function<void(const RemoteApp&)> check;
    };
    const Case cases[] = {
        {"the VNC segment",
         [](const ShellMessage& m) {
             const auto* k = std::get_if<msg::SetKind>(&m);
             return k && k->kind == Kind::Vnc;
         },
         [](const RemoteApp& a) {
             EXPECT_EQ(a.model.form.kind, Kind::Vnc);
             EXPECT_EQ(a.model.form.user, "ann");  // kept in the state, not drawn
         }},
        {"the public-key segment",
         [](const ShellMessage& m) {
             const auto* k = std::get_if<msg::SetAuth>(&m);
             return k && k->auth == AuthMethod::PublicKey;
         },
         [](const RemoteApp& a) { EXPECT_EQ(a.model.form.auth, AuthMethod::PublicKey); }},
        {"the port field",
         [](const ShellMessage& m) {
             const auto* f = std::get_if<msg::FocusField>(&m);
             return f && f->field == FieldId::Port;
         },
         [](const RemoteApp& a) {
             EXPECT_EQ(a.model.focused_field, FieldId::Port);
             EXPECT_TRUE(a.model.touch.name);
         }},
        {"Cancel", [](const ShellMessage& m) { return std::holds_alternative<msg::CancelForm>(m); },
         [](const RemoteApp& a) {
             EXPECT_TRUE(a.model.view.is<AppView::List>());
             EXPECT_EQ(a.model.form.name, "Box");  // kept until the form opens again
         }},
        {"Delete",
         [&](const ShellMessage& m) {
             const auto* d = std::get_if<msg::RequestDelete>(&m);
             return d && d->id == edited.id;
         },
         [](const RemoteApp& a) { EXPECT_TRUE(a.model.confirmation.has_value()); }},
        {"Save", [](const ShellMessage& m) { return std::holds_alternative<msg::SaveForm>(m); },
         [&](const RemoteApp& a) {
             EXPECT_TRUE(a.model.view.is<AppView::List>());
             EXPECT_EQ(a.model.selected, edited.id);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({edited});
        message(msg::EditConnection{edited.id});
        const auto rect = region(c.control);
        ASSERT_TRUE(rect);
        click(centre(*rect));
        c.check(*app);
    }
}

// Protocol and Authentication are Tab stops: Left, Right and Space change them as a click on a
// segment would, and no key typed there reaches a text field.
TEST_F(FormApp, ProtocolAndAuthenticationChangeFromTheKeyboard) {
    const auto tabs = [](int n) { return std::vector<KeyEvent>(n, named(NamedKey::Tab)); };
    // From Name: five Tabs reach Authentication on a fresh SSH form, six reach Protocol.
    struct Case {
        const char* name;
        std::vector<KeyEvent> keys;
        Kind kind;
        AuthMethod auth;
        std::string port;
        std::string focus;
    };
    const Case cases[] = {
        {"Right picks public key", then(tabs(5), {named(NamedKey::ArrowRight)}), Kind::Ssh,
         AuthMethod::PublicKey, "22", "authentication"},
        {"Space steps and wraps", then(tabs(5), {named(NamedKey::Space), named(NamedKey::Space)}),
         Kind::Ssh, AuthMethod::Password, "22", "authentication"},
        {"a space character steps too", then(tabs(5), {character(" ")}), Kind::Ssh,
         AuthMethod::PublicKey, "22", "authentication"},
        {"Right on Protocol picks VNC and its port", then(tabs(6), {named(NamedKey::ArrowRight)}),
         Kind::Vnc, AuthMethod::Password, "5900", "protocol"},
        {"Left from SSH wraps to Orvo", then(tabs(6), {named(NamedKey::ArrowLeft)}), Kind::Orvo,
         AuthMethod::DeviceIdentity, "", "protocol"},
        {"through Orvo and back to VNC",
         then(tabs(6), {named(NamedKey::ArrowRight), named(NamedKey::ArrowRight),
                        named(NamedKey::ArrowLeft)}),
         Kind::Vnc, AuthMethod::Password, "5900", "protocol"},
        {"public key falls back when VNC is chosen",
         then(tabs(5),
              {named(NamedKey::ArrowRight), named(NamedKey::Tab), named(NamedKey::ArrowRight)}),
         Kind::Vnc, AuthMethod::Password, "5900", "protocol"},
        {"letters and Shift+Right change nothing",
         then(tabs(6), {character("x"), named(NamedKey::ArrowRight, true)}), Kind::Ssh,
         AuthMethod::Password, "22", "protocol"},
        {"arrows in a text field stay the field's", then(tabs(2), {named(NamedKey::ArrowRight)}),
         Kind::Ssh, AuthMethod::Password, "22", "field 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        message(msg::NewConnectionForm{});
        for (const auto& key : c.keys)
            send(key);
        EXPECT_EQ(app->model.form.kind, c.kind);
        EXPECT_EQ(app->model.form.auth, c.auth);
        EXPECT_EQ(app->model.form.port, c.port);
        EXPECT_EQ(app->input(FieldId::Port).text(), c.port);
        EXPECT_EQ(stop_name(*app), c.focus);
        EXPECT_EQ(app->model.form.name, "");
        EXPECT_TRUE(app->model.view.is<AppView::Form>());
        // Assistive tools see the same focus: on the checked option of the focused group.
        orvo_ui::a11y::AccessNode tree = app->accessibility_tree();
        const std::string kind_id = "remote.kind:" + std::string(kind_document_text(c.kind));
        const auto* option = orvo_ui::a11y::find_node(tree, kind_id);
        ASSERT_TRUE(option);
        EXPECT_EQ(option->states.has(orvo_ui::a11y::State::Focused), c.focus == "protocol");
        const auto* name = orvo_ui::a11y::find_node(tree, "remote.field:name");
        ASSERT_TRUE(name);
        EXPECT_FALSE(name->states.has(orvo_ui::a11y::State::Focused));
    }
}

TEST_F(FormApp, TheFocusedControlWearsTheAccentRing) {
    // The left edge of the control whose segments send `is`, half way down.
    const auto edge = [&](std::function<bool(const ShellMessage&)> is) {
        std::optional<Rect> whole;
        for (const auto& r : app->chrome.hit_regions) {
            if (is(r.message))
                whole = whole ? Rect{whole->left, whole->top, r.rect.right, r.rect.bottom} : r.rect;
        }
        EXPECT_TRUE(whole);
        const Rect w = whole.value_or(Rect{});
        return image.pixel(static_cast<int>(std::ceil(w.left)),
                           static_cast<int>((w.top + w.bottom) / 2));
    };
    const auto protocol = [](const ShellMessage& m) {
        return std::holds_alternative<msg::SetKind>(m);
    };
    const auto auth = [](const ShellMessage& m) { return std::holds_alternative<msg::SetAuth>(m); };
    const auto accent = [](QRgb px) {
        return std::abs(qRed(px) - 0x4F) < 24 && std::abs(qGreen(px) - 0x8C) < 24 &&
               std::abs(qBlue(px) - 0xFF) < 24;
    };
    struct Case {
        const char* name;
        int tabs;
        bool click_away;
        bool protocol_ring;
        bool auth_ring;
    };
    const Case cases[] = {
        {"Name focused", 0, false, false, false},
        {"Authentication focused", 5, false, false, true},
        {"Protocol focused", 6, false, true, false},
        {"a click beside the form takes the focus away", 6, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        message(msg::NewConnectionForm{});
        for (int i = 0; i < c.tabs; ++i)
            send(named(NamedKey::Tab));
        if (c.click_away)
            click(Point{1200, 760});
        EXPECT_EQ(accent(edge(protocol)), c.protocol_ring);
        EXPECT_EQ(accent(edge(auth)), c.auth_ring);
    }
}

// A port nobody chose follows the kind; one the user typed stays.
TEST_F(FormApp, ClickingAKindReplacesTheOldKindsDefaultPortOnly) {
    const auto kind_segment = [&](Kind kind) {
        return centre(*region([kind](const ShellMessage& m) {
            const auto* k = std::get_if<msg::SetKind>(&m);
            return k && k->kind == kind;
        }));
    };
    make();
    message(msg::NewConnectionForm{});
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string port;
    };
    const Step steps[] = {
        {"a fresh form to VNC", [&] { click(kind_segment(Kind::Vnc)); }, "5900"},
        {"back to SSH", [&] { click(kind_segment(Kind::Ssh)); }, "22"},
        {"a typed port",
         [&] {
             send(named(NamedKey::Tab));
             send(named(NamedKey::Tab));
             type("2222");
         },
         "2222"},
        {"stays on VNC", [&] { click(kind_segment(Kind::Vnc)); }, "2222"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(app->model.form.port, s.port);
        EXPECT_EQ(app->input(FieldId::Port).text(), s.port);
    }
}

TEST_F(FormApp, DeviceCardsPickTheirDeviceAndShowTheChosenOne) {
    make();
    message(msg::NewConnectionForm{});
    EXPECT_FALSE(region_of<msg::PickDevice>()) << "devices show for Orvo only";
    message(msg::SetKind{Kind::Orvo});
    std::vector<Rect> cards;
    for (const auto& r : app->chrome.hit_regions) {
        if (std::holds_alternative<msg::PickDevice>(r.message))
            cards.push_back(r.rect);
    }
    ASSERT_EQ(cards.size(), app->model.devices.size());
    click(centre(cards[2]));
    EXPECT_EQ(app->model.form.name, "Living Room TV");
    EXPECT_EQ(app->model.form.host, app->model.devices[2].endpoint_id);
    EXPECT_EQ(app->model.focused_field, FieldId::Name);
    EXPECT_EQ(app->input(FieldId::Name).text(), "Living Room TV");
    // The picked card wears the accent edge along its left side; the others do not.
    const auto edge_at = [&](const Rect& card) {
        const QColor c =
            image.pixelColor(static_cast<int>(card.left + 1), static_cast<int>(centre(card).y));
        return c.blue() > 200 && c.red() < 120;
    };
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(edge_at(cards[i]), i == 2) << "card " << i;
    }
}

TEST_F(FormApp, EditedFavouriteKeepsItsMarksWhenSaved) {
    ConnectionProfile p = saved("Box", Kind::Ssh);
    p.favorite = true;
    p.last_used = "12m ago";
    p.presence = Presence::Online;
    make({p});
    message(msg::EditConnection{p.id});
    type(" two");
    send(named(NamedKey::Enter));
    const auto* after = app->find_profile(p.id);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->name, "Box two");
    EXPECT_TRUE(after->favorite);
    EXPECT_EQ(after->last_used, "12m ago");
    EXPECT_EQ(after->presence, Presence::Online);
    EXPECT_EQ(app->model.profiles.size(), 1u);
}

// A form taller than the window scrolls: the wheel brings the footer whole into view (clear of
// a notice banner), every Tab stop is scrolled into view, and the footer's buttons never
// overlap however narrow the column is, so Save and Delete are always reachable.
TEST_F(FormApp, AFormTallerThanTheWindowScrollsToEveryFieldAndItsFooter) {
    const ConnectionProfile ssh = saved("Lab box", Kind::Ssh);
    const struct {
        const char* name;
        double width, height;
        bool editing;
        Kind kind;
        bool notice;
        bool scrolls;
    } cases[] = {
        {"short wide window, edit", 1280, 480, true, Kind::Ssh, false, true},
        {"short wide window with a notice", 1280, 480, true, Kind::Ssh, true, true},
        {"420 wide, edit", 420, 640, true, Kind::Ssh, false, false},
        {"420 wide and short, edit", 420, 520, true, Kind::Ssh, false, true},
        {"360 wide, new Orvo with devices", 360, 640, false, Kind::Orvo, false, true},
        {"300 wide, edit", 300, 560, true, Kind::Ssh, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({ssh}, c.width, c.height);
        if (c.editing) {
            message(msg::EditConnection{ssh.id});
        } else {
            message(msg::NewConnectionForm{});
            message(msg::SetKind{c.kind});
        }
        if (c.notice)
            app->model.notice = "Action cancelled. No connection or profile was changed.";
        paint();
        EXPECT_EQ(app->chrome.form_scroll_max > 0.0, c.scrolls);
        const double visible_bottom =
            c.height - notice_room(*text, app->chrome.bounds, app->model.notice);

        // Every Tab stop is drawn whole inside the window once focus reaches it.
        for (int i = 0; i < 6; ++i) {
            send(named(NamedKey::Tab));
            const auto fields = drawn_fields();
            ASSERT_TRUE(fields.count(*app->model.focused_field));
            const Rect f = fields.at(*app->model.focused_field);
            EXPECT_DOUBLE_EQ(f.height(), 40) << "focused field cut";
            EXPECT_GE(f.top, 0);
            EXPECT_LE(f.bottom, visible_bottom);
        }

        // The wheel's end shows the whole footer, its buttons apart from each other.
        send(orvo_ui::WheelEvent{
            {c.width / 2, 200}, orvo_ui::WheelEvent::Unit::Lines, 0, -100, 1, {}});
        EXPECT_DOUBLE_EQ(app->chrome.form_scroll, app->chrome.form_scroll_max);
        std::vector<Rect> buttons{*region_of<msg::SaveForm>(), *region_of<msg::CancelForm>()};
        if (c.editing) {
            const auto del = region_of<msg::RequestDelete>();
            ASSERT_TRUE(del.has_value());
            buttons.push_back(*del);
        }
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_DOUBLE_EQ(buttons[i].height(), 40) << i;
            EXPECT_LE(buttons[i].bottom, visible_bottom) << i;
            EXPECT_GE(buttons[i].left, 64) << i;
            EXPECT_LE(buttons[i].right, c.width) << i;
            for (std::size_t j = i + 1; j < buttons.size(); ++j) {
                const Rect a = buttons[i], b = buttons[j];
                EXPECT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top ||
                            b.bottom <= a.top)
                    << i << " overlaps " << j;
            }
        }
        // And the wheel back up returns to the top.
        send(orvo_ui::WheelEvent{
            {c.width / 2, 200}, orvo_ui::WheelEvent::Unit::Lines, 0, 100, 1, {}});
        EXPECT_DOUBLE_EQ(app->chrome.form_scroll, 0.0);
        EXPECT_GE(drawn_fields().at(FieldId::Name).top, 72);
        send(orvo_ui::WheelEvent{
            {c.width / 2, 200}, orvo_ui::WheelEvent::Unit::Lines, 0, -100, 1, {}});

        if (c.editing) {
            click(centre(*region_of<msg::RequestDelete>()));
            ASSERT_TRUE(app->model.confirmation.has_value());
            EXPECT_TRUE(std::holds_alternative<PendingConfirmation::Delete>(
                app->model.confirmation->value));
        } else {
            click(centre(*region_of<msg::CancelForm>()));
            EXPECT_TRUE(app->model.view.is<AppView::List>());
        }
    }
}

// A window that holds the whole form has nothing to scroll, and opening a form starts at its top.
TEST_F(FormApp, AFormThatFitsDoesNotScrollAndReopensAtItsTop) {
    make({}, 1280, 800);
    message(msg::NewConnectionForm{});
    EXPECT_DOUBLE_EQ(app->chrome.form_scroll_max, 0.0);
    send(orvo_ui::WheelEvent{{600, 300}, orvo_ui::WheelEvent::Unit::Lines, 0, -5, 1, {}});
    EXPECT_DOUBLE_EQ(app->chrome.form_scroll, 0.0);

    make({}, 1280, 400);
    message(msg::NewConnectionForm{});
    send(orvo_ui::WheelEvent{{600, 300}, orvo_ui::WheelEvent::Unit::Lines, 0, -5, 1, {}});
    EXPECT_GT(app->chrome.form_scroll, 0.0);
    message(msg::ShowConnections{});
    message(msg::NewConnectionForm{});
    EXPECT_DOUBLE_EQ(app->chrome.form_scroll, 0.0);
    EXPECT_DOUBLE_EQ(drawn_fields().at(FieldId::Name).height(), 40);
}

// The column at both review sizes, every kind, new and edit: sections never overlap and stay
// inside the column, which stays inside the content area.
TEST_F(FormApp, LayoutKeepsEverySectionInsideTheColumn) {
    const struct {
        const char* name;
        double content_left;
        double width;
    } windows[] = {{"wide", 64, 1280}, {"narrow", 64, 600}, {"small", 64, 480}};
    for (const auto& w : windows) {
        for (Kind kind : kAllKinds) {
            for (bool editing : {false, true}) {
                SCOPED_TRACE(std::string(w.name) + " " + std::string(kind_label(kind)) +
                             (editing ? " edit" : " new"));
                FormState form = with_kind(FormState{}, kind);
                const Rect content{w.content_left, 0, w.width, 800};
                const std::string long_message =
                    form_message({"Name is required", "Host is required", "Port must be 1–65535",
                                  "SSH profiles support password or public-key authentication."});
                const FormLayout l = layout_form(*text, content, form, editing, 4, long_message);
                const double width = std::min(content.width() - 48, 560.0);
                EXPECT_DOUBLE_EQ(l.column.width(), width);
                EXPECT_DOUBLE_EQ(l.column.left - content.left, content.right - l.column.right);
                EXPECT_DOUBLE_EQ(l.protocol.top, 72 + text->line_height(12) + 4);

                std::vector<Rect> parts{l.protocol, l.auth, l.save, l.cancel};
                if (l.rdp_notice)
                    parts.push_back(*l.rdp_notice);
                if (l.del)
                    parts.push_back(*l.del);
                parts.insert(parts.end(), l.devices.begin(), l.devices.end());
                for (const auto& f : l.fields) {
                    if (f)
                        parts.push_back(*f);
                }
                for (std::size_t i = 0; i < parts.size(); ++i) {
                    EXPECT_GE(parts[i].left, l.column.left - 1e-9) << i;
                    EXPECT_LE(parts[i].right, l.column.right + 1e-9) << i;
                    EXPECT_LE(parts[i].bottom, 800) << i;
                    for (std::size_t j = i + 1; j < parts.size(); ++j) {
                        const bool apart =
                            parts[i].right <= parts[j].left || parts[j].right <= parts[i].left ||
                            parts[i].bottom <= parts[j].top || parts[j].bottom <= parts[i].top;
                        EXPECT_TRUE(apart) << i << " overlaps " << j;
                    }
                }
                // The footer message wraps inside the column and pushes the buttons down.
                for (const auto& line : l.message_lines)
                    EXPECT_LE(text->measure(line, kFormMessageSize), width + 1e-9) << line;
                const double message_bottom =
                    l.message_at.y + text->line_height(kFormMessageSize) *
                                         static_cast<double>(l.message_lines.size());
                EXPECT_GE(l.save.top, message_bottom);
                EXPECT_EQ(l.rdp_notice.has_value(), kind == Kind::Rdp);
                EXPECT_EQ(l.devices.size(), kind == Kind::Orvo ? 4u : 0u);
                EXPECT_EQ(l.del.has_value(), editing);
                if (kind != Kind::Orvo) {
                    EXPECT_DOUBLE_EQ(l.field(FieldId::Port)->width(), 118);
                    EXPECT_DOUBLE_EQ(l.field(FieldId::Port)->left - l.field(FieldId::Host)->right,
                                     12);
                }
                for (const auto& line : l.auth_lines)
                    EXPECT_LE(text->measure(line, kFormMessageSize), width - 24 + 1e-9) << line;
                for (const auto& line : l.rdp_lines)
                    EXPECT_LE(text->measure(line, 11.5), width - 24 + 1e-9) << line;
            }
        }
    }
}

}  // namespace
}  // namespace remote
