// The link key pair: created once in a private file, read back the same on later starts, shared
// by processes that start together, and refused (not replaced) when its file is not ours or not
// a key. Endpoint id texts and signatures.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "runtime/callstream/link/identity.hpp"
#include "support/temp_dir.hpp"

namespace orvo_callstream::link {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(LinkIdentityTest, AKeyIsCreatedPrivatelyOnceAndReadBackOnLaterStarts) {
    test_support::TempDir dir;
    auto first = load_or_create_identity(dir.path(), "orvo/device");
    ASSERT_TRUE(std::holds_alternative<Identity>(first)) << std::get<IdentityError>(first).text;
    const fs::path file = dir.path() / "orvo/device" / kIdentityFileName;
    EXPECT_EQ(mode_of(file), 0600U);
    EXPECT_EQ(mode_of(dir.path() / "orvo/device"), 0700U);
    EXPECT_NE(read_all(file).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);

    auto second = load_or_create_identity(dir.path(), "orvo/device");
    ASSERT_TRUE(std::holds_alternative<Identity>(second));
    EXPECT_EQ(std::get<Identity>(second).public_key, std::get<Identity>(first).public_key);
    EXPECT_EQ(std::get<Identity>(second).seed, std::get<Identity>(first).seed);
    EXPECT_EQ(Identity::from_seed(std::get<Identity>(first).seed).public_key,
              std::get<Identity>(first).public_key);
}

TEST(LinkIdentityTest, ProcessesStartingTogetherAgreeOnOneKey) {
    test_support::TempDir dir;
    std::vector<EndpointKey> keys(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        threads.emplace_back([&, i] {
            auto loaded = load_or_create_identity(dir.path(), "orvo/remote");
            if (auto* identity = std::get_if<Identity>(&loaded))
                keys[i] = identity->public_key;
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const EndpointKey& key : keys)
        EXPECT_EQ(key, keys[0]);
    EXPECT_NE(keys[0], EndpointKey{});
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path() / "orvo/remote"))
        ++files;
    EXPECT_EQ(files, 1U) << "no temporary file is left behind";
}

TEST(LinkIdentityTest, AKeyFileThatIsNotOursOrNotAKeyIsRefusedAndKept) {
    const struct {
        const char* name;
        std::string content;
        mode_t mode;
        const char* error_part;
    } cases[] = {
        {"readable by others", "", 0644, "may be read by others"},
        {"not a key", "hello\n", 0600, "does not hold an Ed25519 private key"},
        {"an X25519 key",
         "-----BEGIN PRIVATE KEY-----\n"
         "MC4CAQAwBQYDK2VuBCIEINhWCGi+bF7HX9xuidECHHs3zeQmTUQJ6qAeIV93R+VJ\n"
         "-----END PRIVATE KEY-----\n",
         0600, "does not hold an Ed25519 private key"},
        {"too large", std::string(5000, 'k'), 0600, "too large to be a key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        auto created = load_or_create_identity(dir.path(), "state");
        ASSERT_TRUE(std::holds_alternative<Identity>(created));
        const fs::path file = dir.path() / "state" / kIdentityFileName;
        std::string content = c.content.empty() ? read_all(file) : c.content;
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << content;
        }
        ::chmod(file.c_str(), c.mode);
        auto loaded = load_or_create_identity(dir.path(), "state");
        ASSERT_TRUE(std::holds_alternative<IdentityError>(loaded));
        EXPECT_NE(std::get<IdentityError>(loaded).text.find(c.error_part), std::string::npos)
            << std::get<IdentityError>(loaded).text;
        EXPECT_EQ(read_all(file), content) << "the file is left as it was";
    }
}

TEST(LinkIdentityTest, ASymbolicLinkInPlaceOfTheKeyIsRefused) {
    test_support::TempDir dir;
    ASSERT_TRUE(std::holds_alternative<Identity>(load_or_create_identity(dir.path(), "a")));
    fs::create_directories(dir.path() / "b");
    ::chmod((dir.path() / "b").c_str(), 0700);
    fs::create_symlink(dir.path() / "a" / kIdentityFileName, dir.path() / "b" / kIdentityFileName);
    auto loaded = load_or_create_identity(dir.path(), "b");
    ASSERT_TRUE(std::holds_alternative<IdentityError>(loaded));
    EXPECT_NE(std::get<IdentityError>(loaded).text.find("could not open the key file"),
              std::string::npos);
}

TEST(LinkIdentityTest, EndpointTextsRoundTripAndOnlyValidKeysParse) {
    const Identity identity = Identity::from_seed({1, 2, 3});
    const std::string text = endpoint_text(identity.public_key);
    ASSERT_EQ(text.size(), 64U);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        const char* name;
        std::string text;
        bool parses;
    } cases[] = {
        {"lower case", text, true},
        {"upper case", upper, true},
        {"one digit short", text.substr(1), false},
        {"one digit more", text + "0", false},
        {"not hex", "g" + text.substr(1), false},
        // y = 2 is not on the curve.
        {"not a curve point", "02" + std::string(62, '0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_endpoint_text(c.text);
        EXPECT_EQ(parsed.has_value(), c.parses);
        if (parsed) {
            EXPECT_EQ(*parsed, identity.public_key);
        }
    }
}

TEST(LinkIdentityTest, SignaturesProveTheKeyAndTheMessage) {
    const Identity device = Identity::from_seed({7});
    const Identity other = Identity::from_seed({8});
    const std::vector<std::uint8_t> message{'n', 'o', 'n', 'c', 'e'};
    const auto signature = device.sign(message);
    EXPECT_TRUE(signature_valid(device.public_key, message, signature));
    EXPECT_FALSE(signature_valid(other.public_key, message, signature));
    EXPECT_FALSE(signature_valid(device.public_key, {message.data(), 4}, signature));
    EXPECT_FALSE(signature_valid(device.public_key, message, {signature.data(), 63}));
}

}  // namespace
}  // namespace orvo_callstream::link
