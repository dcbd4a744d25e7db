#pragma once
// LatestCell<T>: one optional value under a mutex, shared between a worker and the UI thread.
// Writers replace the value; readers copy it out or take it. Only the latest value is kept, so
// the memory between threads stays bounded. The lock is held only for the copy, never across a
// caller's wait, and a cell never takes another lock while holding its own. Every write raises
// the cell's wake signal, so the UI thread can watch a cell instead of looking at it every frame.

#include <mutex>
#include <optional>
#include <utility>

#include "sync/wake_signal.hpp"

namespace remote::sync {

template <class T>
class LatestCell {
  public:
    LatestCell() = default;
    explicit LatestCell(T initial) : value_(std::move(initial)) {}
    LatestCell(const LatestCell&) = delete;
    LatestCell& operator=(const LatestCell&) = delete;

    void set(T value) {
        {
            std::lock_guard lock(mutex_);
            value_ = std::move(value);
        }
        wake_.raise();
    }

    // A copy of the value, which stays in the cell.
    std::optional<T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // The value, leaving the cell empty.
    std::optional<T> take() {
        std::lock_guard lock(mutex_);
        std::optional<T> out = std::move(value_);
        value_.reset();
        return out;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        value_.reset();
    }

    // Runs f(std::optional<T>&) under the lock, for a read-modify-write that must not interleave
    // with another writer. f must be short and must not block or touch another cell.
    template <class F>
    auto update(F&& f) {
        struct RaiseAfter {
            const WakeSignal& wake;
            ~RaiseAfter() { wake.raise(); }
        } raise_after{wake_};
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

    // Readable after a write until acknowledged; acknowledge before reading the value. True
    // when there was a write since the last acknowledgement.
    int event_fd() const { return wake_.fd(); }
    bool acknowledge() const { return wake_.acknowledge(); }

  private:
    mutable std::mutex mutex_;
    std::optional<T> value_;
    WakeSignal wake_;
};

}  // namespace remote::sync
