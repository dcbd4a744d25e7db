#pragma once
// A saved Orvo device profile whose endpoint id is the public key of a fixed test seed.

#include <array>
#include <cstdint>

#include "profile/endpoint_id.hpp"
#include "profile/profile.hpp"

namespace remote::testing {

inline ConnectionProfile orvo_profile(std::uint8_t seed_byte) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(seed_byte);
    ConnectionProfile profile;
    profile.id = Uuid::random_v4();
    profile.name = "Studio";
    profile.kind = ConnectionKind::Orvo;
    profile.host = EndpointId::from_secret_seed(seed).to_string();
    profile.auth = AuthMethod::DeviceIdentity;
    return profile;
}

}  // namespace remote::testing
