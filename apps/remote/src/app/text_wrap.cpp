#include "app/text_wrap.hpp"

namespace remote {
namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Appends `word` to `lines`, breaking it between characters where it is wider than a line.
void place_long_word(const orvo_ui::text_render::TextRenderer& text, std::string_view word,
                     double size, double max_width, std::vector<std::string>& lines) {
    std::string line;
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t n =
            std::min(sequence_length(static_cast<unsigned char>(word[i])), word.size() - i);
        const std::string grown = line + std::string(word.substr(i, n));
        if (!line.empty() && text.measure(grown, size) > max_width) {
            lines.push_back(std::move(line));
            line = std::string(word.substr(i, n));
        } else {
            line = grown;
        }
        i += n;
    }
    lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> wrap_text(const orvo_ui::text_render::TextRenderer& text,
                                   std::string_view words, double size, double max_width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < words.size()) {
        const std::size_t start = words.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(words.find(' ', start), words.size());
        const std::string_view word = words.substr(start, end - start);
        at = end;
        const std::string joined =
            line.empty() ? std::string(word) : line + " " + std::string(word);
        if (text.measure(joined, size) <= max_width) {
            line = joined;
            continue;
        }
        if (!line.empty())
            lines.push_back(std::exchange(line, std::string()));
        if (text.measure(word, size) <= max_width) {
            line = std::string(word);
        } else {
            place_long_word(text, word, size, max_width, lines);
            line = std::move(lines.back());
            lines.pop_back();
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

}  // namespace remote
