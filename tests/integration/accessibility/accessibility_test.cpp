// The real application in a real window on a private X display, read and driven over AT-SPI by
// a real accessibility client (pyatspi), as a screen reader would, on a private accessibility
// bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/identity.hpp"
#include "app/list_model.hpp"
#include "integration/automation/running_app.hpp"
#include "scenes/sample_data.hpp"
#include "support/accessibility_bus.hpp"
#include "support/env_override.hpp"
#include "support/screen_reader.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace {

using nlohmann::json;
using remote::testing::Folders;
using remote::testing::RunningApp;
using test_support::find_named;
using test_support::has_state;
using test_support::ScreenReader;

// Qt's names for the roles the shell uses, as AT-SPI clients read them.
constexpr const char* kButton = "push button";
constexpr const char* kList = "list";
constexpr const char* kListItem = "list item";
constexpr const char* kTextField = "text";
constexpr const char* kHeading = "heading";

// The sample machines' names in the order the list shows them.
std::vector<std::string> sample_names_in_list_order() {
    const auto profiles = remote::sample_profiles();
    std::vector<std::string> names;
    for (const auto* p : remote::visible_list(profiles, "")) {
        names.push_back(p->name);
    }
    return names;
}

// What a screen reader reads of a text field: its text and whether it has the focus.
struct FieldView {
    std::string text;
    bool focused = false;
};

std::optional<FieldView> field_view(const json& tree, const std::string& label) {
    const json* field = find_named(tree, label, kTextField);
    if (field == nullptr) {
        return std::nullopt;
    }
    const json text = field->value("text", json());
    return FieldView{text.is_string() ? text.get<std::string>() : "", has_state(*field, "focused")};
}

// What `remote-ctl tree` prints of the element with this id: its value and its states, from a
// line such as
//   text field  remote.field:name  "Connection name"  value="Lab Router"  [focusable focused]  ...
struct CtlElement {
    bool found = false;
    std::string line;
    std::vector<std::string> states;

    bool has(const std::string& state) const {
        return std::find(states.begin(), states.end(), state) != states.end();
    }
    bool shows_value(const std::string& value) const {
        return line.find("  value=\"" + value + "\"") != std::string::npos;
    }
};

CtlElement ctl_element(const std::string& tree, const std::string& id) {
    std::istringstream lines(tree);
    CtlElement element;
    while (std::getline(lines, element.line)) {
        if (element.line.find("  " + id + "  ") == std::string::npos) {
            continue;
        }
        element.found = true;
        // The states follow the quoted label or value.
        const std::size_t open = element.line.find("\"  [");
        const std::size_t close = element.line.find(']', open);
        if (open != std::string::npos && close != std::string::npos) {
            std::istringstream words(element.line.substr(open + 4, close - open - 4));
            for (std::string word; words >> word;) {
                element.states.push_back(word);
            }
        }
        return element;
    }
    return {};
}

class ScreenReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(display_.ready()) << display_.log();
        ASSERT_TRUE(bus_.ready()) << bus_.log();
        // The application takes this process's environment: put it on the private bus.
        for (const auto& [name, value] : bus_.environment()) {
            env_.set(name.c_str(), value);
        }
        const auto& root = folders_.path();
        app_ = std::make_unique<RunningApp>(
            Folders{root / "data", root / "state", root / "runtime"}, true, display_.name());
        ASSERT_TRUE(app_->ready()) << "the application did not start on " << display_.name();
        reader_.emplace(bus_, app_->pid());
    }

    test_support::XvfbDisplay display_{1280, 800};
    test_support::AccessibilityBus bus_;
    test_support::TempDir folders_{"remote-a11y-app"};
    test_support::EnvOverride env_;
    std::unique_ptr<RunningApp> app_;
    std::optional<ScreenReader> reader_;
};

TEST_F(ScreenReaderTest, FindsTheRunningApplicationOnTheAccessibilityDesktop) {
    const auto reply = reader_->tree_until(
        [](const json& app) { return !app.value("children", json::array()).empty(); });
    ASSERT_TRUE(reply.ok) << reply.error << "\n" << bus_.log();
    EXPECT_EQ(reply.value.value("name", ""), remote::kDisplayName);
    EXPECT_EQ(reply.value.value("role", ""), "application");
    EXPECT_EQ(reply.value.value("pid", -1), app_->pid());
    // Its window, which holds everything the application shows.
    const json windows = reply.value.value("children", json::array());
    ASSERT_EQ(windows.size(), 1u) << reply.value.dump(2);
    EXPECT_EQ(windows[0].value("name", ""), remote::kDisplayName);
    EXPECT_EQ(windows[0].value("role", ""), "frame");
}

TEST_F(ScreenReaderTest, ReadsTheSavedConnectionsAsAListOfTheSampleMachines) {
    const std::vector<std::string> expected = sample_names_in_list_order();
    ASSERT_EQ(expected.size(), 8u);
    const auto reply = reader_->tree_until(
        [](const json& tree) { return find_named(tree, "Saved connections", kList) != nullptr; });
    ASSERT_TRUE(reply.ok) << reply.error;
    const json* list = find_named(reply.value, "Saved connections", kList);
    ASSERT_NE(list, nullptr) << reply.value.dump(2);

    const json rows = list->value("children", json::array());
    ASSERT_EQ(rows.size(), expected.size()) << list->dump(2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(rows[i].value("role", ""), kListItem);
        // "{name}, {kind}, {presence}, {status}, last used {last used}"
        EXPECT_EQ(rows[i].value("name", "").rfind(expected[i] + ", ", 0), 0u)
            << rows[i].value("name", "");
    }
}

TEST_F(ScreenReaderTest, NewConnectionOpensTheFormAndTextSetOnAFieldTakesTheFocus) {
    constexpr const char* kName = "Connection name";
    constexpr const char* kHost = "Host name or IP address";
    constexpr const char* kPort = "Port";
    const auto pressed = reader_->act("New connection", "Press", kButton);
    ASSERT_TRUE(pressed.ok) << pressed.error;
    // A new form opens with the focus on its name.
    const auto form = reader_->tree_until([&](const json& tree) {
        const auto name = field_view(tree, kName);
        return find_named(tree, "New connection", kHeading) != nullptr && name && name->focused;
    });
    ASSERT_TRUE(form.ok) << form.error;
    ASSERT_TRUE(field_view(form.value, kName).has_value()) << "no form:\n" << form.value.dump(2);
    EXPECT_TRUE(field_view(form.value, kName)->focused) << form.value.dump(2);
    EXPECT_FALSE(field_view(form.value, kHost).value_or(FieldView{}).focused);
    EXPECT_EQ(find_named(form.value, "Saved connections", kList), nullptr);

    // Each step sets one field's text; the field shows what the form keeps of it, and the focus
    // moves there from the field of the step before.
    struct Step {
        const char* field;
        const char* text;
        const char* kept;
        const char* other;
    };
    const Step steps[] = {{kHost, "10.0.0.9", "10.0.0.9", kName},
                          {kPort, "8a0b1", "801", kHost},
                          {kName, "Lab Router", "Lab Router", kPort}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.field);
        const auto typed = reader_->set_text(step.field, step.text, kTextField);
        ASSERT_TRUE(typed.ok) << typed.error;
        const auto seen = reader_->tree_until([&](const json& tree) {
            const auto field = field_view(tree, step.field);
            return field && field->text == step.kept && field->focused;
        });
        ASSERT_TRUE(seen.ok) << seen.error;
        const auto field = field_view(seen.value, step.field);
        ASSERT_TRUE(field.has_value()) << seen.value.dump(2);
        EXPECT_EQ(field->text, step.kept);
        EXPECT_TRUE(field->focused) << seen.value.dump(2);
        EXPECT_FALSE(field_view(seen.value, step.other).value_or(FieldView{}).focused)
            << "the focus did not leave " << step.other;
    }

    // The application's own account of the same form, through its automation endpoint.
    const auto [read, tree] = app_->ctl({"tree"});
    ASSERT_TRUE(read) << tree;
    const CtlElement name = ctl_element(tree, "remote.field:name");
    const CtlElement host = ctl_element(tree, "remote.field:host");
    const CtlElement port = ctl_element(tree, "remote.field:port");
    ASSERT_TRUE(name.found && host.found && port.found) << tree;
    EXPECT_TRUE(name.shows_value("Lab Router")) << name.line;
    EXPECT_TRUE(host.shows_value("10.0.0.9")) << host.line;
    EXPECT_TRUE(port.shows_value("801")) << port.line;
    EXPECT_TRUE(name.has("focused")) << name.line;
    EXPECT_FALSE(host.has("focused")) << host.line;
    EXPECT_FALSE(port.has("focused")) << port.line;
    EXPECT_TRUE(app_->alive());
}

}  // namespace
