#include <algorithm>

#include "runtime/ui/doc/change.hpp"

namespace orvo_ui::doc {

// The layout's start: "OD", version 1, the actor count as a varint (at least 1), then the
// author's 16 bytes.
std::optional<ActorId> change_author(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 'O' || bytes[1] != 'D' || bytes[2] != 1)
        return std::nullopt;
    std::size_t at = 3;
    std::uint64_t count = 0;
    for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
        const std::uint8_t b = bytes[at++];
        count |= std::uint64_t{b & 0x7fu} << shift;
        if ((b & 0x80) == 0) {
            if (count == 0 || bytes.size() - at < 16)
                return std::nullopt;
            ActorId author;
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 16, author.bytes.begin());
            return author;
        }
    }
    return std::nullopt;
}

}  // namespace orvo_ui::doc
