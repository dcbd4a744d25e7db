#pragma once
// The Ed25519 key pair that names one end of the device link: a device's endpoint id is its
// public key, and a controller is known to devices (their consent lists) by its own.
//
// Usage:
//     auto loaded = load_or_create_identity(*orvo_ui::files::state_dir(), "orvo/remote-device");
//     if (auto* error = std::get_if<IdentityError>(&loaded)) { report error->text; }
//     const Identity& me = std::get<Identity>(loaded);
//     std::puts(endpoint_text(me.public_key).c_str());   // 64 lowercase hex digits
//
// The key file is created once, with mode 0600 in a private (0700) folder; later starts read
// it back. Two processes starting together end up with the same key: the file is published
// with link(2), so the second writer finds the first one's file and uses it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "runtime/callstream/stream_records.hpp"

namespace orvo_callstream::link {

inline constexpr const char* kIdentityFileName = "link-identity.pem";

struct Identity {
    // The 32-byte Ed25519 secret seed; everything else follows from it.
    std::array<std::uint8_t, 32> seed{};
    EndpointKey public_key{};

    static Identity from_seed(const std::array<std::uint8_t, 32>& seed);
    // A fresh key pair from the system's random source.
    static Identity generate();

    // The 64-byte Ed25519 signature of `message`.
    std::array<std::uint8_t, 64> sign(std::span<const std::uint8_t> message) const;
};

// Whether `signature` is `key`'s Ed25519 signature of `message`.
bool signature_valid(const EndpointKey& key, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature);

// The endpoint id as text: 64 lowercase hexadecimal digits.
std::string endpoint_text(const EndpointKey& key);
// The key of an endpoint id text (either letter case), only when it is a valid Ed25519 point.
std::optional<EndpointKey> parse_endpoint_text(std::string_view text);

struct IdentityError {
    std::string text;
};

// Reads the key pair kept in `base / relative / kIdentityFileName`, creating the folders and a
// fresh key pair the first time. A file that is not a private regular file of this user, or that
// does not hold an Ed25519 private key, is an error and is left untouched.
std::variant<Identity, IdentityError> load_or_create_identity(
    const std::filesystem::path& base, const std::filesystem::path& relative);

}  // namespace orvo_callstream::link
