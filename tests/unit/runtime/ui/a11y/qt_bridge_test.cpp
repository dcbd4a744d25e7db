#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/ui/a11y/qt_bridge.hpp"
#include "runtime/ui/app.hpp"
#include "runtime/ui/document_host.hpp"
#include "runtime/ui/persist/persistent_document.hpp"
#include "runtime/ui/window.hpp"
#include "support/qt_app.hpp"
#include "support/temp_dir.hpp"

namespace {

using orvo_ui::Rect;
using orvo_ui::a11y::AccessNode;
using orvo_ui::a11y::Action;
using orvo_ui::a11y::ActionKind;
using orvo_ui::a11y::Role;
using orvo_ui::a11y::State;

AccessNode node(std::string id, Role role, std::string label, bool target = false) {
    AccessNode n;
    n.id = std::move(id);
    n.role = role;
    n.label = std::move(label);
    n.target = target;
    return n;
}

// Window > [toolbar > [nav], page > [heading, field, list > [one > [fav], two], kind, note]]
AccessNode sample_tree() {
    AccessNode nav = node("t.nav", Role::Button, "Open navigation", true);
    nav.description = "Show the list";
    nav.bounds = Rect::from_xywh(10, 20, 100, 30);
    AccessNode field = node("t.field:search", Role::TextField, "Search", true);
    field.value = "ab";
    field.states = {State::Focused, State::Focusable};
    field.bounds = Rect::from_xywh(10, 60, 200, 30);
    AccessNode one = node("t.item:1", Role::ListItem, "One", true);
    one.value = "one.example";
    one.states.set(State::Selected);
    one.children = {node("t.item:1:fav", Role::ToggleButton, "Add to favourites", true)};
    AccessNode kind = node("t.kind:ssh", Role::RadioButton, "SSH", true);
    kind.states.set(State::Checked);
    AccessNode note = node("t.note", Role::Text, "Nothing yet");
    note.states.set(State::Live);
    AccessNode root = node("", Role::Window, "Fake");
    root.bounds = Rect::from_xywh(0, 0, 400, 300);
    return root.with_children({
        node("", Role::Toolbar, "Navigation").with_children({nav}),
        node("", Role::Group, "Page")
            .with_children(
                {node("t.heading", Role::Heading, "Things"), field,
                 node("t.list", Role::List, "Saved")
                     .with_children({one, node("t.item:2", Role::ListItem, "Two", true)}),
                 kind, note}),
    });
}

class FakeApp : public orvo_ui::app::App {
  public:
    std::string_view type_name() const override { return "fake"; }
    AccessNode accessibility_tree() override {
        ++tree_calls;
        return tree;
    }
    bool accessibility_action(std::string_view target, const Action& action) override {
        received.emplace_back(std::string(target), action);
        acted_with_document = document != nullptr;
        return accept;
    }
    void set_document_context(orvo_ui::doc::Document* d) override { document = d; }
    void input_event(const orvo_ui::InputEvent&) override {
        if (on_input)
            on_input(tree);
    }

    AccessNode tree = sample_tree();
    int tree_calls = 0;
    bool accept = true;
    std::vector<std::pair<std::string, Action>> received;
    std::function<void(AccessNode&)> on_input;
    orvo_ui::doc::Document* document = nullptr;
    bool acted_with_document = false;
};

AccessNode& page(AccessNode& root) {
    return root.children[1];
}
AccessNode& list(AccessNode& root) {
    return page(root).children[2];
}

// What a tool heard, taken when the event was sent.
struct Heard {
    QAccessible::Event type;
    QString name;
    bool valid;
    QString parent_name;
    QAccessible::State changed;
};

class BridgeTest : public ::testing::Test {
  protected:
    BridgeTest() { test_support::ensure_qt_app(); }

    void SetUp() override { window_ = std::make_unique<orvo_ui::AppWindow>(app); }

    orvo_ui::AppWindow& window() { return *window_; }
    QAccessibleInterface* root() { return QAccessible::queryAccessibleInterface(window_.get()); }
    QAccessibleInterface* at(std::initializer_list<int> path) {
        QAccessibleInterface* iface = root();
        for (int index : path)
            iface = iface == nullptr ? nullptr : iface->child(index);
        return iface;
    }
    // Something changed the application: what the window does after every callback.
    void changed() { window().schedule(); }

    void listen() {
        window().accessibility().set_event_sink(
            {[] { return true; },
             [this](QAccessibleEvent& event) {
                 QAccessibleInterface* iface = event.accessibleInterface();
                 Heard h{event.type(), {}, false, {}, {}};
                 if (iface != nullptr) {
                     h.name = iface->text(QAccessible::Name);
                     h.valid = iface->isValid();
                     if (QAccessibleInterface* up = iface->parent())
                         h.parent_name = up->text(QAccessible::Name);
                 }
                 if (event.type() == QAccessible::StateChanged)
                     h.changed = static_cast<QAccessibleStateChangeEvent&>(event).changedStates();
                 heard.push_back(h);
             }});
    }
    std::vector<std::pair<QAccessible::Event, QString>> heard_names() const {
        std::vector<std::pair<QAccessible::Event, QString>> out;
        for (const Heard& h : heard)
            out.emplace_back(h.type, h.name);
        return out;
    }

    FakeApp app;
    std::vector<Heard> heard;

  private:
    std::unique_ptr<orvo_ui::AppWindow> window_;
};

TEST_F(BridgeTest, TheWindowIsTheRootAndAChildOfTheApplication) {
    QAccessibleInterface* r = root();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isValid());
    EXPECT_EQ(r->object(), &window());
    EXPECT_EQ(window().accessibleRoot(), r);
    EXPECT_EQ(r->role(), QAccessible::Window);
    EXPECT_EQ(r->text(QAccessible::Name), "Fake");
    EXPECT_EQ(r->childCount(), 2);
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    EXPECT_EQ(r->parent(), application);
    EXPECT_GE(application->indexOfChild(r), 0);
    // Children know their parents and their places.
    QAccessibleInterface* list_iface = at({1, 2});
    ASSERT_NE(list_iface, nullptr);
    EXPECT_EQ(list_iface->text(QAccessible::Name), "Saved");
    EXPECT_EQ(list_iface->parent(), at({1}));
    EXPECT_EQ(at({1})->indexOfChild(list_iface), 2);
    EXPECT_EQ(r->indexOfChild(list_iface), -1);
    EXPECT_EQ(at({1})->parent(), r);
    EXPECT_EQ(at({1, 2})->child(2), nullptr);
    EXPECT_EQ(at({1, 2})->child(-1), nullptr);
}

TEST_F(BridgeTest, RolesBecomeTheNearestQtRoles) {
    const std::vector<std::pair<Role, QAccessible::Role>> cases = {
        {Role::Window, QAccessible::Window},
        {Role::Dialog, QAccessible::Dialog},
        {Role::Group, QAccessible::Grouping},
        {Role::Toolbar, QAccessible::ToolBar},
        {Role::List, QAccessible::List},
        {Role::ListItem, QAccessible::ListItem},
        {Role::Button, QAccessible::Button},
        {Role::ToggleButton, QAccessible::Button},
        {Role::RadioButton, QAccessible::RadioButton},
        {Role::TextField, QAccessible::EditableText},
        {Role::Text, QAccessible::StaticText},
        {Role::Heading, QAccessible::Heading},
        {Role::Terminal, QAccessible::Terminal},
        {Role::RemoteDesktop, QAccessible::Canvas},
    };
    app.tree = node("", Role::Window, "Fake");
    for (const auto& [role, qt] : cases)
        app.tree.children.push_back(node("", role, std::string(orvo_ui::a11y::role_name(role))));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(orvo_ui::a11y::role_name(cases[i].first));
        EXPECT_EQ(at({int(i)})->role(), cases[i].second);
    }
}

TEST_F(BridgeTest, StatesBecomeQtStates) {
    struct Case {
        std::string name;
        Role role;
        orvo_ui::a11y::States states;
        std::function<void(QAccessible::State&)> expect;
    };
    const std::vector<Case> cases = {
        {"plain button", Role::Button, {}, [](QAccessible::State&) {}},
        {"focused field",
         Role::TextField,
         {State::Focused},
         [](QAccessible::State& s) { s.focused = s.focusable = s.editable = true; }},
        {"focusable dialog, modal",
         Role::Dialog,
         {State::Focusable, State::Modal},
         [](QAccessible::State& s) { s.focusable = s.modal = true; }},
        {"list item", Role::ListItem, {}, [](QAccessible::State& s) { s.selectable = true; }},
        {"selected list item",
         Role::ListItem,
         {State::Selected},
         [](QAccessible::State& s) { s.selectable = s.selected = true; }},
        {"toggle button off",
         Role::ToggleButton,
         {},
         [](QAccessible::State& s) { s.checkable = true; }},
        {"toggle button on",
         Role::ToggleButton,
         {State::Checked},
         [](QAccessible::State& s) { s.checkable = s.checked = true; }},
        {"radio button on",
         Role::RadioButton,
         {State::Checked},
         [](QAccessible::State& s) { s.checkable = s.checked = true; }},
        {"expanded button",
         Role::Button,
         {State::Expanded},
         [](QAccessible::State& s) { s.expandable = s.expanded = true; }},
        {"live text", Role::Text, {State::Live}, [](QAccessible::State&) {}},
    };
    app.tree = node("", Role::Window, "Fake");
    for (const Case& c : cases) {
        AccessNode n = node("", c.role, c.name);
        n.states = c.states;
        app.tree.children.push_back(n);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        QAccessible::State expected;
        cases[i].expect(expected);
        EXPECT_EQ(at({int(i)})->state(), expected);
    }
}

TEST_F(BridgeTest, TextsAndScreenBounds) {
    window().setGeometry(200, 100, 400, 300);
    QAccessibleInterface* nav = at({0, 0});
    EXPECT_EQ(nav->text(QAccessible::Name), "Open navigation");
    EXPECT_EQ(nav->text(QAccessible::Description), "Show the list");
    EXPECT_EQ(nav->text(QAccessible::Value), "");
    EXPECT_EQ(at({1, 2, 0})->text(QAccessible::Value), "one.example");
    EXPECT_EQ(nav->rect(), QRect(window().mapToGlobal(QPoint(10, 20)), QSize(100, 30)));
    EXPECT_EQ(nav->rect().topLeft(), QPoint(210, 120));
    EXPECT_EQ(root()->rect(), QRect(QPoint(200, 100), QSize(400, 300)));
    // No bounds: not drawn in the last frame.
    EXPECT_EQ(at({1, 0})->rect(), QRect());
    // A group lies around what its children cover.
    EXPECT_EQ(at({0})->rect(), nav->rect());
    EXPECT_EQ(at({1})->rect(), QRect(QPoint(210, 160), QSize(200, 30)));
    EXPECT_EQ(nav->window(), &window());
    // Hit testing takes screen points and finds the direct child there, groups included, so
    // that a tool descends from the window to the node under the pointer.
    EXPECT_EQ(root()->childAt(215, 125), at({0}));
    EXPECT_EQ(at({0})->childAt(215, 125), nav);
    EXPECT_EQ(root()->childAt(215, 165), at({1}));
    EXPECT_EQ(at({1})->childAt(215, 165), at({1, 1}));
    EXPECT_EQ(at({0})->childAt(5, 5), nullptr);
    // The focused field is found from any of its ancestors.
    EXPECT_EQ(root()->focusChild(), at({1, 1}));
    EXPECT_EQ(at({0})->focusChild(), nullptr);
    // A field's value is its text.
    QAccessibleTextInterface* text = at({1, 1})->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 2);
    EXPECT_EQ(text->text(0, -1), "ab");
    EXPECT_EQ(text->text(1, 5), "b");
    EXPECT_EQ(nav->textInterface(), nullptr);
}

TEST_F(BridgeTest, ActionsFollowTheRoleOfTargets) {
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString focus = QAccessibleActionInterface::setFocusAction();
    const std::vector<std::pair<std::string, std::pair<QAccessibleInterface*, QStringList>>> cases =
        {
            {"button", {at({0, 0}), {press}}},
            {"text field", {at({1, 1}), {press, focus}}},
            {"list item", {at({1, 2, 0}), {press, focus, "ScrollIntoView"}}},
            {"toggle button", {at({1, 2, 0, 0}), {press, toggle}}},
            {"radio button", {at({1, 3}), {press, toggle}}},
        };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        QAccessibleActionInterface* actions = c.first->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->actionNames(), c.second);
    }
    EXPECT_EQ(at({1, 2, 0})->actionInterface()->localizedActionName("ScrollIntoView"),
              "Scroll into view");
    // Nodes that publish no target, and roles without actions, offer none.
    EXPECT_EQ(at({1, 0})->actionInterface(), nullptr);  // heading
    EXPECT_EQ(at({1, 4})->actionInterface(), nullptr);  // text
    EXPECT_EQ(root()->actionInterface(), nullptr);
}

TEST_F(BridgeTest, ActionsAndEditsReachTheApplicationByTarget) {
    struct Case {
        std::string name;
        std::function<void()> act;
        std::string target;
        Action expected;
    };
    const std::vector<Case> cases = {
        {"press a button",
         [this] {
             at({0, 0})->actionInterface()->doAction("Press");
         },
         "t.nav",
         {ActionKind::Activate, ""}},
        {"focus a field",
         [this] {
             at({1, 1})->actionInterface()->doAction("SetFocus");
         },
         "t.field:search",
         {ActionKind::Focus, ""}},
        {"toggle",
         [this] {
             at({1, 2, 0, 0})->actionInterface()->doAction("Toggle");
         },
         "t.item:1:fav",
         {ActionKind::Toggle, ""}},
        {"scroll a row into view",
         [this] {
             at({1, 2, 1})->actionInterface()->doAction("ScrollIntoView");
         },
         "t.item:2",
         {ActionKind::ScrollIntoView, ""}},
        {"set a value",
         [this] {
             at({1, 1})->setText(QAccessible::Value, "host one");
         },
         "t.field:search",
         {ActionKind::SetValue, "host one"}},
        {"insert text",
         [this] {
             at({1, 1})->editableTextInterface()->insertText(1, "XY");
         },
         "t.field:search",
         {ActionKind::SetValue, "aXYb"}},
        {"delete text",
         [this] {
             at({1, 1})->editableTextInterface()->deleteText(0, 1);
         },
         "t.field:search",
         {ActionKind::SetValue, "b"}},
        {"replace all text",
         [this] {
             at({1, 1})->editableTextInterface()->replaceText(0, -1, "ünï");
         },
         "t.field:search",
         {ActionKind::SetValue, "ünï"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.received.clear();
        c.act();
        ASSERT_EQ(app.received.size(), 1u);
        EXPECT_EQ(app.received[0].first, c.target);
        EXPECT_EQ(app.received[0].second, c.expected);
    }
}

TEST_F(BridgeTest, ActionsANodeDoesNotOfferNeverReachTheApplication) {
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"toggle a plain button",
         [this] {
             at({0, 0})->actionInterface()->doAction("Toggle");
         }},
        {"an unknown action",
         [this] {
             at({0, 0})->actionInterface()->doAction("Explode");
         }},
        {"set the value of a list item",
         [this] {
             at({1, 2, 0})->setText(QAccessible::Value, "x");
         }},
        {"set the name of a field",
         [this] {
             at({1, 1})->setText(QAccessible::Name, "x");
         }},
        {"set the value of a heading",
         [this] {
             at({1, 0})->setText(QAccessible::Value, "x");
         }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        act();
        EXPECT_TRUE(app.received.empty());
    }
}

TEST_F(BridgeTest, ARefusedActionChangesNothingAndAnAcceptedOneRebuildsTheTree) {
    QAccessibleInterface* fav = at({1, 2, 0, 0});
    app.accept = false;
    fav->actionInterface()->doAction("Toggle");
    ASSERT_EQ(app.received.size(), 1u);
    EXPECT_FALSE(fav->state().checked);
    // The application takes the toggle and says so in its next tree.
    app.accept = true;
    list(app.tree).children[0].children[0].states.set(State::Checked);
    fav->actionInterface()->doAction("Toggle");
    EXPECT_TRUE(fav->state().checked);
}

TEST_F(BridgeTest, ActionsRunWithTheDocumentAsContext) {
    test_support::TempDir folder;
    auto opened = orvo_ui::persist::open({folder.path() / "document", std::nullopt, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    orvo_ui::DocumentHost host(app, std::move(opened).value());
    window().set_document_host(&host);
    at({0, 0})->actionInterface()->doAction("Press");
    ASSERT_EQ(app.received.size(), 1u);
    EXPECT_TRUE(app.acted_with_document);
    EXPECT_EQ(app.document, nullptr);  // and cleared afterwards
    window().set_document_host(nullptr);
}

TEST_F(BridgeTest, TheTreeIsAskedForOncePerChange) {
    std::function<int(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
        int count = 1;
        (void)iface->text(QAccessible::Name);
        (void)iface->state();
        (void)iface->rect();
        for (int i = 0; i < iface->childCount(); ++i)
            count += walk(iface->child(i));
        return count;
    };
    EXPECT_EQ(walk(root()), 12);
    EXPECT_EQ(walk(root()), 12);
    EXPECT_EQ(app.tree_calls, 1);
    changed();
    EXPECT_EQ(app.tree_calls, 1);  // nothing asked yet
    EXPECT_EQ(walk(root()), 12);
    EXPECT_EQ(app.tree_calls, 2);
}

TEST_F(BridgeTest, InputToTheWindowShowsInTheNextAnswer) {
    EXPECT_EQ(at({1, 0})->text(QAccessible::Name), "Things");
    app.on_input = [](AccessNode& tree) { page(tree).children[0].label = "Other things"; };
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&window(), &key);
    EXPECT_EQ(at({1, 0})->text(QAccessible::Name), "Other things");
}

TEST_F(BridgeTest, ObjectsKeepTheirIdentityWhileTheirNodeStays) {
    QAccessibleInterface* two = at({1, 2, 1});
    const QAccessible::Id id = QAccessible::uniqueId(two);
    // Row two takes the selection and moves to the top.
    std::swap(list(app.tree).children[0], list(app.tree).children[1]);
    list(app.tree).children[0].states.set(State::Selected);
    changed();
    EXPECT_EQ(at({1, 2, 0}), two);
    EXPECT_EQ(QAccessible::uniqueId(two), id);
    EXPECT_TRUE(two->isValid());
    EXPECT_TRUE(two->state().selected);
    EXPECT_EQ(at({1, 2})->indexOfChild(two), 0);
}

TEST_F(BridgeTest, ObjectsOfVanishedNodesTurnInvalidAndGoOnTheNextTurn) {
    QAccessibleInterface* one = at({1, 2, 0});
    QAccessibleInterface* fav = at({1, 2, 0, 0});
    const QAccessible::Id one_id = QAccessible::uniqueId(one);
    const QAccessible::Id fav_id = QAccessible::uniqueId(fav);
    QAccessibleActionInterface* fav_actions = fav->actionInterface();
    QAccessibleEditableTextInterface* field_edits = at({1, 1})->editableTextInterface();
    list(app.tree).children.erase(list(app.tree).children.begin());
    page(app.tree).children.erase(page(app.tree).children.begin() + 1);
    changed();
    // Still objects, but empty ones that refuse everything.
    EXPECT_FALSE(one->isValid());
    EXPECT_FALSE(fav->isValid());
    EXPECT_TRUE(one->state().invalid);
    EXPECT_EQ(one->text(QAccessible::Name), "");
    EXPECT_EQ(one->childCount(), 0);
    EXPECT_EQ(one->child(0), nullptr);
    EXPECT_EQ(one->parent(), nullptr);
    EXPECT_EQ(one->actionInterface(), nullptr);
    fav_actions->doAction("Toggle");
    field_edits->insertText(0, "x");
    EXPECT_TRUE(app.received.empty());
    QAccessibleInterface* saved = at({1, 1});  // the list, now that the field went
    EXPECT_EQ(saved->text(QAccessible::Name), "Saved");
    EXPECT_EQ(saved->indexOfChild(one), -1);
    EXPECT_EQ(saved->childCount(), 1);
    // On the next turn of the event loop they are deleted and their ids are free.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(QAccessible::accessibleInterface(one_id), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(fav_id), nullptr);
    // A node that comes back gets a new object.
    app.tree = sample_tree();
    changed();
    QAccessibleInterface* back = at({1, 2, 0});
    EXPECT_TRUE(back->isValid());
    EXPECT_EQ(back->text(QAccessible::Name), "One");
    EXPECT_NE(QAccessible::uniqueId(back), one_id);
}

TEST_F(BridgeTest, ANodeWhoseRoleChangesGetsANewObject) {
    QAccessibleInterface* note = at({1, 4});
    EXPECT_EQ(note->role(), QAccessible::StaticText);
    page(app.tree).children[4].role = Role::Heading;
    changed();
    EXPECT_FALSE(note->isValid());
    QAccessibleInterface* heading = at({1, 4});
    EXPECT_NE(heading, note);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    QCoreApplication::sendPostedEvents();
}

TEST_F(BridgeTest, AnIdUsedTwiceGivesTwoObjectsThatActAlike) {
    AccessNode again = node("t.nav", Role::Button, "Navigate too", true);
    page(app.tree).children.push_back(again);
    QAccessibleInterface* first = at({0, 0});
    QAccessibleInterface* second = at({1, 5});
    ASSERT_NE(first, second);
    EXPECT_EQ(first->text(QAccessible::Name), "Open navigation");
    EXPECT_EQ(second->text(QAccessible::Name), "Navigate too");
    EXPECT_EQ(second->parent(), at({1}));
    second->actionInterface()->doAction("Press");
    ASSERT_EQ(app.received.size(), 1u);
    EXPECT_EQ(app.received[0].first, "t.nav");
}

TEST_F(BridgeTest, ClosingTheWindowDeletesEveryObject) {
    const QAccessible::Id root_id = QAccessible::uniqueId(root());
    const QAccessible::Id field_id = QAccessible::uniqueId(at({1, 1}));
    SetUp();  // a new window in place of the old one
    EXPECT_EQ(QAccessible::accessibleInterface(root_id), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(field_id), nullptr);
    EXPECT_EQ(root()->text(QAccessible::Name), "Fake");
}

TEST_F(BridgeTest, NothingIsAnnouncedOrRebuiltWhileNoToolListens) {
    (void)root()->childCount();
    const int calls = app.tree_calls;
    page(app.tree).children[0].label = "Changed";
    window().accessibility().frame_painted();
    EXPECT_EQ(app.tree_calls, calls);
}

TEST_F(BridgeTest, FramesAnnounceWhatChanged) {
    using E = QAccessible::Event;
    struct Case {
        std::string name;
        std::function<void(AccessNode&)> change;
        std::vector<std::pair<E, QString>> expected;
    };
    const std::vector<Case> cases = {
        {"nothing", [](AccessNode&) {}, {}},
        {"focus moves to a row",
         [](AccessNode& t) {
             page(t).children[1].states.set(State::Focused, false);
             list(t).children[1].states.set(State::Focused);
         },
         {{QAccessible::StateChanged, "Search"}, {QAccessible::Focus, "Two"}}},
        {"a toggle is checked",
         [](AccessNode& t) { list(t).children[0].children[0].states.set(State::Checked); },
         {{QAccessible::StateChanged, "Add to favourites"}}},
        {"a live note changes its text",
         [](AccessNode& t) { page(t).children[4].label = "No machines match your search."; },
         {{QAccessible::NameChanged, "No machines match your search."}}},
        {"a field's value changes",
         [](AccessNode& t) { page(t).children[1].value = "abc"; },
         {{QAccessible::TextUpdated, "Search"}}},
        {"a row with a button appears",
         [](AccessNode& t) {
             list(t).children.push_back(
                 node("t.item:3", Role::ListItem, "Three", true)
                     .with_children({node("t.item:3:fav", Role::ToggleButton, "Fav", true)}));
         },
         {{QAccessible::ObjectCreated, "Three"}}},
        {"a live notice appears",
         [](AccessNode& t) {
             AccessNode notice = node("t.notice", Role::Text, "Saved.");
             notice.states.set(State::Live);
             t.children.push_back(notice);
         },
         {{QAccessible::ObjectCreated, "Saved."}, {QAccessible::ObjectShow, "Saved."}}},
        {"a node's role changes",
         [](AccessNode& t) { page(t).children[0].role = Role::Text; },
         {{QAccessible::ObjectDestroyed, "Things"}, {QAccessible::ObjectCreated, "Things"}}},
        // Tools read the new order when they need it.
        {"rows change places",
         [](AccessNode& t) { std::swap(list(t).children[0], list(t).children[1]); },
         {}},
    };
    listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.tree = sample_tree();
        changed();
        // A tool has seen every node.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
            for (int i = 0; i < iface->childCount(); ++i)
                walk(iface->child(i));
        };
        walk(root());
        heard.clear();
        c.change(app.tree);
        window().accessibility().frame_painted();
        EXPECT_EQ(heard_names(), c.expected);
    }
}

TEST_F(BridgeTest, APaintedFrameAnnouncesWhatChanged) {
    listen();
    window().resize(400, 300);
    window().show();
    (void)root()->childCount();
    page(app.tree).children[4].label = "Saved.";
    window().update();
    // The paint comes from the event loop; a few turns bring it.
    for (int turn = 0; turn < 100 && heard.empty(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(heard_names(), (std::vector<std::pair<QAccessible::Event, QString>>{
                                 {QAccessible::NameChanged, "Saved."}}));
}

TEST_F(BridgeTest, StateEventsNameTheStatesThatChanged) {
    listen();
    (void)at({1, 2, 0, 0});  // a tool has seen the row and its button
    list(app.tree).children[0].children[0].states.set(State::Checked);
    list(app.tree).children[0].states.set(State::Selected, false);
    window().accessibility().frame_painted();
    ASSERT_EQ(heard.size(), 2u);
    QAccessible::State checked;
    checked.checked = true;
    QAccessible::State selected;
    selected.selected = true;
    EXPECT_EQ(heard[0].name, "One");
    EXPECT_EQ(heard[0].changed, selected);
    EXPECT_EQ(heard[1].name, "Add to favourites");
    EXPECT_EQ(heard[1].changed, checked);
}

TEST_F(BridgeTest, RemovalIsAnnouncedWhileTheRemovedObjectStillAnswers) {
    listen();
    QAccessibleInterface* one = at({1, 2, 0});
    (void)at({1, 2, 1});  // seen, stays
    list(app.tree).children.erase(list(app.tree).children.begin());
    window().accessibility().frame_painted();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].type, QAccessible::ObjectDestroyed);
    EXPECT_EQ(heard[0].name, "One");
    EXPECT_TRUE(heard[0].valid);
    EXPECT_EQ(heard[0].parent_name, "Saved");
    EXPECT_FALSE(one->isValid());
    QCoreApplication::sendPostedEvents();
}

TEST_F(BridgeTest, ChangesOfNodesNoToolHasSeenAreNotNews) {
    listen();
    (void)root()->childCount();
    list(app.tree).children[1].label = "Second";  // never asked for
    list(app.tree).children.erase(list(app.tree).children.begin());
    window().accessibility().frame_painted();
    EXPECT_TRUE(heard.empty());
}

}  // namespace
