// The real application in a real window on a private X display, read and driven over AT-SPI by
// a real accessibility client (pyatspi), as a screen reader would, on a private accessibility
// bus.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/identity.hpp"
#include "integration/automation/running_app.hpp"
#include "support/accessibility_bus.hpp"
#include "support/env_override.hpp"
#include "support/screen_reader.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace {

using nlohmann::json;
using remote::testing::Folders;
using remote::testing::RunningApp;
using test_support::ScreenReader;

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
    const auto reply = reader_->tree();
    ASSERT_TRUE(reply.ok) << reply.error << "\n" << bus_.log();
    EXPECT_EQ(reply.value.value("name", ""), remote::kDisplayName);
    EXPECT_EQ(reply.value.value("role", ""), "application");
    EXPECT_EQ(reply.value.value("pid", -1), app_->pid());
}

}  // namespace
