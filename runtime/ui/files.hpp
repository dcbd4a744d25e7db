#pragma once
// File services: where private per-device state lives, and crash-safe replacement of a file.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orvo_ui::files {

// The outcome of a file operation: success, or a one-line text naming what failed and why.
struct [[nodiscard]] FileStatus {
    std::optional<std::string> error;

    bool ok() const { return !error.has_value(); }
};

// The user's XDG state directory: $XDG_STATE_HOME when it is an absolute path, else
// $HOME/.local/state when HOME is an absolute path, else none.
std::optional<std::filesystem::path> state_dir();

// Makes `base / relative` a folder private to this user and returns the first error, if any.
// Missing folders, those of `base` included, are created with mode 0700, as the XDG base
// directory rules ask. An existing folder below `base` is tightened to 0700 when this user owns
// it, it is a real folder (not a symbolic link) and others may at most read and enter it: what
// the default umask of earlier versions left. Anything else (a symbolic link, someone else's
// folder, a folder others may write to, which could hold files that are not ours) is left as it
// is for the caller to judge rather than made to look private.
std::error_code ensure_private_folder(const std::filesystem::path& base,
                                      const std::filesystem::path& relative);

// Replaces the file at `path` with `bytes`, readable and writable as `mode` allows (permission
// bits only). A reader sees either the complete old file or the complete new one, and after a
// crash the file holds one of them. On failure the old file is left untouched and no temporary
// file remains.
FileStatus atomic_replace(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

}  // namespace orvo_ui::files
