#pragma once
// Breaking a text into lines that fit a width, for every place that shows whole sentences,
// names and targets (cards, dialogs, notices, the form's notes). Nothing is ever cut with "…":
// what does not fit on a line goes on the next one, so a user always reads all of it.

#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace remote {

// The prefix of a host-key fingerprint; the digest after it is compared by eye, so it only
// ever breaks where the reader expects: after the prefix, or between equal groups.
inline constexpr std::string_view kFingerprintPrefix = "SHA256:";

// Lines of at most `max_width` at `size`, broken between words. A word wider than a whole line
// is broken between characters, except a fingerprint ("SHA256:" and its digest): it breaks
// after "SHA256:" and, when the digest alone is wider than a line, into the fewest groups of
// equal length that fit. Spaces at a break are dropped; nothing else is lost.
std::vector<std::string> wrap_text(
    const orvo_ui::text_render::TextRenderer& text, std::string_view words, double size,
    double max_width, orvo_ui::text_render::Weight weight = orvo_ui::text_render::Weight::Regular);

}  // namespace remote
