// VNC input latency: the time from queueing a key order on the UI side to its 8 bytes arriving
// at a server on 127.0.0.1, with the worker connected and the server silent (the worker is
// waiting in poll()). Beside it, the same 8 bytes sent straight over a loopback socket from this
// thread, so the ratio holds on a noisy machine. The update timer is stretched so that only the
// input queue's event descriptor can wake the worker.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rfb/vnc_worker.hpp"

namespace {

using namespace remote::rfb;
using Clock = std::chrono::steady_clock;

// A descriptor closed on scope exit.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

bool send_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool recv_exact(int fd, std::size_t n) {
    std::array<std::uint8_t, 256> sink{};
    std::size_t done = 0;
    while (done < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) {
            return false;
        }
        const ssize_t r = ::recv(fd, sink.data(), std::min(sink.size(), n - done), 0);
        if (r <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

// Listens on a free port of 127.0.0.1; the port, or none.
std::optional<std::uint16_t> listen_loopback(int fd) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return std::nullopt;
    }
    return ntohs(addr.sin_port);
}

// The server side of an RFB 3.8 handshake without authentication for a 16x16 desktop, up to
// the client's first update request.
bool serve_handshake(int fd) {
    const std::string version = "RFB 003.008\n";
    std::vector<std::uint8_t> hello(version.begin(), version.end());
    hello.insert(hello.end(), {1, 1});
    if (!send_all(fd, hello) || !recv_exact(fd, 12 + 1)) {
        return false;
    }
    const std::string name = "bench";
    std::vector<std::uint8_t> init = {0, 0, 0, 0, 0, 16, 0, 16};
    init.insert(init.end(), {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0});
    init.insert(init.end(), {0, 0, 0, static_cast<std::uint8_t>(name.size())});
    init.insert(init.end(), name.begin(), name.end());
    // ClientInit, SetPixelFormat, SetEncodings (three encodings) and the first update request.
    return send_all(fd, init) && recv_exact(fd, 1 + 20 + 16 + 10);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_VncKeyQueuedToServer(benchmark::State& state) {
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto port = listen_loopback(listener.fd);
    if (!port) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    auto handle = start_vnc_worker(VncLaunch{"127.0.0.1", *port, std::nullopt},
                                   VncTuning{std::chrono::hours(1)});
    if (!handle.ok()) {
        state.SkipWithError(handle.error().text.c_str());
        return;
    }
    Fd server(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (server.fd < 0 || !serve_handshake(server.fd)) {
        state.SkipWithError("the RFB handshake with the worker failed");
        return;
    }
    // The peer figure: 8 bytes over a loopback connection of our own, no thread in between.
    Fd peer_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto peer_port = listen_loopback(peer_listener.fd);
    Fd peer_client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(peer_port.value_or(0));
    if (!peer_port ||
        ::connect(peer_client.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        state.SkipWithError("cannot open the loopback peer connection");
        return;
    }
    Fd peer_server(::accept4(peer_listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    const std::vector<std::uint8_t> eight(8, 0);

    double worst = 0;
    double peer_total = 0;
    std::uint32_t keysym = 0x61;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (send_vnc_input(handle.value().input, VncKey{true, keysym}) ||
            !recv_exact(server.fd, 8)) {
            state.SkipWithError("the key did not reach the server");
            return;
        }
        const double took = seconds_since(start);
        state.SetIterationTime(took);
        worst = std::max(worst, took);

        const auto peer_start = Clock::now();
        if (!send_all(peer_client.fd, eight) || !recv_exact(peer_server.fd, 8)) {
            state.SkipWithError("the loopback peer failed");
            return;
        }
        peer_total += seconds_since(peer_start);
        keysym = keysym == 0x7a ? 0x61 : keysym + 1;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["worst_us"] = worst * 1e6;
    state.counters["loopback_us"] = n > 0 ? peer_total / n * 1e6 : 0;
}

}  // namespace

BENCHMARK(BM_VncKeyQueuedToServer)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
