#include "app/host_key_actions.hpp"

#include "known_hosts/host_key_store.hpp"
#include "session/session_manager.hpp"

namespace remote {

std::optional<LiveReview> live_review(SessionSlot& slot, const Uuid& id) {
    if (slot.target != id) {
        return std::nullopt;
    }
    const ssh::SshSession* session = ssh_session(slot.live);
    if (session == nullptr) {
        return std::nullopt;
    }
    auto review = session->review();
    if (!review) {
        return std::nullopt;
    }
    return LiveReview{std::move(*review), session->target()};
}

bool profile_targets(const ConnectionProfile& profile, const ssh::SshTarget& target) {
    // Compared exactly, as the trust file compares them.
    return profile.host == target.host && profile.port == target.port;
}

TrustOutcome trust_reviewed_key(SessionSlot& slot, const ConnectionProfile& profile,
                                const HostKeyIdentity& approved) {
    const auto live = live_review(slot, profile.id);
    const auto* unknown =
        live ? std::get_if<ssh::HostKeyReview::Unknown>(&live->review.value) : nullptr;
    if (unknown == nullptr || unknown->observed != approved) {
        return host_key::NotUnderReview{};
    }
    if (!profile_targets(profile, live->target)) {
        return host_key::TargetMoved{};
    }
    const auto store = HostKeyStore::open();
    if (!store.ok()) {
        return host_key::StoreUnavailable{store.error()};
    }
    const auto trusted = store.value().trust(live->target.host, live->target.port, approved);
    if (!trusted.ok()) {
        return host_key::NotSaved{trusted.error()};
    }
    return host_key::Trusted{};
}

ForgetOutcome forget_reviewed_key(SessionSlot& slot, const ConnectionProfile& profile) {
    const auto live = live_review(slot, profile.id);
    if (!live || !std::holds_alternative<ssh::HostKeyReview::Changed>(live->review.value)) {
        return host_key::NotUnderReview{};
    }
    if (!profile_targets(profile, live->target)) {
        return host_key::TargetMoved{};
    }
    const auto store = HostKeyStore::open();
    if (!store.ok()) {
        return host_key::StoreUnavailable{store.error()};
    }
    const auto forgotten = store.value().forget(live->target.host, live->target.port);
    if (!forgotten.ok()) {
        return host_key::NotSaved{forgotten.error()};
    }
    return host_key::Forgotten{forgotten.value()};
}

}  // namespace remote
