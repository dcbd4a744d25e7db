#include "consent.hpp"

#include <algorithm>
#include <cctype>

namespace remote::device_agent {
namespace {

std::string lowered_trimmed(std::string_view line) {
    std::string out;
    for (const char c : line) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

}  // namespace

TerminalAnswer read_answer(std::string_view line) {
    const std::string word = lowered_trimmed(line);
    if (word == "y" || word == "yes") {
        return TerminalAnswer::Yes;
    }
    // Refusing is the default: an empty line says no.
    if (word.empty() || word == "n" || word == "no") {
        return TerminalAnswer::No;
    }
    if (word == "revoke") {
        return TerminalAnswer::Revoke;
    }
    return TerminalAnswer::Unclear;
}

std::string endpoint_text(const EndpointKey& key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : key) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 15]);
    }
    return out;
}

std::string consent_question(const EndpointKey& controller) {
    return "Controller " + endpoint_text(controller) +
           " asks to see and control this display. Allow? [y/N] ";
}

ConsentDesk::Ticket ConsentDesk::open(const EndpointKey& controller) {
    std::lock_guard lock(mutex_);
    const Ticket ticket = next_++;
    const bool listed = std::find(policy_.allowed.begin(), policy_.allowed.end(), controller) !=
                        policy_.allowed.end();
    ConsentState state = ConsentState::Refused;
    if (listed) {
        state = ConsentState::Granted;
    } else if (policy_.ask) {
        state = ConsentState::Asking;
        questions_.push_back(ticket);
    }
    entries_[ticket] = Entry{controller, state};
    return ticket;
}

ConsentState ConsentDesk::state(Ticket ticket) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(ticket);
    return it == entries_.end() ? ConsentState::Unknown : it->second.state;
}

void ConsentDesk::close(Ticket ticket) {
    std::lock_guard lock(mutex_);
    entries_.erase(ticket);
    questions_.erase(std::remove(questions_.begin(), questions_.end(), ticket), questions_.end());
}

std::optional<EndpointKey> ConsentDesk::current_question() const {
    std::lock_guard lock(mutex_);
    if (questions_.empty()) {
        return std::nullopt;
    }
    return entries_.at(questions_.front()).controller;
}

std::string ConsentDesk::answer(std::string_view line) {
    std::lock_guard lock(mutex_);
    const TerminalAnswer answer = read_answer(line);
    if (answer == TerminalAnswer::Revoke) {
        int revoked = 0;
        for (auto& [ticket, entry] : entries_) {
            if (entry.state == ConsentState::Granted) {
                entry.state = ConsentState::Revoked;
                ++revoked;
            }
        }
        return revoked == 0 ? "Nothing is shared." : "Sharing stopped.";
    }
    if (questions_.empty()) {
        return answer == TerminalAnswer::Unclear ? kRevokeHint : "";
    }
    if (answer == TerminalAnswer::Unclear) {
        return "Answer y or n.";
    }
    Entry& entry = entries_.at(questions_.front());
    questions_.pop_front();
    entry.state = answer == TerminalAnswer::Yes ? ConsentState::Granted : ConsentState::Refused;
    return answer == TerminalAnswer::Yes ? std::string("Sharing. ") + kRevokeHint : "Refused.";
}

}  // namespace remote::device_agent
