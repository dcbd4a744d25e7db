// The shell's own keyboard and pointer rules through real input events on a painted app: a held
// key acts once, a click is a press and a release on the same target, and a session ending out
// of sight leaves the view and the keyboard focus where the user works.

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actions/resources.hpp"
#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"
#include "support/env_override.hpp"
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

ConnectionProfile machine(std::string name) {
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = std::move(name);
    p.kind = ConnectionKind::Ssh;
    // Nothing listens there: a session started by mistake fails at once and reaches no one.
    p.host = "127.0.0.1";
    p.port = 1;
    p.user = "ann";
    return p;
}

Point centre(Rect r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A key held down as X delivers it through Qt: the press, then for each auto-repeat a release
// and a press both marked as repeats, then the final release.
std::vector<KeyEvent> held(KeyEvent key, int repeats) {
    std::vector<KeyEvent> out{key};
    for (int i = 0; i < repeats; ++i) {
        KeyEvent up = key;
        up.pressed = false;
        up.repeat = true;
        KeyEvent down = key;
        down.repeat = true;
        out.push_back(up);
        out.push_back(down);
    }
    KeyEvent up = key;
    up.pressed = false;
    out.push_back(up);
    return out;
}

// Only the auto-repeats and the release of a key held down before the test looked.
std::vector<KeyEvent> repeats_only(KeyEvent key, int repeats) {
    std::vector<KeyEvent> all = held(std::move(key), repeats);
    all.erase(all.begin());
    return all;
}

class ShellInput : public ::testing::Test {
  public:
    void SetUp() override {
        test_support::ensure_qt_app();
        text.emplace();
        env.set("REMOTE_LIVE_SESSIONS", "1");  // Enter on a row asks before connecting
    }

    void make(std::vector<ConnectionProfile> profiles) {
        document = ProfileDocument{};
        app = std::make_unique<RemoteApp>(std::move(profiles), std::vector<DeviceEntry>{});
        register_codecs(*app->action_registry_mut());
        app->set_reduce_motion(true);
        app->layout(Rect::from_xywh(0, 0, 1280, 800), Point{0, 0});
        for (const auto& p : app->model.profiles) {
            write_profile(document, p);
        }
        (void)document.commit();
        app->document_changed(document);
        paint();
    }
    void paint() { testing::paint_frame(*app, image, *text, now); }
    // Every event reaches the app the way the launcher delivers it: inside a document callback,
    // and a frame follows.
    void send(const orvo_ui::InputEvent& event) {
        app->set_document_context(&document);
        app->input_event(event);
        app->set_document_context(nullptr);
        paint();
    }
    void keys(const std::vector<KeyEvent>& events) {
        for (const auto& e : events) {
            send(e);
        }
    }
    void type(std::string_view s) {
        for (char c : s) {
            keys(held(character(std::string(1, c)), 0));
        }
    }
    void message(const ShellMessage& m) {
        app->set_document_context(&document);
        app->handle(m);
        app->set_document_context(nullptr);
        paint();
    }
    void press(Point at) {
        send(orvo_ui::PointerMoved{at});
        send(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, true, {}});
    }
    void release(Point at) {
        send(orvo_ui::PointerMoved{at});
        send(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, false, {}});
    }
    // The centre of the last frame's region whose message equals `m`.
    Point at(const ShellMessage& m) const {
        for (const auto& r : app->chrome.hit_regions) {
            if (r.message == m) {
                return centre(r.rect);
            }
        }
        ADD_FAILURE() << "no such region in the last frame";
        return {-1, -1};
    }
    // Another replica deletes the profile; the document tells the shell.
    void delete_elsewhere(const Uuid& id) {
        delete_profile(document, id);
        (void)document.commit();
        app->document_changed(document);
        paint();
    }

    test_support::EnvOverride env;
    std::optional<orvo_ui::text_render::TextRenderer> text;
    std::unique_ptr<RemoteApp> app;
    ProfileDocument document;
    QImage image{1280, 800, QImage::Format_ARGB32_Premultiplied};
    Clock::time_point now = Clock::now();
};

// A held key's auto-repeats never confirm a dialog, open one or save a form; arrows and typing
// repeat as before.
TEST_F(ShellInput, AHeldKeyActsOnceWhereActingTwiceWouldDoMore) {
    struct Case {
        const char* name;
        std::function<void(ShellInput&)> before;
        std::vector<KeyEvent> keys;
        bool form;
        bool confirmation;
        std::size_t profiles;
        std::string selected;
        std::string field_text;  // of the focused field, when one is focused
    };
    const auto down = named(NamedKey::ArrowDown);
    const std::vector<Case> cases = {
        {"held Enter on a row asks once and never confirms", [](ShellInput&) {},
         held(named(NamedKey::Enter), 3), false, true, 2, "alpha", ""},
        {"held Enter on an open dialog leaves it open",
         [](ShellInput& t) { t.message(msg::RequestConnect{*t.app->model.selected}); },
         repeats_only(named(NamedKey::Enter), 3), false, true, 2, "alpha", ""},
        {"held Enter saves a form once and then asks nothing of the saved row",
         [](ShellInput& t) {
             t.message(msg::NewConnectionForm{});
             t.type("gamma");
             t.message(msg::FocusField{FieldId::Host});
             t.type("10.0.0.9");
             t.message(msg::FocusField{FieldId::User});
             t.type("ann");
         },
         held(named(NamedKey::Enter), 3), false, false, 3, "gamma", ""},
        {"held Ctrl+N opens one fresh form and keeps what is typed into it", [](ShellInput&) {},
         [] {
             auto k = held(character("n", true), 0);
             k.insert(k.end() - 1, character("x"));
             KeyEvent again = character("n", true);
             again.repeat = true;
             k.insert(k.end() - 1, again);
             return k;
         }(),
         true, false, 2, "alpha", "x"},
        {"arrow repeats keep moving the selection", [](ShellInput&) {}, held(down, 1), false, false,
         2, "beta", ""},
        // "nn" still matches both rows (their user is "ann"), so the selection stays put.
        {"typing repeats into a focused field",
         [](ShellInput& t) { t.message(msg::FocusField{FieldId::Search}); },
         held(character("n"), 1), false, false, 2, "alpha", "nn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({machine("beta"), machine("alpha")});
        ASSERT_EQ(app->find_profile(*app->model.selected)->name, "alpha");
        c.before(*this);
        keys(c.keys);
        EXPECT_EQ(app->model.view.is<AppView::Form>(), c.form);
        EXPECT_EQ(app->model.confirmation.has_value(), c.confirmation);
        EXPECT_FALSE(app->session_status().has_value()) << "no session was started";
        EXPECT_EQ(app->model.profiles.size(), c.profiles);
        ASSERT_TRUE(app->model.selected);
        EXPECT_EQ(app->find_profile(*app->model.selected)->name, c.selected);
        if (app->model.focused_field) {
            EXPECT_EQ(app->input(*app->model.focused_field).text(), c.field_text);
        } else {
            EXPECT_EQ(c.field_text, "");
        }
    }
}

// A session ending out of sight changes nothing the user is working in; only a shown session
// view gives way to the list, and then nothing keeps the keyboard.
TEST_F(ShellInput, ASessionEndingElsewhereLeavesTheViewAndItsFieldAlone) {
    enum class Working { Form, Search, Session };
    struct Case {
        const char* name;
        Working working;
        bool form_after;
        std::optional<FieldId> focus_after;
        std::string typed_into;  // the focused field's text after typing "ab" at the end
    };
    const Case cases[] = {
        {"typing a new connection", Working::Form, true, FieldId::Name, "Newab"},
        {"searching the list", Working::Search, false, FieldId::Search, "alab"},
        {"watching the session", Working::Session, false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({machine("alpha"), machine("beta")});
        const Uuid live = app->model.profiles[0].id;
        message(msg::Connect{live});
        ASSERT_TRUE(app->model.view.is<AppView::Session>());
        if (c.working == Working::Form) {
            keys(held(character("n", true), 0));
            type("New");
        } else if (c.working == Working::Search) {
            message(msg::ShowConnections{});
            keys(held(character("/"), 0));
            type("al");
        }
        delete_elsewhere(live);
        EXPECT_FALSE(app->session_status().has_value()) << "the session ended";
        EXPECT_EQ(app->model.view.is<AppView::Form>(), c.form_after);
        EXPECT_EQ(app->model.view.is<AppView::List>(), !c.form_after);
        EXPECT_EQ(app->model.focused_field, c.focus_after);
        type("ab");
        for (FieldId field : kAllFields) {
            SCOPED_TRACE(static_cast<int>(field));
            EXPECT_EQ(app->input(field).focused(), c.focus_after == field);
            if (c.focus_after == field) {
                EXPECT_EQ(app->model_text(field), c.typed_into);
            } else if (field != FieldId::Name || c.working != Working::Form) {
                EXPECT_EQ(app->model_text(field).find("ab"), std::string::npos)
                    << "a field out of sight took the keys";
            }
        }
    }
}

// Enter on a row that cannot connect opens its session view at once; the search field it was
// typed in keeps nothing of the keyboard.
TEST_F(ShellInput, EnterFromTheSearchIntoASessionViewLeavesTheSearchField) {
    env.set("REMOTE_LIVE_SESSIONS", std::nullopt);
    make({machine("alpha"), machine("beta")});
    keys(held(character("/"), 0));
    type("be");
    keys(held(named(NamedKey::Enter), 0));
    ASSERT_TRUE(app->model.view.is<AppView::Session>());
    EXPECT_EQ(app->model.focused_field, std::nullopt);
    EXPECT_FALSE(app->input(FieldId::Search).focused());
    type("x");
    EXPECT_EQ(app->model.search_text, "be");
    // Ctrl+N then opens a fresh form with nothing carried over from the search.
    keys(held(character("n", true), 0));
    EXPECT_EQ(app->model.focused_field, FieldId::Name);
    EXPECT_EQ(app->model.form.name, "");
}

// A click is a press and a release on the same target; a drag begun in a field stays with it.
TEST_F(ShellInput, AReleaseActsOnlyOnTheTargetItsPressLandedOn) {
    enum class After { List, Form, Dialog, Deleted };
    struct Case {
        const char* name;
        bool dialog;  // a delete confirmation is open first
        std::function<ShellMessage(const ConnectionProfile&, const ConnectionProfile&)> pressed;
        std::function<ShellMessage(const ConnectionProfile&, const ConnectionProfile&)> released;
        After after;
        std::optional<FieldId> focus;
    };
    using P = const ConnectionProfile&;
    const auto search = [](P, P) -> ShellMessage { return msg::FocusField{FieldId::Search}; };
    const auto edit_a = [](P a, P) -> ShellMessage { return msg::EditConnection{a.id}; };
    const auto edit_b = [](P, P b) -> ShellMessage { return msg::EditConnection{b.id}; };
    const auto confirm = [](P, P) -> ShellMessage { return msg::Confirm{}; };
    const auto cancel = [](P, P) -> ShellMessage { return msg::CancelConfirmation{}; };
    const auto row_b = [](P, P b) -> ShellMessage { return msg::Select{b.id}; };
    const std::vector<Case> cases = {
        {"a drag from the search released over Edit", false, search, edit_a, After::List,
         FieldId::Search},
        {"a press on one Edit released on another", false, edit_a, edit_b, After::List,
         std::nullopt},
        {"a press on Edit released on it", false, edit_a, edit_a, After::Form, FieldId::Name},
        {"a press under the dialog released on Confirm", true, row_b, confirm, After::Dialog,
         std::nullopt},
        {"a press on Cancel released on Confirm", true, cancel, confirm, After::Dialog,
         std::nullopt},
        {"a press on Confirm released on it", true, confirm, confirm, After::Deleted, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({machine("alpha"), machine("beta")});
        const ConnectionProfile a = app->model.profiles[0];
        const ConnectionProfile b = app->model.profiles[1];
        if (c.dialog) {
            message(msg::RequestDelete{a.id});
        }
        const Point from = at(c.pressed(a, b));
        press(from);
        release(at(c.released(a, b)));
        EXPECT_EQ(app->model.view.is<AppView::Form>(), c.after == After::Form);
        EXPECT_EQ(app->model.confirmation.has_value(), c.after == After::Dialog);
        EXPECT_EQ(app->model.profiles.size(), c.after == After::Deleted ? 1U : 2U);
        EXPECT_EQ(app->model.focused_field, c.focus);
    }
}

// A selection dragged out of the search field ends there and keeps the field focused.
TEST_F(ShellInput, ADragOutOfTheSearchFieldSelectsAndKeepsTheField) {
    make({machine("alpha")});
    keys(held(character("/"), 0));
    type("alpha");
    const Rect field = app->input(FieldId::Search).rect();
    press(Point{field.right - 2, centre(field).y});
    release(Point{field.left - 40, field.bottom + 200});  // beside the field, over no target
    EXPECT_EQ(app->model.focused_field, FieldId::Search);
    EXPECT_TRUE(app->input(FieldId::Search).focused());
    type("z");
    EXPECT_EQ(app->model.search_text, "z") << "the drag selected the whole text";
}

}  // namespace
}  // namespace remote
