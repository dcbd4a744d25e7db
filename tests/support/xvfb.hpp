#pragma once
// A real Xvfb display for tests and benchmarks that share a screen: the server picks a free
// display number itself (-displayfd), keeps its log in a private folder, and is stopped by its
// PID. X clients (xsetroot, xdotool, xev) run against it with `run`. Starting fails the test
// loudly when Xvfb is missing or does not serve.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class XvfbDisplay {
  public:
    XvfbDisplay(int width, int height) : dir_("remote-xvfb") {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // Xvfb writes the display number it took to the descriptor it is given, which the child
        // inherits because pipe() does not mark it close-on-exec.
        pid_ = spawn_process({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                              screen, "-nolisten", "tcp", "-noreset"},
                             log_path());
        ::close(pipe_fds[1]);
        if (pid_ <= 0) {
            ::close(pipe_fds[0]);
            ADD_FAILURE() << "cannot start Xvfb (is xvfb installed?)";
            return;
        }
        const std::string number = read_reported_line(pipe_fds[0], std::chrono::seconds(20));
        ::close(pipe_fds[0]);
        if (number.empty()) {
            ADD_FAILURE() << "Xvfb did not report its display:\n" << log();
            return;
        }
        name_ = ":" + number;
    }
    ~XvfbDisplay() { stop_process(pid_); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ready() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Runs a shell command with DISPLAY set to this server; its exit status and output.
    std::pair<int, std::string> run(const std::string& command) const {
        const std::string full = "DISPLAY=" + name_ + " " + command + " 2>&1";
        FILE* p = ::popen(full.c_str(), "r");
        if (p == nullptr) {
            return {-1, ""};
        }
        std::string out;
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
            out.append(buf, n);
        }
        return {::pclose(p), out};
    }

    std::string log() const {
        std::ifstream in(log_path());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

  private:
    std::string log_path() const { return (dir_.path() / "xvfb.log").string(); }

    TempDir dir_;
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace test_support
