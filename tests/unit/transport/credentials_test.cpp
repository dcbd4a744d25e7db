#include "transport/credentials.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/env_override.hpp"

namespace remote {
namespace {

TEST(EnvironmentText, ValuesThatAreNotUtf8CountAsUnset) {
    struct Case {
        const char* name;
        const char* value;  // null: unset
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"not UTF-8", "\xff\xfe", std::nullopt},
        {"empty", "", ""},
        {"text", "p\xc3\xa4ss word", "p\xc3\xa4ss word"},
        {"unset", nullptr, std::nullopt},
    };
    test_support::EnvOverride env;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.set("REMOTE_TRANSPORT_TEST_VALUE", c.value);
        EXPECT_EQ(env_text("REMOTE_TRANSPORT_TEST_VALUE"), c.expected);
        const auto secret = env_secret("REMOTE_TRANSPORT_TEST_VALUE");
        ASSERT_EQ(secret.has_value(), c.expected.has_value());
        if (secret) {
            EXPECT_EQ(secret->view(), *c.expected);
        }
    }
}

TEST(Secret, CopiesAndMovesKeepTheTextAndTheSourceOfATakeIsWiped) {
    // Long enough to live on the heap, so the buffer outlives clear() and can be looked at.
    std::string source(64, 's');
    const char* buffer = source.data();
    Secret taken = Secret::take(std::move(source));
    EXPECT_EQ(taken.view(), std::string(64, 's'));
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(std::string(buffer, 64), std::string(64, '\0')) << "the source's bytes were wiped";

    Secret copy = taken;
    EXPECT_EQ(copy, taken);
    EXPECT_STREQ(copy.c_str(), taken.c_str());
    Secret moved = std::move(copy);
    EXPECT_EQ(moved, taken);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from Secret is empty by design
    EXPECT_STREQ(copy.c_str(), "");
    copy = moved;
    EXPECT_EQ(copy.view(), taken.view());
    EXPECT_EQ(Secret().size(), 0U);
}

TEST(CoreDumps, AreOffWhileAnySecretOrGuardIsHeldAndBackAfterTheLast) {
    ASSERT_TRUE(process_dumpable()) << "the test needs a dumpable process to begin with";
    {
        std::optional<Secret> password = Secret("hunter 2");
        EXPECT_FALSE(process_dumpable());
        {
            CoreDumpGuard guard;
            Secret other("another");
            password.reset();
            EXPECT_FALSE(process_dumpable()) << "other holders remain";
        }
        EXPECT_TRUE(process_dumpable());
        Secret moved_from("passphrase");
        Secret holder = std::move(moved_from);
        { Secret gone = std::move(moved_from); }  // an empty Secret holds nothing
        EXPECT_FALSE(process_dumpable()) << "the moved text still holds it";
        EXPECT_TRUE(Secret("").empty());
    }
    EXPECT_TRUE(process_dumpable());
}

}  // namespace
}  // namespace remote
