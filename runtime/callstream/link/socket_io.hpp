#pragma once
// Sockets for the link's worker threads: non-blocking TCP connections, a wake file descriptor
// that another thread rings, and waits that end at a deadline or when the wake rings, so that
// a worker asked to stop never sits in a system call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runtime/callstream/link/records.hpp"
#include "runtime/callstream/link/relay_address.hpp"
#include "runtime/callstream/link/relay_protocol.hpp"

namespace orvo_callstream::link {

using Clock = std::chrono::steady_clock;

// An owned file descriptor.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();

  private:
    int fd_ = -1;
};

// An eventfd: ring() from any thread; the owner polls fd() and calls drain().
class WakeFd {
  public:
    WakeFd();
    void ring() const;
    void drain() const;
    int fd() const { return fd_.get(); }

  private:
    Fd fd_;
};

struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
struct TimedOut {
    bool operator==(const TimedOut&) const = default;
};

// A connected non-blocking socket to the relay, trying each of its addresses until the deadline.
std::variant<Fd, std::string, Cancelled> connect_within(const RelayAddress& relay,
                                                        Clock::time_point deadline,
                                                        const WakeFd& stop);

enum class Readiness { Ready, TimedOut, Woken };
// Waits until `fd` has `events` (POLLIN or POLLOUT), the deadline passes, or `stop` rings.
Readiness wait_for(int fd, short events, Clock::time_point deadline, const WakeFd& stop);

enum class IoStatus { Progress, WouldBlock, EndOfStream, Failed };
// Appends what the socket holds now, up to `limit` bytes.
IoStatus read_available(int fd, std::vector<std::uint8_t>& into, std::size_t limit);
// Writes from `bytes` starting at `offset`, advancing it, until the socket would block.
IoStatus write_available(int fd, const std::vector<std::uint8_t>& bytes, std::size_t& offset);

// Writes all of `bytes` or fails with a text at the deadline, on an error or when stopped.
std::optional<std::string> write_all_within(int fd, const std::vector<std::uint8_t>& bytes,
                                            Clock::time_point deadline, const WakeFd& stop);

// The next relay message from `fd` through `reader`, or a text saying why none came.
std::variant<relay::Message, std::string, Cancelled, TimedOut> read_message_within(
    int fd, FrameReader& reader, Clock::time_point deadline, const WakeFd& stop);

// The text of an errno value.
std::string system_text(int err);

}  // namespace orvo_callstream::link
