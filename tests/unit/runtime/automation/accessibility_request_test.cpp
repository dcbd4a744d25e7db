// The accessibility requests of the automation endpoint against an application with a fixed
// tree: the shape of the tree reply, and which "act" requests reach the application, with what,
// and what the client hears back.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/automation/endpoint.hpp"
#include "runtime/automation/protocol.hpp"
#include "runtime/ui/document_host.hpp"
#include "runtime/ui/persist/persistent_document.hpp"
#include "runtime/ui/widget/line_edit.hpp"
#include "support/qt_app.hpp"
#include "support/temp_dir.hpp"

namespace {

using nlohmann::json;
namespace a11y = orvo_ui::a11y;

a11y::AccessNode node(std::string id, bool target, a11y::Role role, std::string label,
                      a11y::States states = {}) {
    a11y::AccessNode n;
    n.id = std::move(id);
    n.target = target;
    n.role = role;
    n.label = std::move(label);
    n.states = states;
    return n;
}

// A window with a page of a few controls; an action is taken when its target is a node of the
// tree other than the heading, refused otherwise.
class FakeApp : public orvo_ui::app::App {
  public:
    struct Call {
        std::string target;
        a11y::Action action;
        bool with_document = false;  // the document context was set during the call
        bool operator==(const Call&) const = default;
    };

    std::string_view type_name() const override { return "FakeApp"; }
    void set_document_context(orvo_ui::doc::Document* document) override { context_ = document; }

    a11y::AccessNode accessibility_tree() override {
        auto root = node("", false, a11y::Role::Window, "Fake");
        root.bounds = orvo_ui::Rect{0, 0, 640, 480};
        auto field = node("fake.field:name", true, a11y::Role::TextField, "Name",
                          {a11y::State::Focusable, a11y::State::Focused});
        field.description = "Who to greet";
        field.value = name;
        field.bounds = orvo_ui::Rect::from_xywh(10, 20.5, 100, 24);
        auto favourite = node("fake.favorite", true, a11y::Role::ToggleButton, "Favourite",
                              {a11y::State::Focusable, a11y::State::Checked});
        favourite.value = "";  // present although empty
        auto note = node("fake.note", false, a11y::Role::Text, note_label, {a11y::State::Live});
        auto page =
            node("", false, a11y::Role::Group, "Page")
                .with_children({
                    node("fake.heading", false, a11y::Role::Heading, "Title"),
                    std::move(field),
                    node("fake.save", true, a11y::Role::Button, "Save", {a11y::State::Focusable}),
                    std::move(favourite),
                    std::move(note),
                });
        // The same id a second time, as a toolbar button repeating a page button.
        auto toolbar = node("", false, a11y::Role::Toolbar, "Tools")
                           .with_children({node("fake.save", true, a11y::Role::Button, "Save again",
                                                {a11y::State::Focusable})});
        return std::move(root).with_children({std::move(toolbar), std::move(page)});
    }

    bool accessibility_action(std::string_view target, const a11y::Action& action) override {
        calls.push_back({std::string(target), action, context_ != nullptr});
        const auto tree = accessibility_tree();
        const auto* found = a11y::find_node(tree, target);
        if (found == nullptr || found->id == "fake.heading")
            return false;
        if (action.kind == a11y::ActionKind::SetValue)
            name = action.text;
        return true;
    }

    std::string name = "Ada";
    std::string note_label = "Saved";
    std::vector<Call> calls;

  private:
    orvo_ui::doc::Document* context_ = nullptr;
};

class AccessibilityRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        auto opened = orvo_ui::persist::open({dir_.path() / "doc", dir_.path() / "actor", false});
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        host_ = std::make_unique<orvo_ui::DocumentHost>(app_, std::move(opened).value());
        host_->set_after_callback([this] { ++after_callbacks_; });
        handler_ = std::make_unique<orvo_automation::RequestHandler>(app_, *host_);
    }
    // The one reply to one request line, answered at once.
    json ask(const std::string& line) {
        std::vector<json> replies;
        handler_->handle(line, [&](const json& reply) { replies.push_back(reply); });
        EXPECT_EQ(replies.size(), 1u) << line.substr(0, 200);
        return replies.empty() ? json() : replies.front();
    }

    test_support::TempDir dir_{"a11y-request"};
    FakeApp app_;
    std::unique_ptr<orvo_ui::DocumentHost> host_;
    std::unique_ptr<orvo_automation::RequestHandler> handler_;
    int after_callbacks_ = 0;
};

TEST_F(AccessibilityRequestTest, TheTreeReplyCarriesEveryNodeWithOnlyThePartsItHas) {
    const json reply = ask(R"({"request":"tree"})");
    const json expected = json::parse(R"({"ok":true,"tree":
      {"role":"window","label":"Fake","bounds":{"x":0,"y":0,"width":640,"height":480},
       "states":[],"children":[
        {"role":"toolbar","label":"Tools","states":[],"children":[
          {"id":"fake.save","role":"button","label":"Save again","states":["focusable"],
           "actions":["activate"],"children":[]}]},
        {"role":"group","label":"Page","states":[],"children":[
          {"id":"fake.heading","role":"heading","label":"Title","states":[],"children":[]},
          {"id":"fake.field:name","role":"text field","label":"Name","description":"Who to greet",
           "value":"Ada","bounds":{"x":10,"y":20.5,"width":100,"height":24},
           "states":["focusable","focused"],"actions":["activate","focus","set-value"],
           "children":[]},
          {"id":"fake.save","role":"button","label":"Save","states":["focusable"],
           "actions":["activate"],"children":[]},
          {"id":"fake.favorite","role":"toggle button","label":"Favourite","value":"",
           "states":["focusable","checked"],"actions":["activate","toggle"],
           "children":[]},
          {"id":"fake.note","role":"text","label":"Saved","states":["live"],"children":[]}]}]}})");
    EXPECT_EQ(reply, expected) << reply.dump(2);
    EXPECT_TRUE(app_.calls.empty()) << "reading the tree performed an action";
}

TEST_F(AccessibilityRequestTest, ActReachesTheApplicationOnlyWhenTheRequestIsWhole) {
    using Call = FakeApp::Call;
    using a11y::ActionKind;
    const std::string at_limit(orvo_ui::widget::line_edit::kMaxInsertedBytes, 'x');
    const std::string megabyte(std::size_t{1} << 20, 'a');
    const struct {
        const char* name;
        json request;                     // sent as one line
        std::optional<std::string> code;  // nothing: accepted
        std::string message;              // part of the error
        std::vector<Call> calls;          // what the application was asked
    } cases[] = {
        {"activate",
         {{"request", "act"}, {"id", "fake.save"}, {"action", "activate"}},
         std::nullopt,
         "",
         {{"fake.save", {ActionKind::Activate, ""}, true}}},
        {"set a value",
         {{"request", "act"},
          {"id", "fake.field:name"},
          {"action", "set-value"},
          {"value", "Grace Hopper"}},
         std::nullopt,
         "",
         {{"fake.field:name", {ActionKind::SetValue, "Grace Hopper"}, true}}},
        {"set an empty value",
         {{"request", "act"}, {"id", "fake.field:name"}, {"action", "set-value"}, {"value", ""}},
         std::nullopt,
         "",
         {{"fake.field:name", {ActionKind::SetValue, ""}, true}}},
        {"set a value as long as a field takes",
         {{"request", "act"},
          {"id", "fake.field:name"},
          {"action", "set-value"},
          {"value", at_limit}},
         std::nullopt,
         "",
         {{"fake.field:name", {ActionKind::SetValue, at_limit}, true}}},
        {"set a value beyond letters of ASCII",
         {{"request", "act"},
          {"id", "fake.field:name"},
          {"action", "set-value"},
          {"value", "Büro 東京"}},
         std::nullopt,
         "",
         {{"fake.field:name", {ActionKind::SetValue, "Büro 東京"}, true}}},
        // The application makes a value one line, as a paste would; it gets it as it came.
        {"a value of two lines",
         {{"request", "act"},
          {"id", "fake.field:name"},
          {"action", "set-value"},
          {"value", "a\nb\x1b"}},
         std::nullopt,
         "",
         {{"fake.field:name", {ActionKind::SetValue, "a\nb\x1b"}, true}}},
        {"refused by the application",
         {{"request", "act"}, {"id", "fake.heading"}, {"action", "activate"}},
         "refused",
         "refused activate on fake.heading",
         {{"fake.heading", {ActionKind::Activate, ""}, true}}},
        {"an id the application does not know",
         {{"request", "act"}, {"id", "fake.nowhere"}, {"action", "toggle"}},
         "refused",
         "refused toggle on fake.nowhere",
         {{"fake.nowhere", {ActionKind::Toggle, ""}, true}}},
        // Requests that never reach the application.
        {"an unknown action name",
         {{"request", "act"}, {"id", "fake.save"}, {"action", "explode"}},
         "bad_request",
         "unknown action \"explode\" (known: activate, focus, toggle, set-value",
         {}},
        {"an action name in other letters",
         {{"request", "act"}, {"id", "fake.save"}, {"action", "Activate"}},
         "bad_request",
         "unknown action",
         {}},
        {"a huge action name is not repeated",
         {{"request", "act"}, {"id", "fake.save"}, {"action", megabyte}},
         "bad_request",
         "unknown action \"aaaa",
         {}},
        {"no action", {{"request", "act"}, {"id", "fake.save"}}, "bad_request", "\"action\"", {}},
        {"no id", {{"request", "act"}, {"action", "activate"}}, "bad_request", "\"id\"", {}},
        {"an id that is not text",
         {{"request", "act"}, {"id", 5}, {"action", "activate"}},
         "bad_request",
         "\"id\" text",
         {}},
        {"an empty id",
         {{"request", "act"}, {"id", ""}, {"action", "activate"}},
         "bad_request",
         "\"id\" is empty",
         {}},
        {"an id of a megabyte",
         {{"request", "act"}, {"id", megabyte}, {"action", "activate"}},
         "bad_request",
         "\"id\" is longer than any id",
         {}},
        {"set-value without a value",
         {{"request", "act"}, {"id", "fake.field:name"}, {"action", "set-value"}},
         "bad_request",
         "set-value needs a \"value\"",
         {}},
        {"a value that is not text",
         {{"request", "act"}, {"id", "fake.field:name"}, {"action", "set-value"}, {"value", 42}},
         "bad_request",
         "\"value\" is not a text",
         {}},
        {"a value for an action that takes none",
         {{"request", "act"}, {"id", "fake.save"}, {"action", "activate"}, {"value", "x"}},
         "bad_request",
         "only for set-value",
         {}},
        {"a value longer than a field takes",
         {{"request", "act"},
          {"id", "fake.field:name"},
          {"action", "set-value"},
          {"value", at_limit + "y"}},
         "bad_request",
         "longer than a field takes",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app_.calls.clear();
        const int callbacks_before = after_callbacks_;
        const json reply = ask(c.request.dump());
        ASSERT_TRUE(reply.is_object());
        if (!c.code) {
            EXPECT_EQ(reply, json({{"ok", true}}));
        } else {
            EXPECT_EQ(reply["ok"], false);
            EXPECT_EQ(reply.value("code", ""), *c.code) << reply.dump();
            const std::string error = reply.value("error", "");
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
            EXPECT_LT(error.size(), 300u) << "the error repeats what it refused";
        }
        EXPECT_EQ(app_.calls, c.calls);
        // Every call into the application goes through the document host, which tells the
        // window to paint; a request refused before that asks for nothing.
        EXPECT_EQ(after_callbacks_ - callbacks_before, c.calls.empty() ? 0 : 1);
    }
}

TEST_F(AccessibilityRequestTest, LinesThatAreNotJsonTextNeverReachTheApplication) {
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"an id with a byte that is not UTF-8",
         std::string(R"({"request":"act","id":"fake.save)") + "\xff" + R"(","action":"activate"})"},
        {"a value with half a surrogate pair",
         R"({"request":"act","id":"fake.field:name","action":"set-value","value":"\ud800"})"},
        {"an act that is not an object", R"(["act","fake.save","activate"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json reply = ask(c.line);
        EXPECT_EQ(reply["ok"], false);
        EXPECT_NE(reply.value("error", "").find("malformed request"), std::string::npos)
            << reply.dump();
    }
    EXPECT_TRUE(app_.calls.empty());
}

TEST_F(AccessibilityRequestTest, TheTreeAfterAnActionShowsItsEffect) {
    ASSERT_EQ(ask(R"({"request":"act","id":"fake.field:name","action":"set-value","value":"Lin"})"),
              json({{"ok", true}}));
    const json tree = ask(R"({"request":"tree"})");
    EXPECT_EQ(tree["tree"]["children"][1]["children"][1]["value"], "Lin") << tree.dump(2);
}

TEST_F(AccessibilityRequestTest, ATreeWithTextThatIsNotUtf8ArrivesAsJsonOverTheSocket) {
    app_.note_label = std::string("Saved \xff\xfe\x1b[31m");
    const auto path = dir_.path() / "run" / "app.sock";
    auto served = orvo_automation::Endpoint::listen(path.string(), app_, *host_);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<orvo_automation::Endpoint>>(served))
        << std::get<std::string>(served);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request = "{\"request\":\"tree\"}\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            received.append(chunk, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    ASSERT_NE(received.find('\n'), std::string::npos) << "no reply";
    const json reply = json::parse(received.substr(0, received.find('\n')), nullptr, false);
    ASSERT_TRUE(reply.is_object()) << received;
    EXPECT_EQ(reply["tree"]["children"][1]["children"][4]["label"], "Saved \uFFFD\uFFFD\u001b[31m");
}

}  // namespace
