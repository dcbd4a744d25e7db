#include "transport/credentials.hpp"

#include <string.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/text.hpp"

namespace remote {
namespace {

// How many guards are held, and the setting to restore when the last one goes.
struct DumpState {
    std::mutex mutex;
    std::size_t held = 0;
    int before = 1;
};

DumpState& dump_state() {
    // Never destroyed: a Secret in a static object may go after this would have.
    static DumpState* const state = new DumpState();
    return *state;
}

void hold() {
    DumpState& s = dump_state();
    std::lock_guard lock(s.mutex);
    if (s.held++ == 0) {
        s.before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
}

void release() {
    DumpState& s = dump_state();
    std::lock_guard lock(s.mutex);
    if (s.held > 0 && --s.held == 0 && s.before > 0) {
        prctl(PR_SET_DUMPABLE, s.before, 0, 0, 0);
    }
}

}  // namespace

CoreDumpGuard::CoreDumpGuard() {
    hold();
}

CoreDumpGuard::CoreDumpGuard(const CoreDumpGuard&) {
    hold();
}

CoreDumpGuard::~CoreDumpGuard() {
    release();
}

bool process_dumpable() {
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) > 0;
}

void wipe_bytes(void* data, std::size_t size) {
    if (data != nullptr && size > 0) {
        explicit_bzero(data, size);
    }
}

Secret::Secret(std::string_view text) {
    if (text.empty()) {
        return;
    }
    guard_.emplace();
    bytes_.reserve(text.size() + 1);  // exactly once: a growing buffer would leave copies behind
    bytes_.assign(text.begin(), text.end());
    bytes_.push_back('\0');
}

Secret Secret::take(std::string&& text) {
    Secret out(std::string_view{text});
    wipe_bytes(text.data(), text.size());
    text.clear();
    return out;
}

Secret& Secret::operator=(const Secret& other) {
    if (this != &other) {
        *this = Secret(other);
    }
    return *this;
}

Secret::Secret(Secret&& other) noexcept
    : bytes_(std::move(other.bytes_)), guard_(std::move(other.guard_)) {
    other.bytes_.clear();
    other.guard_.reset();
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        guard_ = std::move(other.guard_);
        other.bytes_.clear();
        other.guard_.reset();
    }
    return *this;
}

std::string_view Secret::view() const {
    return {bytes_.data(), size()};
}

void Secret::wipe() {
    wipe_bytes(bytes_.data(), bytes_.size());
    bytes_.clear();
    guard_.reset();
}

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !orvo_ui::utf8::valid(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<Secret> env_secret(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !orvo_ui::utf8::valid(value)) {
        return std::nullopt;
    }
    return Secret(std::string_view(value));
}

bool credentials_in_environment() {
    for (const char* name :
         {"REMOTE_SSH_PASSWORD", "REMOTE_SSH_KEY_PASSPHRASE", "REMOTE_VNC_PASSWORD"}) {
        if (std::getenv(name) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace remote
