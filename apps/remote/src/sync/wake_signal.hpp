#pragma once
// WakeSignal: an eventfd that a worker raises and the UI thread watches. Raising is cheap and
// never blocks; the descriptor stays readable until the UI thread acknowledges it, so a change
// made between the UI's look and its acknowledgement is never lost when the UI acknowledges
// first and reads the shared state second.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace remote::sync {

class WakeSignal {
  public:
    WakeSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~WakeSignal() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void raise() const {
        if (fd_ >= 0) {
            const std::uint64_t one = 1;
            // Only a counter at its maximum refuses the write, and then it is readable anyway.
            [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
        }
    }

    // True when the signal had been raised since the last acknowledgement.
    bool acknowledge() const {
        std::uint64_t count = 0;
        return fd_ >= 0 && ::read(fd_, &count, sizeof count) == sizeof count && count > 0;
    }

    // -1 when the system gave no descriptor; the signal then does nothing.
    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace remote::sync
