#pragma once
// The real application in a window of an X display: started with the environment a test
// chooses, found by its process, moved to the display's top-left corner and focused.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/env_override.hpp"
#include "support/process.hpp"
#include "support/read_file.hpp"
#include "support/xvfb.hpp"

namespace remote::testing {

using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Starts `binary` on `x` with DISPLAY and the xcb platform set and `env` applied (none unsets a
// variable); its output goes to `log`. The window's id, or empty (with a failure added).
inline std::string launch_window(const test_support::XvfbDisplay& x, const std::string& binary,
                                 const EnvChanges& env, const std::string& log, pid_t& pid) {
    using namespace std::chrono_literals;
    {
        test_support::EnvOverride child;
        child.set("DISPLAY", x.name());
        child.set("QT_QPA_PLATFORM", "xcb");
        for (const auto& [name, value] : env) {
            child.set(name.c_str(), value);
        }
        pid = test_support::spawn_process({binary}, log);
    }
    if (pid <= 0) {
        ADD_FAILURE() << "cannot start " << binary;
        return {};
    }
    std::string window;
    const bool shown = test_support::wait_until_ready(
        pid,
        [&] {
            const auto [rc, out] =
                x.run("xdotool search --onlyvisible --pid " + std::to_string(pid));
            window = rc == 0 ? out.substr(0, out.find('\n')) : std::string();
            return !window.empty();
        },
        30s, 100ms);
    if (!shown) {
        ADD_FAILURE() << "no window:\n" << test_support::read_file(log);
        return {};
    }
    x.run("xdotool windowmove " + window + " 0 0");
    x.run("xdotool windowfocus " + window);
    std::this_thread::sleep_for(300ms);
    return window;
}

}  // namespace remote::testing
