#include "runtime/ui/persist/actor_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/ui/files.hpp"

namespace orvo_ui::persist {

std::optional<std::filesystem::path> default_actor_file(const std::filesystem::path& app_folder) {
    auto state = files::state_dir();
    if (!state || app_folder.empty() || app_folder.is_absolute())
        return std::nullopt;
    return *state / app_folder / "actor";
}

namespace {

// The actor file's folder is private to this user, like everything kept in the state folder:
// the SSH trust store lives beside it and refuses a folder that others can read.
void make_folder_for(const std::filesystem::path& file) {
    const std::filesystem::path dir = file.parent_path();
    if (const auto state = files::state_dir()) {
        const std::filesystem::path inside = dir.lexically_relative(*state);
        if (!inside.empty() && *inside.begin() != "..") {
            (void)files::ensure_private_folder(*state, inside);
            return;
        }
    }
    (void)files::ensure_private_folder(dir, {});
}

// The file's first bytes, or nothing when it is not a small regular file. A pipe, a link or a
// huge file left in its place must neither block the start nor be read whole.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    constexpr off_t kLimit = 256;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLimit) {
        std::string bytes(static_cast<std::size_t>(kLimit), '\0');
        ssize_t n = 0;
        do {
            n = ::read(fd, bytes.data(), bytes.size());
        } while (n < 0 && errno == EINTR);
        if (n >= 0) {
            bytes.resize(static_cast<std::size_t>(n));
            text = std::move(bytes);
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

doc::ActorId load_or_create_actor(const std::filesystem::path& path) {
    make_folder_for(path);
    if (auto text = read_small_file(path)) {
        while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
            text->pop_back();
        if (auto actor = doc::ActorId::from_hex(*text))
            return *actor;
    }
    const doc::ActorId actor = doc::ActorId::random();
    (void)files::atomic_replace(path, actor.to_hex() + "\n", 0600);
    return actor;
}

}  // namespace orvo_ui::persist
