#include "profile/validation.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "profile/endpoint_id.hpp"
#include "support/env_override.hpp"

namespace remote {
namespace {

// A valid endpoint id: the public key of a fixed seed.
std::string valid_endpoint() {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(7);
    return EndpointId::from_secret_seed(seed).to_string();
}

using Kind = ConnectionKind;
using Auth = AuthMethod;

class Environment : public ::testing::Test {
  protected:
    test_support::EnvOverride env_{"REMOTE_LIVE_SESSIONS", nullptr};
};

ConnectionProfile profile(Kind kind, Auth auth, std::string host = "h") {
    ConnectionProfile p;
    p.kind = kind;
    p.auth = auth;
    p.host = std::move(host);
    return p;
}

TEST_F(Environment, AvailabilityFollowsTheEnvironmentAndTheTarget) {
    const std::string endpoint = valid_endpoint();
    struct Case {
        const char* env;  // nullptr: unset
        ConnectionProfile profile;
        TransportAvailability expected;
    };
    using TA = TransportAvailability;
    const std::vector<Case> cases = {
        {nullptr, profile(Kind::Ssh, Auth::Password), TA::CapabilityRequired},
        {nullptr, profile(Kind::Vnc, Auth::Password), TA::CapabilityRequired},
        {nullptr, profile(Kind::Ssh, Auth::DeviceIdentity), TA::CapabilityRequired},
        {"", profile(Kind::Ssh, Auth::Password), TA::Ready},
        {"", profile(Kind::Vnc, Auth::Password), TA::Ready},
        {"yes", profile(Kind::Ssh, Auth::DeviceIdentity), TA::InvalidProfile},
        {"\xff\xfe", profile(Kind::Ssh, Auth::Password), TA::CapabilityRequired},
        {nullptr, profile(Kind::Rdp, Auth::Password), TA::BackendUnavailable},
        {"1", profile(Kind::Rdp, Auth::PublicKey), TA::BackendUnavailable},
        {nullptr, profile(Kind::Orvo, Auth::DeviceIdentity, endpoint), TA::Ready},
        {nullptr, profile(Kind::Orvo, Auth::DeviceIdentity, "nope"), TA::InvalidProfile},
        {nullptr, profile(Kind::Orvo, Auth::Password, endpoint), TA::InvalidProfile},
    };
    for (const auto& c : cases) {
        env_.set("REMOTE_LIVE_SESSIONS", c.env);
        EXPECT_EQ(transport_availability(c.profile), c.expected)
            << kind_label(c.profile.kind) << " env=" << (c.env ? c.env : "(unset)");
    }
}

TEST(Availability, TextsAndCodes) {
    using TA = TransportAvailability;
    EXPECT_EQ(availability_text(TA::Ready, Kind::Rdp), "This transport is ready to connect.");
    EXPECT_EQ(availability_text(TA::CapabilityRequired, Kind::Ssh),
              "SSH is installed, but this build has not been granted live network access.");
    EXPECT_EQ(availability_text(TA::CapabilityRequired, Kind::Vnc),
              "VNC is installed, but this build has not been granted live network access.");
    for (Kind k : {Kind::Rdp, Kind::Orvo}) {
        EXPECT_EQ(availability_text(TA::CapabilityRequired, k),
                  "This transport needs a capability before it can connect.");
    }
    EXPECT_EQ(availability_text(TA::BackendUnavailable, Kind::Ssh),
              "RDP profiles are preserved, but this Orvo build has no RDP client backend.");
    EXPECT_EQ(availability_text(TA::InvalidProfile, Kind::Vnc),
              "This saved connection has incompatible target or authentication settings.");
    EXPECT_EQ(availability_code(TA::Ready), "");
    EXPECT_EQ(availability_code(TA::CapabilityRequired), "live_session_capability_required");
    EXPECT_EQ(availability_code(TA::BackendUnavailable), "transport_backend_unavailable");
    EXPECT_EQ(availability_code(TA::InvalidProfile), "invalid_connection_profile");
}

}  // namespace
}  // namespace remote
