#pragma once
// A private desktop accessibility stack for tests that read an application as a screen reader
// does: a D-Bus session bus of its own (socket in a private folder, no service activation, so
// nothing starts behind the test's back), the AT-SPI bus launcher on it with its runtime folder
// in the same private place, and accessibility switched on the way a screen reader switches it
// on (org.a11y.Status IsEnabled). The launcher brings up the accessibility bus and its registry.
// Applications and clients join through `environment()`. Starting fails the test loudly when a
// piece is missing or does not serve; the launcher and the bus are stopped by PID at the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/read_file.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

inline constexpr const char* kAtspiBusLauncher = "/usr/libexec/at-spi-bus-launcher";

class AccessibilityBus {
  public:
    AccessibilityBus() : dir_("remote-a11y") {
        if (start_session_bus() && start_launcher()) {
            ready_ = switch_on();
        }
    }
    ~AccessibilityBus() {
        // The launcher takes the accessibility bus and, with it, the registry down as it goes.
        stop_process(launcher_pid_);
        stop_process(bus_pid_);
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool ready() const { return ready_; }
    const std::string& session_address() const { return address_; }

    // What puts a process on this bus and on nothing else: the session bus address, and no
    // accessibility bus address or display of the surrounding desktop (an AT-SPI client looks
    // for the bus on the X root window of DISPLAY before it asks the session bus).
    EnvChanges environment() const {
        return {{"DBUS_SESSION_BUS_ADDRESS", address_},
                {"AT_SPI_BUS_ADDRESS", std::nullopt},
                {"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt}};
    }

    // A method call on the session bus with dbus-send: its result and printed reply.
    CommandResult call(const std::vector<std::string>& arguments) const {
        std::vector<std::string> args{"dbus-send", "--session", "--print-reply"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        return run_command(args, environment(), std::chrono::seconds(10));
    }

    std::string log() const {
        return "--- session bus:\n" + read_file(dir_.path() / "bus.log") +
               "--- at-spi-bus-launcher:\n" + read_file(dir_.path() / "launcher.log");
    }

  private:
    bool start_session_bus() {
        const auto config = dir_.path() / "session.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path="
            << (dir_.path() / "bus").string()
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return false;
        }
        // The bus prints its address to the descriptor it is given once it listens; the child
        // inherits it because pipe() does not mark it close-on-exec.
        bus_pid_ = spawn_process({"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                                  "--print-address=" + std::to_string(pipe_fds[1])},
                                 (dir_.path() / "bus.log").string());
        ::close(pipe_fds[1]);
        if (bus_pid_ <= 0) {
            ::close(pipe_fds[0]);
            ADD_FAILURE() << "cannot start dbus-daemon (is the dbus package installed?)";
            return false;
        }
        address_ = read_reported_line(pipe_fds[0], std::chrono::seconds(20));
        ::close(pipe_fds[0]);
        if (address_.empty()) {
            ADD_FAILURE() << "the private D-Bus session bus did not report its address:\n" << log();
            return false;
        }
        return true;
    }

    bool start_launcher() {
        if (!std::filesystem::exists(kAtspiBusLauncher)) {
            ADD_FAILURE() << kAtspiBusLauncher << " is missing (is at-spi2-core installed?)";
            return false;
        }
        const auto runtime = dir_.path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        EnvChanges env = environment();
        // The accessibility bus socket goes below the runtime folder; settings stay in memory.
        env["XDG_RUNTIME_DIR"] = runtime.string();
        env["GSETTINGS_BACKEND"] = "memory";
        launcher_pid_ = spawn_process_with({kAtspiBusLauncher, "--launch-immediately"},
                                           (dir_.path() / "launcher.log").string(), env);
        if (launcher_pid_ <= 0) {
            ADD_FAILURE() << "cannot start " << kAtspiBusLauncher;
            return false;
        }
        const bool serving = wait_until_ready(
            launcher_pid_,
            [this] {
                return call({"--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"})
                           .exit_code == 0;
            },
            std::chrono::seconds(20), std::chrono::milliseconds(50));
        if (!serving) {
            ADD_FAILURE() << "the AT-SPI bus launcher did not serve org.a11y.Bus:\n" << log();
        }
        return serving;
    }

    // Sets org.a11y.Status IsEnabled, which toolkits read to decide whether to join, and reads
    // it back.
    bool switch_on() {
        const std::vector<std::string> property{"--dest=org.a11y.Bus", "/org/a11y/bus"};
        auto with = [&](std::vector<std::string> rest) {
            std::vector<std::string> args = property;
            args.insert(args.end(), rest.begin(), rest.end());
            return call(args);
        };
        const CommandResult set =
            with({"org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                  "string:IsEnabled", "variant:boolean:true"});
        const CommandResult get = with(
            {"org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status", "string:IsEnabled"});
        if (set.exit_code != 0 || get.out.find("boolean true") == std::string::npos) {
            ADD_FAILURE() << "cannot switch accessibility on: " << set.err << get.err << get.out
                          << "\n"
                          << log();
            return false;
        }
        return true;
    }

    TempDir dir_;
    pid_t bus_pid_ = -1;
    pid_t launcher_pid_ = -1;
    std::string address_;
    bool ready_ = false;
};

}  // namespace test_support
