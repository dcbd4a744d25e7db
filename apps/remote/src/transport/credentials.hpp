#pragma once
// Credentials for live sessions: where they are read from and how long they stay in memory.
//
// A Secret holds a password, a passphrase or private-key text. Its bytes live in one buffer that
// is never copied behind our back (a move hands the buffer over), and they are wiped with
// explicit_bzero when the Secret goes. While any Secret exists, and while a CoreDumpGuard is
// held, the process is not dumpable: a crash then writes no core file that could carry one, and
// no other process of the user may read its memory.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

// Keeps the process from being dumped while held. Guards nest; the last one to go restores the
// setting the process had before the first.
class CoreDumpGuard {
  public:
    CoreDumpGuard();
    ~CoreDumpGuard();
    CoreDumpGuard(const CoreDumpGuard&);
    CoreDumpGuard& operator=(const CoreDumpGuard&) { return *this; }
};

// Whether the process may currently be dumped (PR_GET_DUMPABLE).
bool process_dumpable();

class Secret {
  public:
    Secret() = default;
    Secret(std::string_view text);  // NOLINT: a Secret stands in for the text it is built from
    Secret(const std::string& text) : Secret(std::string_view(text)) {}
    Secret(const char* text) : Secret(std::string_view(text)) {}
    // Takes the text and wipes the string it came from.
    static Secret take(std::string&& text);

    Secret(const Secret& other) : Secret(other.view()) {}
    Secret& operator=(const Secret& other);
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    ~Secret() { wipe(); }

    std::string_view view() const;
    // NUL-terminated, for libraries that take C strings.
    const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
    std::size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }
    bool empty() const { return size() == 0; }

    bool operator==(const Secret& other) const { return view() == other.view(); }

  private:
    void wipe();

    std::vector<char> bytes_;  // the text and a terminating NUL; empty for no text
    std::optional<CoreDumpGuard> guard_;
};

// Wipes the bytes of a buffer that held a secret, in a way the compiler cannot leave out.
void wipe_bytes(void* data, std::size_t size);

// One environment variable as text: none when unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);
// The same, straight into a Secret, with no other copy of the value made on the way.
std::optional<Secret> env_secret(const char* name);

// True when any of the variables that carry a live session's credentials is set. The
// environment keeps such a value for the life of the process, so the process should hold a
// CoreDumpGuard for as long as it runs.
bool credentials_in_environment();

}  // namespace remote
