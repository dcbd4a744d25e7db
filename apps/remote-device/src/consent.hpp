#pragma once
// Who may see and drive this display. A controller on the allow list is let in at once; with
// asking on, any other controller is put to the person at the device's terminal, one question
// at a time in the order they arrived, and waits meanwhile; without it, the rest are refused.
// Consent can be withdrawn at the terminal at any time: every stream that had it is revoked.
// Once the terminal is gone (end of input), nobody can answer: questions are refused.
//
// The desk is shared between the link's handshakes (which open a ticket and wait for its
// verdict), the streams (which claim a granted ticket and watch it for revocation) and the
// terminal (which answers); it holds its lock only while it reads or changes its own state.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/callstream/link/identity.hpp"
#include "runtime/callstream/stream_records.hpp"

namespace remote::device_agent {

using orvo_callstream::EndpointKey;

struct ConsentPolicy {
    std::vector<EndpointKey> allowed;
    bool ask = false;
};

enum class ConsentState { Asking, Granted, Refused, Revoked, Unknown };

// A line typed at the terminal.
enum class TerminalAnswer { Yes, No, Revoke, Unclear };
TerminalAnswer read_answer(std::string_view line);

// The question put to the terminal about this controller.
std::string consent_question(const EndpointKey& controller);

inline constexpr const char* kRevokeHint = "Type \"revoke\" and Enter to stop sharing.";

class ConsentDesk {
  public:
    using Ticket = std::uint64_t;

    explicit ConsentDesk(ConsentPolicy policy) : policy_(std::move(policy)) {}

    // A stream from this controller asks for consent.
    Ticket open(const EndpointKey& controller);
    ConsentState state(Ticket ticket) const;
    // The stream has ended; its ticket is forgotten (a pending question is dropped).
    void close(Ticket ticket);

    // Waits until the ticket is no longer Asking, at most `limit`; a question still open then
    // is refused. The ticket's state.
    ConsentState wait_decided(Ticket ticket, std::chrono::milliseconds limit);

    // The newest granted ticket of this controller that no stream has claimed yet, now claimed;
    // older unclaimed tickets of the controller are forgotten. None when consent was withdrawn
    // in between.
    std::optional<Ticket> claim(const EndpointKey& controller);

    struct Question {
        Ticket ticket = 0;
        EndpointKey controller{};
        bool operator==(const Question&) const = default;
    };
    // What the terminal is being asked now, if anything.
    std::optional<Question> current_question() const;

    // A line typed at the terminal: answers the current question, or withdraws every consent
    // given. Returns what to tell the person at the terminal (empty for nothing).
    std::string answer(std::string_view line);

    // The terminal's input ended: open questions and later ones are refused. How many were open.
    int terminal_closed();

  private:
    struct Entry {
        EndpointKey controller{};
        ConsentState state = ConsentState::Asking;
        bool claimed = false;
    };

    void decide_locked(Ticket ticket, ConsentState state);

    ConsentPolicy policy_;
    mutable std::mutex mutex_;
    std::condition_variable decided_;
    Ticket next_ = 1;
    std::map<Ticket, Entry> entries_;
    std::deque<Ticket> questions_;
};

}  // namespace remote::device_agent
