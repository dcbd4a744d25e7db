#pragma once
// Trusting and forgetting the host key the live SSH session is reviewing. The user's
// confirmations and automation's operations both come here, so the same checks guard the trust
// file whichever way a request arrives; each caller words the outcome in its own texts and
// decides what happens to the session afterwards. A pin is only ever written or removed for the
// host and port the session itself connected to: another replica may have moved the profile to
// a different target since, and a key seen at one target says nothing about another.

#include <optional>
#include <string>
#include <variant>

#include "app/model.hpp"
#include "known_hosts/host_key_identity.hpp"
#include "ssh/host_key_review.hpp"

namespace remote {

// A live SSH session's review and the target the key was seen at.
struct LiveReview {
    ssh::HostKeyReview review;
    ssh::SshTarget target;
};

// The live session's review when the slot holds an SSH session to this profile, else none.
std::optional<LiveReview> live_review(SessionSlot& slot, const Uuid& id);

// Whether the profile still names the host and port the review was made against.
bool profile_targets(const ConnectionProfile& profile, const ssh::SshTarget& target);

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
// The profile's host or port is no longer the one the session connected to.
struct TargetMoved {};
// The trust file's location could not be resolved or is not private.
struct StoreUnavailable {
    std::string error;
};
// The change could not be written.
struct NotSaved {
    std::string error;
};

}  // namespace host_key

using TrustOutcome =
    std::variant<host_key::Trusted, host_key::NotUnderReview, host_key::TargetMoved,
                 host_key::StoreUnavailable, host_key::NotSaved>;
using ForgetOutcome =
    std::variant<host_key::Forgotten, host_key::NotUnderReview, host_key::TargetMoved,
                 host_key::StoreUnavailable, host_key::NotSaved>;

// Pins `approved` for the session's target, only while the live session still reviews exactly
// that unknown key and the profile still names that target. Never replaces a different pin.
TrustOutcome trust_reviewed_key(SessionSlot& slot, const ConnectionProfile& profile,
                                const HostKeyIdentity& approved);

// Removes the session target's pins, only while the live session reviews a changed key and the
// profile still names that target.
ForgetOutcome forget_reviewed_key(SessionSlot& slot, const ConnectionProfile& profile);

}  // namespace remote
