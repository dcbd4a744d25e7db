#pragma once
// The encoded payloads a device session has received and its decoder has not taken yet.
//
// H.264 pictures refer to earlier ones, so a payload cannot simply be replaced by a newer one
// the way a picture can: the newer picture would decode against a reference the decoder never
// saw. The UI thread appends; the decoder takes everything at once, decodes it in order and
// converts only the newest picture. An IDR payload needs nothing before it and replaces what
// waits. Memory stays bounded: past the limits everything waiting is dropped and payloads are
// refused until the next IDR, from which the stream decodes correctly again.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace remote::device {

inline constexpr std::size_t kMaxPendingPayloads = 64;
inline constexpr std::size_t kMaxPendingBytes = 32u << 20;

using Payload = std::vector<std::uint8_t>;

class PendingPayloads {
  public:
    // Queues the payload (UI thread). `idr` says whether it holds an IDR picture.
    void add(Payload payload, bool idr) {
        std::lock_guard lock(mutex_);
        if (idr) {
            waiting_.clear();
            bytes_ = 0;
            awaiting_idr_ = false;
        } else if (awaiting_idr_) {
            return;
        }
        if (waiting_.size() >= kMaxPendingPayloads || bytes_ + payload.size() > kMaxPendingBytes) {
            waiting_.clear();
            bytes_ = 0;
            awaiting_idr_ = !idr;
            if (!idr) {
                return;
            }
        }
        bytes_ += payload.size();
        waiting_.push_back(std::move(payload));
    }

    // Everything waiting, oldest first, leaving nothing (decoder thread).
    std::vector<Payload> take_all() {
        std::lock_guard lock(mutex_);
        std::vector<Payload> out;
        out.swap(waiting_);
        bytes_ = 0;
        return out;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return waiting_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Payload> waiting_;
    std::size_t bytes_ = 0;
    bool awaiting_idr_ = false;
};

}  // namespace remote::device
