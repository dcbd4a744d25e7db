#pragma once
// Trusting and forgetting the host key the live SSH session is reviewing. The user's
// confirmations and automation's operations both come here, so the same checks guard the trust
// file whichever way a request arrives; each caller words the outcome in its own texts and
// decides what happens to the session afterwards.

#include <optional>
#include <string>
#include <variant>

#include "app/model.hpp"
#include "known_hosts/host_key_identity.hpp"
#include "ssh/host_key_review.hpp"

namespace remote {

// The live session's review when the slot holds an SSH session to this profile, else none.
std::optional<ssh::HostKeyReview> live_review(SessionSlot& slot, const Uuid& id);

namespace host_key {

// The key was pinned (or was pinned already with exactly this identity).
struct Trusted {};
// The target's pins were removed; `removed` is false when it had none.
struct Forgotten {
    bool removed = false;
};
// The live review is no longer the one the request was about: for trust, an unknown key with
// exactly the approved identity; for forget, a changed key.
struct NotUnderReview {};
// The trust file's location could not be resolved or is not private.
struct StoreUnavailable {
    std::string error;
};
// The change could not be written.
struct NotSaved {
    std::string error;
};

}  // namespace host_key

using TrustOutcome = std::variant<host_key::Trusted, host_key::NotUnderReview,
                                  host_key::StoreUnavailable, host_key::NotSaved>;
using ForgetOutcome = std::variant<host_key::Forgotten, host_key::NotUnderReview,
                                   host_key::StoreUnavailable, host_key::NotSaved>;

// Pins `approved` for the profile's host and port, only while the live session still reviews
// exactly that unknown key. Never replaces a different pin.
TrustOutcome trust_reviewed_key(SessionSlot& slot, const ConnectionProfile& profile,
                                const HostKeyIdentity& approved);

// Removes the profile's host-and-port pins, only while the live session reviews a changed key.
ForgetOutcome forget_reviewed_key(SessionSlot& slot, const ConnectionProfile& profile);

}  // namespace remote
