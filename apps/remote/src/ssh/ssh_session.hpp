#pragma once
// SshSession: the UI-side handle of one SSH session. It talks to the "remote-ssh" worker only
// through the two queues and the two cells; the terminal the output feeds belongs to whoever
// shows the session. Dropping the handle
// closes both queues; the worker notices, writes what was already queued, sends end-of-file,
// disconnects and exits on its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ssh/host_key_review.hpp"
#include "ssh/ssh_input.hpp"
#include "ssh/ssh_launch.hpp"
#include "ssh/ssh_worker.hpp"
#include "sync/worker_thread.hpp"
#include "transport/session_status.hpp"

namespace remote::ssh {

// Where a session connected: the host and port its host-key check looked up in the trust file,
// exactly as the launch named them. A review is only about this target, whatever the profile
// says by the time someone acts on it.
struct SshTarget {
    std::string host;
    std::uint16_t port = 0;
    friend bool operator==(const SshTarget&, const SshTarget&) = default;
};

class SshSession {
  public:
    SshSession(SshSession&&) noexcept = default;
    SshSession& operator=(SshSession&&) noexcept = default;

    SessionStatus status() const;
    std::optional<HostKeyReview> review() const { return review_->get(); }
    const SshTarget& target() const { return target_; }

    // Checks and queues the bytes without waiting; none on success, else the refusal text.
    std::optional<std::string> send_input(std::span<const std::uint8_t> bytes);
    // The same, with a reply that later says whether the bytes were written; it reads Dropped
    // when the session ends first.
    std::variant<sync::OneShotReceiver<InputAck>, std::string> send_input_acknowledged(
        std::span<const std::uint8_t> bytes);
    // Any amount of bytes (a paste), queued in pieces the worker takes, all or none: when the
    // queue has no room for every piece nothing is queued and the refusal text comes back.
    std::optional<std::string> send_input_whole(std::span<const std::uint8_t> bytes);

    // Queues a window-change request for the pseudo-terminal without waiting; none on success,
    // else the refusal text.
    std::optional<std::string> request_window_change(TerminalSize size);

    // The oldest waiting output chunk, without waiting; none when nothing waits.
    std::optional<OutputChunk> take_output();
    // Readable while output waits or after the status or the review changed.
    std::vector<int> event_fds() const;
    // Call before reading the status and the review, so no change is missed. True when either
    // changed since the last call.
    bool acknowledge_events() const;

  private:
    friend std::variant<SshSession, std::string> start_ssh_session(SshLaunch launch,
                                                                   SshTuning tuning);
    SshSession(SshTarget target, InputSender input, OutputReceiver output);

    SshTarget target_;
    std::shared_ptr<StatusCell> status_;
    std::shared_ptr<ReviewCell> review_;
    // Declared after the output receiver so that dropping the handle closes the input first:
    // the worker then sees the end of input and sends end-of-file before it leaves.
    OutputReceiver output_;
    InputSender input_;
    // Dropping the handle gives the thread to the process's worker owner; it never waits.
    sync::WorkerThread worker_;
};

// Creates the cells and the queues and starts the "remote-ssh" thread.
// Returns at once; the error is the system's text when the thread cannot be started.
std::variant<SshSession, std::string> start_ssh_session(SshLaunch launch, SshTuning tuning = {});

}  // namespace remote::ssh
