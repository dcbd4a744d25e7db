#include "runtime/callstream/link/identity.hpp"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "runtime/ui/files.hpp"

namespace orvo_callstream::link {
namespace {

namespace fs = std::filesystem;

// The key file is a PEM private key of a few hundred bytes; anything much larger is not ours.
constexpr std::size_t kMaxKeyFileBytes = 4096;

void ensure_sodium() {
    static const bool ready = [] { return sodium_init() >= 0; }();
    if (!ready) {
        std::fputs("libsodium could not be initialised\n", stderr);
        std::abort();
    }
}

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string pem_of(const Identity& identity) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, identity.seed.data(),
                                     identity.seed.size()),
        EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    std::string text(data, static_cast<std::size_t>(length));
    OPENSSL_cleanse(data, static_cast<std::size_t>(length));
    return text;
}

std::variant<Identity, IdentityError> identity_of_pem(const std::string& pem,
                                                      const fs::path& path) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
        EVP_PKEY_free);
    std::array<std::uint8_t, 32> seed{};
    std::size_t length = seed.size();
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519 ||
        EVP_PKEY_get_raw_private_key(key.get(), seed.data(), &length) != 1 ||
        length != seed.size()) {
        return IdentityError{"the key file " + path.string() +
                             " does not hold an Ed25519 private key"};
    }
    Identity identity = Identity::from_seed(seed);
    sodium_memzero(seed.data(), seed.size());
    return identity;
}

// The file's bytes when it is a private regular file of this user, else why not.
std::variant<std::string, IdentityError> read_key_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return IdentityError{"could not open the key file " + path.string() + ": " +
                             errno_text(errno)};
    FdCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return IdentityError{"could not read the key file " + path.string() + ": " +
                             errno_text(errno)};
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return IdentityError{"the key file " + path.string() +
                             " is not a regular file of this user"};
    if ((info.st_mode & 077) != 0)
        return IdentityError{"the key file " + path.string() +
                             " may be read by others; make it private (chmod 600) or remove it"};
    if (static_cast<std::size_t>(info.st_size) > kMaxKeyFileBytes)
        return IdentityError{"the key file " + path.string() + " is too large to be a key"};
    std::string bytes(kMaxKeyFileBytes + 1, '\0');
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return IdentityError{"could not read the key file " + path.string() + ": " +
                                 errno_text(errno)};
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > kMaxKeyFileBytes)
        return IdentityError{"the key file " + path.string() + " is too large to be a key"};
    bytes.resize(used);
    return bytes;
}

// Publishes a fresh key under `path` unless a file is there already: the key is written to a
// temporary file, synced, and linked to its name, which fails when another process won.
std::optional<IdentityError> publish_new_key(const fs::path& path, const std::string& pem) {
    std::string temp = (path.parent_path() / ".link-identity-XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return IdentityError{"could not create a key file in " + path.parent_path().string() +
                             ": " + errno_text(errno)};
    FdCloser closer{fd};
    std::optional<IdentityError> failure;
    std::size_t done = 0;
    if (::fchmod(fd, 0600) != 0)
        failure = IdentityError{"could not protect the new key file: " + errno_text(errno)};
    while (!failure && done < pem.size()) {
        const ssize_t wrote = ::write(fd, pem.data() + done, pem.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            failure = IdentityError{"could not write the new key file: " + errno_text(errno)};
        else
            done += static_cast<std::size_t>(wrote);
    }
    if (!failure && ::fsync(fd) != 0)
        failure = IdentityError{"could not write the new key file: " + errno_text(errno)};
    if (!failure && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
        failure = IdentityError{"could not store the key file " + path.string() + ": " +
                                errno_text(errno)};
    ::unlink(temp.c_str());
    if (!failure) {
        const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
    return failure;
}

}  // namespace

Identity Identity::from_seed(const std::array<std::uint8_t, 32>& seed) {
    ensure_sodium();
    Identity identity;
    identity.seed = seed;
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(identity.public_key.data(), secret, seed.data());
    sodium_memzero(secret, sizeof secret);
    return identity;
}

Identity Identity::generate() {
    ensure_sodium();
    std::array<std::uint8_t, 32> seed{};
    randombytes_buf(seed.data(), seed.size());
    Identity identity = from_seed(seed);
    sodium_memzero(seed.data(), seed.size());
    return identity;
}

std::array<std::uint8_t, 64> Identity::sign(std::span<const std::uint8_t> message) const {
    ensure_sodium();
    unsigned char derived_public[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(derived_public, secret, seed.data());
    std::array<std::uint8_t, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret);
    sodium_memzero(secret, sizeof secret);
    return signature;
}

bool signature_valid(const EndpointKey& key, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature) {
    ensure_sodium();
    if (signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                       key.data()) == 0;
}

std::string endpoint_text(const EndpointKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t b : key) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0f]);
    }
    return text;
}

std::optional<EndpointKey> parse_endpoint_text(std::string_view text) {
    if (text.size() != 64)
        return std::nullopt;
    EndpointKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    ensure_sodium();
    if (crypto_core_ed25519_is_valid_point(key.data()) != 1)
        return std::nullopt;
    return key;
}

std::variant<Identity, IdentityError> load_or_create_identity(const fs::path& base,
                                                              const fs::path& relative) {
    if (const std::error_code error = orvo_ui::files::ensure_private_folder(base, relative))
        return IdentityError{"could not make the private folder " + (base / relative).string() +
                             ": " + error.message()};
    const fs::path path = base / relative / kIdentityFileName;
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(path, ignored))) {
        std::string pem = pem_of(Identity::generate());
        if (pem.empty())
            return IdentityError{"could not encode a new key pair"};
        auto failure = publish_new_key(path, pem);
        OPENSSL_cleanse(pem.data(), pem.size());
        if (failure)
            return *failure;
    }
    auto read = read_key_file(path);
    if (auto* error = std::get_if<IdentityError>(&read))
        return *error;
    std::string& pem = std::get<std::string>(read);
    auto identity = identity_of_pem(pem, path);
    OPENSSL_cleanse(pem.data(), pem.size());
    return identity;
}

}  // namespace orvo_callstream::link
