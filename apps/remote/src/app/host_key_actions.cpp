#include "app/host_key_actions.hpp"

#include "known_hosts/host_key_store.hpp"
#include "session/session_manager.hpp"

namespace remote {

std::optional<ssh::HostKeyReview> live_review(SessionSlot& slot, const Uuid& id) {
    if (slot.target != id) {
        return std::nullopt;
    }
    const ssh::SshSession* session = ssh_session(slot.live);
    return session != nullptr ? session->review() : std::nullopt;
}

TrustOutcome trust_reviewed_key(SessionSlot& slot, const ConnectionProfile& profile,
                                const HostKeyIdentity& approved) {
    const auto review = live_review(slot, profile.id);
    const auto* unknown =
        review ? std::get_if<ssh::HostKeyReview::Unknown>(&review->value) : nullptr;
    if (unknown == nullptr || unknown->observed != approved) {
        return host_key::NotUnderReview{};
    }
    const auto store = HostKeyStore::open();
    if (!store.ok()) {
        return host_key::StoreUnavailable{store.error()};
    }
    const auto trusted = store.value().trust(profile.host, profile.port, approved);
    if (!trusted.ok()) {
        return host_key::NotSaved{trusted.error()};
    }
    return host_key::Trusted{};
}

ForgetOutcome forget_reviewed_key(SessionSlot& slot, const ConnectionProfile& profile) {
    const auto review = live_review(slot, profile.id);
    if (!review || !std::holds_alternative<ssh::HostKeyReview::Changed>(review->value)) {
        return host_key::NotUnderReview{};
    }
    const auto store = HostKeyStore::open();
    if (!store.ok()) {
        return host_key::StoreUnavailable{store.error()};
    }
    const auto forgotten = store.value().forget(profile.host, profile.port);
    if (!forgotten.ok()) {
        return host_key::NotSaved{forgotten.error()};
    }
    return host_key::Forgotten{forgotten.value()};
}

}  // namespace remote
