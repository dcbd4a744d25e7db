#pragma once
// A real x11vnc sharing an Xvfb display, for integration tests: Xvfb on a free display, then
// x11vnc on a free port on 127.0.0.1, each with its log in the test's own folder and each
// stopped by its PID (x11vnc first, so that it does not see its display vanish). Starting fails
// the test loudly when either program is missing or does not serve.
//
// Its scroll detection is off (-noscr): x11vnc 0.9.16 with LibVNCServer 0.9.14 crashes in
// rfbScheduleCopyRegion when it turns a terminal's scrolling after a client's key press into
// CopyRect for a client that accepts CopyRect, which every client of ours does.

#include "integration/rfb/xvnc_server.hpp"

namespace remote::rfb::testing {

class X11vncServer : public VncTestServer {
  public:
    // security: "None" or "VncAuth"; password is used for VncAuth. rfb_version, when not empty,
    // is the protocol version x11vnc announces instead of 3.8 ("3.3", "3.7").
    X11vncServer(const std::string& security, const std::string& password, int width, int height,
                 const std::string& rfb_version = "") {
        if (dir_.empty()) {
            return;
        }
        const std::string display = ":" + std::to_string(display_);
        xvfb_ = spawn_process(
            {"Xvfb", display, "-screen", "0",
             std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
            dir_ + "/xvfb.log");
        if (xvfb_ <= 0) {
            ADD_FAILURE() << "cannot start Xvfb (is xvfb installed?)";
            return;
        }
        if (!wait_until_ready(
                xvfb_, [&] { return display_serves(display_) && run_x("xdpyinfo").first == 0; },
                std::chrono::seconds(20), std::chrono::milliseconds(50))) {
            ADD_FAILURE() << "Xvfb did not serve " << display << ":\n"
                          << read_file(dir_ + "/xvfb.log");
            return;
        }
        std::vector<std::string> args = {
            "x11vnc",  "-display",  display,   "-rfbport", std::to_string(port_),
            "-listen", "127.0.0.1", "-noipv6", "-norc",    "-forever",
            "-shared", "-nocursor", "-noscr"};
        if (security == "VncAuth") {
            const std::string file = dir_ + "/passwd";
            const auto [rc, out] = run_x("x11vnc -storepasswd '" + password + "' " + file);
            if (rc != 0) {
                ADD_FAILURE() << "x11vnc -storepasswd failed: " << out;
                return;
            }
            args.push_back("-rfbauth");
            args.push_back(file);
        } else {
            args.push_back("-nopw");
        }
        if (!rfb_version.empty()) {
            args.push_back("-rfbversion");
            args.push_back(rfb_version);
        }
        x11vnc_ = spawn_process(args, dir_ + "/x11vnc.log");
        if (x11vnc_ <= 0) {
            ADD_FAILURE() << "cannot start x11vnc (is x11vnc installed?)";
            return;
        }
        ready_ = wait_until_ready(
            x11vnc_, [&] { return port_listens(port_); }, std::chrono::seconds(20),
            std::chrono::milliseconds(50));
        if (!ready_) {
            ADD_FAILURE() << "x11vnc did not listen on port " << port_ << ":\n"
                          << read_file(dir_ + "/x11vnc.log");
        }
    }

    ~X11vncServer() override {
        stop_process(x11vnc_);
        stop_process(xvfb_);
    }

  private:
    pid_t xvfb_ = -1;
    pid_t x11vnc_ = -1;
};

}  // namespace remote::rfb::testing
