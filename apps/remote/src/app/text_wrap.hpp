#pragma once
// Breaking a text into lines that fit a width, for the few places that show whole sentences
// (the dialog's body, a long notice).

#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace remote {

// Lines of at most `max_width` at `size`, broken between words; a word wider than a whole line
// is broken between characters. Spaces at a break are dropped; nothing else is lost.
std::vector<std::string> wrap_text(const orvo_ui::text_render::TextRenderer& text,
                                   std::string_view words, double size, double max_width);

}  // namespace remote
