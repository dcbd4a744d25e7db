#include "runtime/ui/persist/actor_file.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include "runtime/ui/files.hpp"

namespace orvo_ui::persist {

std::optional<std::filesystem::path> default_actor_file() {
    auto state = files::state_dir();
    if (!state)
        return std::nullopt;
    return *state / "orvo" / "remote" / "actor";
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

}  // namespace

doc::ActorId load_or_create_actor(const std::filesystem::path& path) {
    make_folder_for(path);
    std::ifstream in(path);
    if (in) {
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        if (auto actor = doc::ActorId::from_hex(text))
            return *actor;
    }
    const doc::ActorId actor = doc::ActorId::random();
    (void)files::atomic_replace(path, actor.to_hex() + "\n", 0600);
    return actor;
}

}  // namespace orvo_ui::persist
