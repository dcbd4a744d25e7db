#pragma once
// The words the session view shows for a session's progress.

#include <string>

#include "profile/profile.hpp"
#include "transport/session_status.hpp"

namespace remote {

struct SessionTexts {
    std::string title;
    std::string detail;  // empty when there is nothing to add
};

// A starting device session waits for its owner's consent; other sessions negotiate. Statuses
// with a text show that text.
inline SessionTexts session_texts(ConnectionKind kind, const SessionStatus& status) {
    if (status.is<SessionStatus::Connecting>()) {
        if (kind == ConnectionKind::Orvo) {
            return {"Waiting for consent…",
                    "Opening an authenticated route to the exact target, then waiting for it to "
                    "share a workspace surface…"};
        }
        return {"Connecting…", "Negotiating the transport and authenticating…"};
    }
    return {status.text(), ""};
}

}  // namespace remote
