#pragma once
// A TCP relay on 127.0.0.1 between one client and a real server that keeps a copy of what the
// server sent, so a test can see which encodings the server chose. Also a reader for that copy:
// the server side of an RFB 3.8 session with security None, after the client asked for our
// 32-bit pixel format and the Raw, CopyRect and RRE encodings.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace remote::rfb::testing {

class RecordingRelay {
  public:
    explicit RecordingRelay(std::uint16_t server_port) : server_port_(server_port) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~RecordingRelay() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    // 0 when the relay could not listen.
    std::uint16_t port() const { return port_; }

    std::vector<std::uint8_t> from_server() const {
        std::lock_guard lock(mutex_);
        return from_server_;
    }

  private:
    // Waits for fd to be readable while the relay runs; false when stopped.
    bool wait_readable(int fd) const {
        pollfd p{fd, POLLIN, 0};
        while (!stop_) {
            if (::poll(&p, 1, 50) > 0) {
                return true;
            }
        }
        return false;
    }

    void run() {
        if (!wait_readable(listener_)) {
            return;
        }
        const int client = ::accept(listener_, nullptr, nullptr);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(server_port_);
        if (client >= 0 && server >= 0 &&
            ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            relay(client, server);
        }
        if (client >= 0) {
            ::close(client);
        }
        if (server >= 0) {
            ::close(server);
        }
    }

    void relay(int client, int server) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        std::uint8_t buf[65536];
        while (!stop_) {
            if (::poll(fds, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    return;
                }
                if (i == 1) {
                    std::lock_guard lock(mutex_);
                    from_server_.insert(from_server_.end(), buf, buf + n);
                }
                const int to = i == 0 ? server : client;
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(to, buf + done, static_cast<std::size_t>(n - done));
                    if (w <= 0) {
                        return;
                    }
                    done += w;
                }
            }
        }
    }

    std::uint16_t server_port_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> from_server_;
};

// Rectangles per encoding in the framebuffer updates of a recorded server stream; an encoding
// this reader cannot size, or another kind of message it does not know, ends the reading with
// that kind in `unreadable`. A message cut off at the end of the recording is left out.
struct EncodingCounts {
    std::map<std::int32_t, int> rectangles;
    int updates = 0;
    std::optional<std::string> unreadable;
};

inline EncodingCounts count_encodings(const std::vector<std::uint8_t>& d) {
    EncodingCounts counts;
    std::size_t at = 0;
    auto have = [&](std::size_t n) { return d.size() - at >= n; };
    auto u8 = [&](std::size_t i) { return std::uint32_t{d[at + i]}; };
    auto u16 = [&](std::size_t i) { return (u8(i) << 8) | u8(i + 1); };
    auto u32 = [&](std::size_t i) { return (u16(i) << 16) | u16(i + 2); };
    // ProtocolVersion, the security types, SecurityResult, then ServerInit.
    if (!have(13) || !have(13 + u8(12))) {
        counts.unreadable = "handshake";
        return counts;
    }
    at = 13 + u8(12);
    if (!have(4 + 24) || u32(0) != 0) {
        counts.unreadable = "security result";
        return counts;
    }
    at += 4;
    if (!have(24 + u32(20))) {
        counts.unreadable = "server init";
        return counts;
    }
    at += 24 + u32(20);
    while (have(1)) {
        const std::size_t start = at;
        const std::uint32_t type = u8(0);
        if (type == 2) {  // Bell
            at += 1;
            continue;
        }
        if (type == 3) {  // ServerCutText
            if (!have(8) || !have(8 + u32(4))) {
                break;
            }
            at += 8 + u32(4);
            continue;
        }
        if (type != 0) {
            counts.unreadable = "message type " + std::to_string(type);
            return counts;
        }
        if (!have(4)) {
            break;
        }
        const std::uint32_t rects = u16(2);
        at += 4;
        std::map<std::int32_t, int> seen;
        bool whole = true;
        for (std::uint32_t r = 0; r < rects && whole; ++r) {
            if (!have(12)) {
                whole = false;
                break;
            }
            const std::size_t w = u16(4), h = u16(6);
            const auto encoding = static_cast<std::int32_t>(u32(8));
            at += 12;
            std::size_t body = 0;
            if (encoding == 0) {
                body = w * h * 4;
            } else if (encoding == 1) {
                body = 4;
            } else if (encoding == 2) {
                if (!have(4)) {
                    whole = false;
                    break;
                }
                body = 8 + std::size_t{u32(0)} * 12;
            } else {
                counts.unreadable = "encoding " + std::to_string(encoding);
                return counts;
            }
            if (!have(body)) {
                whole = false;
                break;
            }
            at += body;
            ++seen[encoding];
        }
        if (!whole) {
            at = start;
            break;
        }
        ++counts.updates;
        for (const auto& [encoding, n] : seen) {
            counts.rectangles[encoding] += n;
        }
    }
    return counts;
}

}  // namespace remote::rfb::testing
