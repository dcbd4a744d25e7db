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

std::string consent_question(const EndpointKey& controller) {
    return "Controller " + orvo_callstream::link::endpoint_text(controller) +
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
    decided_.notify_all();
}

void ConsentDesk::decide_locked(Ticket ticket, ConsentState state) {
    questions_.erase(std::remove(questions_.begin(), questions_.end(), ticket), questions_.end());
    entries_.at(ticket).state = state;
    decided_.notify_all();
}

ConsentState ConsentDesk::wait_decided(Ticket ticket, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const auto asking = [&] {
        const auto it = entries_.find(ticket);
        return it != entries_.end() && it->second.state == ConsentState::Asking;
    };
    decided_.wait_for(lock, limit, [&] { return !asking(); });
    if (asking()) {
        decide_locked(ticket, ConsentState::Refused);
    }
    const auto it = entries_.find(ticket);
    return it == entries_.end() ? ConsentState::Unknown : it->second.state;
}

std::optional<ConsentDesk::Ticket> ConsentDesk::claim(const EndpointKey& controller) {
    std::lock_guard lock(mutex_);
    std::optional<Ticket> newest;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        const Entry& entry = it->second;
        if (entry.controller == controller && !entry.claimed &&
            entry.state == ConsentState::Granted) {
            newest = it->first;
            break;
        }
    }
    if (!newest) {
        return std::nullopt;
    }
    std::erase_if(entries_, [&](const auto& item) {
        const auto& [ticket, entry] = item;
        return ticket < *newest && entry.controller == controller && !entry.claimed &&
               entry.state != ConsentState::Asking;
    });
    entries_.at(*newest).claimed = true;
    return newest;
}

std::optional<ConsentDesk::Question> ConsentDesk::current_question() const {
    std::lock_guard lock(mutex_);
    if (questions_.empty()) {
        return std::nullopt;
    }
    return Question{questions_.front(), entries_.at(questions_.front()).controller};
}

int ConsentDesk::terminal_closed() {
    std::lock_guard lock(mutex_);
    policy_.ask = false;
    int refused = 0;
    for (; !questions_.empty(); ++refused) {
        decide_locked(questions_.front(), ConsentState::Refused);
    }
    return refused;
}

std::string ConsentDesk::answer(std::string_view line) {
    std::lock_guard lock(mutex_);
    const TerminalAnswer answer = read_answer(line);
    if (answer == TerminalAnswer::Revoke) {
        int revoked = 0;
        for (auto& [ticket, entry] : entries_) {
            if (entry.state == ConsentState::Granted) {
                entry.state = ConsentState::Revoked;
                decided_.notify_all();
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
    decide_locked(questions_.front(),
                  answer == TerminalAnswer::Yes ? ConsentState::Granted : ConsentState::Refused);
    return answer == TerminalAnswer::Yes ? std::string("Sharing. ") + kRevokeHint : "Refused.";
}

}  // namespace remote::device_agent
