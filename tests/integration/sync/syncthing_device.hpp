#pragma once
// Real Syncthing devices for integration tests: Debian's `syncthing`, each with its own home
// (keys, config, database) and one shared folder, reachable only on 127.0.0.1. Global and local
// discovery, relays, NAT traversal, usage and crash reporting and upgrades are off; every device
// knows its peers' ids and addresses, so the pair finds each other without any outside help.
// The folder is rescanned often and watched, so changes travel within a second or two. Each
// device is stopped by its PID; anything that keeps it from starting fails the test loudly.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/loopback.hpp"
#include "support/process.hpp"

namespace remote::testing {

inline std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a command and returns its standard output, or nothing when it fails.
inline std::optional<std::string> command_output(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return output;
}

// The body of a plain HTTP/1.0 GET to 127.0.0.1:port, or nothing on any failure.
inline std::optional<std::string> http_get(std::uint16_t port, const std::string& path,
                                           const std::string& api_key) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request =
            "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nX-API-Key: " + api_key + "\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char chunk[4096];
            ssize_t n = 0;
            while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
                response.append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    const auto body = response.find("\r\n\r\n");
    if (response.rfind("HTTP/1.", 0) != 0 || response.find(" 200 ") > response.find("\r\n") ||
        body == std::string::npos) {
        return std::nullopt;
    }
    return response.substr(body + 4);
}

class SyncthingDevice {
  public:
    static constexpr const char* kFolderId = "remote-document";

    // Creates the device's keys in `home`; `folder` is the folder it will share.
    SyncthingDevice(std::filesystem::path home, std::filesystem::path folder, std::string name)
        : home_(std::move(home)), folder_(std::move(folder)), name_(std::move(name)) {
        std::filesystem::create_directories(home_);
        std::filesystem::create_directories(folder_);
        if (!command_output("syncthing generate --no-default-folder --home='" + home_.string() +
                            "'")) {
            ADD_FAILURE() << "`syncthing generate` failed (is the syncthing package installed?)";
            return;
        }
        // The id is the one line of eight dash-separated groups of seven characters.
        const auto output =
            command_output("syncthing serve --home='" + home_.string() + "' --device-id");
        std::istringstream lines(output.value_or(""));
        for (std::string line; std::getline(lines, line) && device_id_.empty();) {
            if (line.size() == 63 && std::count(line.begin(), line.end(), '-') == 7)
                device_id_ = line;
        }
        if (device_id_.empty()) {
            ADD_FAILURE() << "cannot read the device id of the Syncthing home " << home_ << ": "
                          << output.value_or("(syncthing failed)");
            return;
        }
        listen_port_ = test_support::free_port();
        gui_port_ = test_support::free_port();
        api_key_ = "remote-test-" + name_;
    }
    ~SyncthingDevice() { stop(); }
    SyncthingDevice(const SyncthingDevice&) = delete;
    SyncthingDevice& operator=(const SyncthingDevice&) = delete;

    const std::string& device_id() const { return device_id_; }
    std::uint16_t listen_port() const { return listen_port_; }
    std::filesystem::path log() const { return home_ / "syncthing.log"; }

    // Writes a config that shares the folder with every peer and reaches them only at their
    // loopback listen address, then starts the device and waits until its API answers.
    bool start(const std::vector<const SyncthingDevice*>& peers) {
        if (device_id_.empty())
            return false;
        std::ostringstream devices;
        std::ostringstream folder_devices;
        folder_devices << "    <device id=\"" << device_id_ << "\"></device>\n";
        devices << "  <device id=\"" << device_id_ << "\" name=\"" << name_
                << "\" compression=\"metadata\"><address>dynamic</address></device>\n";
        for (const auto* peer : peers) {
            folder_devices << "    <device id=\"" << peer->device_id_ << "\"></device>\n";
            devices << "  <device id=\"" << peer->device_id_ << "\" name=\"" << peer->name_
                    << "\" compression=\"metadata\"><address>tcp://127.0.0.1:" << peer->listen_port_
                    << "</address></device>\n";
        }
        std::ofstream(home_ / "config.xml")
            << "<configuration version=\"36\">\n"
            << "  <folder id=\"" << kFolderId << "\" label=\"Remote document\" path=\""
            << folder_.string()
            << "\" type=\"sendreceive\" rescanIntervalS=\"2\" fsWatcherEnabled=\"true\""
               " fsWatcherDelayS=\"1\">\n"
            << folder_devices.str() << "  </folder>\n"
            << devices.str()
            << "  <gui enabled=\"true\" tls=\"false\"><address>127.0.0.1:" << gui_port_
            << "</address><apikey>" << api_key_ << "</apikey></gui>\n"
            << "  <options>\n"
            << "    <listenAddress>tcp://127.0.0.1:" << listen_port_ << "</listenAddress>\n"
            << "    <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
               "    <localAnnounceEnabled>false</localAnnounceEnabled>\n"
               "    <relaysEnabled>false</relaysEnabled>\n"
               "    <natEnabled>false</natEnabled>\n"
               "    <stunKeepaliveStartS>0</stunKeepaliveStartS>\n"
               "    <urAccepted>-1</urAccepted>\n"
               "    <crashReportingEnabled>false</crashReportingEnabled>\n"
               "    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
               "    <startBrowser>false</startBrowser>\n"
               "    <restartOnWakeup>false</restartOnWakeup>\n"
               "    <setLowPriority>false</setLowPriority>\n"
               "    <reconnectionIntervalS>1</reconnectionIntervalS>\n"
               "  </options>\n"
               "</configuration>\n";
        pid_ = test_support::spawn_process({"syncthing", "serve", "--home=" + home_.string(),
                                            "--no-browser", "--no-restart", "--no-upgrade"},
                                           log().string());
        if (pid_ <= 0) {
            ADD_FAILURE() << "cannot start syncthing (is the syncthing package installed?)";
            return false;
        }
        const bool up = test_support::wait_until_ready(
            pid_, [&] { return get("/rest/system/ping").has_value(); }, std::chrono::seconds(30),
            std::chrono::milliseconds(50));
        if (!up) {
            ADD_FAILURE() << "syncthing " << name_ << " did not answer on 127.0.0.1:" << gui_port_
                          << ":\n"
                          << read_text_file(log());
        }
        return up;
    }

    // Whether this device has a live connection to the peer.
    bool connected_to(const SyncthingDevice& peer) const {
        const auto body = get("/rest/system/connections");
        if (!body)
            return false;
        const auto json = nlohmann::json::parse(*body, nullptr, false);
        if (!json.is_object() || !json.contains("connections"))
            return false;
        const auto& connections = json["connections"];
        const auto it = connections.find(peer.device_id_);
        return it != connections.end() && it->is_object() && it->value("connected", false);
    }

    // Whether the device still runs; an exited one is reaped here.
    bool running() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ > 0;
    }

    void stop() {
        test_support::stop_process(pid_);
        pid_ = -1;
    }

  private:
    std::optional<std::string> get(const std::string& path) const {
        return http_get(gui_port_, path, api_key_);
    }

    std::filesystem::path home_;
    std::filesystem::path folder_;
    std::string name_;
    std::string device_id_;
    std::string api_key_;
    std::uint16_t listen_port_ = 0;
    std::uint16_t gui_port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace remote::testing
