#pragma once
// The real application, run offscreen with private XDG folders and driven with the real
// remote-ctl, as a user's script would. The test target defines REMOTE_BINARY and
// REMOTE_CTL_BINARY.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/eventually.hpp"

extern char** environ;

namespace remote::testing {

struct Folders {
    std::filesystem::path data;
    std::filesystem::path state;
    std::filesystem::path runtime;
};

// One running application with its own runtime folder (socket) and the given data folder.
class RunningApp {
  public:
    // Offscreen, or in a real window on `display` (an X display name such as ":42").
    RunningApp(const Folders& folders, bool sample, const std::string& display = "")
        : folders_(folders) {
        using namespace std::chrono_literals;
        std::filesystem::create_directories(folders.runtime);
        std::filesystem::permissions(folders.runtime, std::filesystem::perms::owner_all);
        std::vector<std::string> env = environment();
        env.push_back(std::string("ORVO_REMOTE_SAMPLE=") + (sample ? "1" : "0"));
        if (display.empty()) {
            env.push_back("QT_QPA_PLATFORM=offscreen");
        } else {
            env.push_back("QT_QPA_PLATFORM=xcb");
            env.push_back("DISPLAY=" + display);
        }
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string binary = REMOTE_BINARY;
        char* argv[] = {binary.data(), nullptr};
        if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
            ADD_FAILURE() << "could not start " << binary;
            pid_ = -1;
            return;
        }
        // Ready once the endpoint answers (generous: the sanitizer build starts slowly).
        test_support::eventually(
            [&] {
                ready_ = alive() && ctl({"resources"}).first;
                return ready_ || !alive();
            },
            30s, 50ms);
    }
    ~RunningApp() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    // Whether the application still runs; an exited one is reaped here.
    bool alive() const {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ > 0;
    }

    std::vector<std::string> environment() const {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_", 0) == 0 || entry.rfind("ORVO_REMOTE_SAMPLE=", 0) == 0 ||
                entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) {
                continue;
            }
            env.push_back(entry);
        }
        env.push_back("XDG_DATA_HOME=" + folders_.data.string());
        env.push_back("XDG_STATE_HOME=" + folders_.state.string());
        env.push_back("XDG_RUNTIME_DIR=" + folders_.runtime.string());
        return env;
    }

    // Runs remote-ctl against this application: (success, output). Safe to call from several
    // threads at once.
    std::pair<bool, std::string> ctl(const std::vector<std::string>& args) const {
        std::string command = "env XDG_RUNTIME_DIR='" + folders_.runtime.string() + "' '" +
                              std::string(REMOTE_CTL_BINARY) + "'";
        for (const auto& a : args)
            command += " '" + a + "'";
        command += " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        std::array<char, 4096> buffer{};
        while (pipe != nullptr && std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
            output += buffer.data();
        }
        const int status = pipe ? ::pclose(pipe) : -1;
        return {status == 0, output};
    }

  private:
    Folders folders_;
    mutable pid_t pid_ = -1;
    bool ready_ = false;
};

// The id of the first resource whose label line contains `label`.
inline std::string resource_id(const std::string& listing, const std::string& label) {
    std::size_t at = listing.find("  " + label + "\n");
    if (at == std::string::npos)
        return {};
    const std::size_t line_start = listing.rfind('\n', at) + 1;
    std::string line = listing.substr(line_start, at - line_start);
    line.erase(0, line.find_first_not_of(' '));
    return line.substr(0, line.find(' '));
}

// The lines of `remote-ctl tree` output that contain `part`.
inline std::vector<std::string> lines_with(const std::string& tree, const std::string& part) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t nl; (nl = tree.find('\n', from)) != std::string::npos; from = nl + 1) {
        std::string line = tree.substr(from, nl - from);
        if (line.find(part) != std::string::npos)
            out.push_back(std::move(line));
    }
    return out;
}

}  // namespace remote::testing
