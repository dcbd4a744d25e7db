#include "ssh/ssh_auth.hpp"

#include <system_error>

namespace remote::ssh {

std::variant<SshAuth, std::string> resolve_ssh_auth(AuthMethod method, const EnvLookup& env) {
    if (method != AuthMethod::PublicKey) {
        auto password = env("REMOTE_SSH_PASSWORD");
        if (!password) {
            return std::string(kNoPasswordText);
        }
        return SshAuth{SshPassword{Secret::take(std::move(*password))}};
    }
    SshPublicKey key;
    if (auto passphrase = env("REMOTE_SSH_KEY_PASSPHRASE")) {
        key.passphrase = Secret::take(std::move(*passphrase));
    }
    if (auto path = env("REMOTE_SSH_KEY")) {
        key.key_path = std::move(*path);
        return SshAuth{std::move(key)};
    }
    // Without HOME the candidates are relative paths, as an empty base makes them.
    const std::filesystem::path home = env("HOME").value_or(std::string());
    for (const char* name : {"id_ed25519", "id_ecdsa"}) {
        const std::filesystem::path candidate = home / ".ssh" / name;
        std::error_code ec;
        const auto metadata = std::filesystem::status(candidate, ec);
        if (!ec && std::filesystem::exists(metadata)) {
            key.key_path = candidate;
            return SshAuth{std::move(key)};
        }
    }
    return std::string(kNoKeyText);
}

std::string launch_user(const std::string& profile_user, const EnvLookup& env) {
    if (!profile_user.empty()) {
        return profile_user;
    }
    return env("USER").value_or("root");
}

}  // namespace remote::ssh
