#pragma once
// Where the trust file lives, and the checks that keep it private to this user.

#include <filesystem>

#include "known_hosts/store_result.hpp"

namespace remote {

// Set to any value, this variable is the trust file's path as given.
inline constexpr const char* known_hosts_override_variable = "REMOTE_SSH_KNOWN_HOSTS";

// The validated trust-file path: the override, or "known-hosts.json" in "orvo/remote" under the
// XDG state directory. That directory and the "orvo" above it are created with mode 0700 when
// absent. An existing one of ours that others can only read and enter (left by the default umask)
// is tightened to 0700; one that others may write to, or a symbolic link, is refused, not
// repaired.
StoreResult<std::filesystem::path> known_hosts_path();

// A real directory (not a symbolic link) with no group or other permission bits.
StoreResult<Done> validate_store_directory(const std::filesystem::path& dir);

// A path with a private parent directory (the root alone has none) that is either absent or a
// regular file (not a symbolic link) with no group or other permission bits.
StoreResult<Done> validate_store_file(const std::filesystem::path& path);

}  // namespace remote
