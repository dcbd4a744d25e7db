#pragma once
// Who may see and drive this display. A controller on the allow list is let in at once; with
// asking on, any other controller is put to the person at the device's terminal, one question
// at a time in the order they arrived, and waits meanwhile; without it, the rest are refused.
// Consent can be withdrawn at the terminal at any time: every stream that had it is revoked.
//
// The desk is shared between the streams (which open tickets and look at their state) and the
// terminal (which answers); it holds a lock only while it reads or changes its own state.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The endpoint id text of a key: 64 lowercase hexadecimal digits.
std::string endpoint_text(const EndpointKey& key);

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

    // The controller the terminal is being asked about, if any.
    std::optional<EndpointKey> current_question() const;

    // A line typed at the terminal: answers the current question, or withdraws every consent
    // given. Returns what to tell the person at the terminal (empty for nothing).
    std::string answer(std::string_view line);

  private:
    struct Entry {
        EndpointKey controller{};
        ConsentState state = ConsentState::Asking;
    };

    ConsentPolicy policy_;
    mutable std::mutex mutex_;
    Ticket next_ = 1;
    std::map<Ticket, Entry> entries_;
    std::deque<Ticket> questions_;
};

}  // namespace remote::device_agent
