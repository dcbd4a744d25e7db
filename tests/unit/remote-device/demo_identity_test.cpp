#include <gtest/gtest.h>

#include "runtime/callstream/link/identity.hpp"
#include "scenes/sample_data.hpp"

namespace remote::device_agent {
namespace {

// `remote-device serve --demo N` must answer to the endpoint id that the sample profiles and
// devices name, or the sample data could never reach a real stream.
TEST(DemoIdentity, TheAgentsDemoKeysAreTheSampleDevicesEndpoints) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const auto identity = orvo_callstream::link::Identity::from_seed(demo_device_seed(n));
        EXPECT_EQ(orvo_callstream::link::endpoint_text(identity.public_key),
                  demo_device_endpoint(n));
    }
}

}  // namespace
}  // namespace remote::device_agent
