#include "app/text_wrap.hpp"

#include <utility>

namespace remote {
namespace {

using orvo_ui::text_render::TextRenderer;
using orvo_ui::text_render::Weight;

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

// The byte offsets where the characters of `word` start.
std::vector<std::size_t> character_starts(std::string_view word) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < word.size();) {
        starts.push_back(i);
        i += std::min(sequence_length(static_cast<unsigned char>(word[i])), word.size() - i);
    }
    return starts;
}

struct Wrapper {
    const TextRenderer& text;
    double size;
    double max_width;
    Weight weight;
    std::vector<std::string> lines;
    std::string line;

    bool fits(std::string_view s) const { return text.measure_with(s, size, weight) <= max_width; }

    void finish_line() {
        if (!line.empty())
            lines.push_back(std::exchange(line, std::string()));
    }

    // Puts `part` after the current line's text (with a blank when `spaced`), or at the start of
    // the next line; true when it fitted either way.
    bool place(std::string_view part, bool spaced) {
        const std::string joined =
            line.empty() ? std::string(part) : line + (spaced ? " " : "") + std::string(part);
        if (fits(joined)) {
            line = joined;
            return true;
        }
        if (!fits(part))
            return false;
        finish_line();
        line = std::string(part);
        return true;
    }

    // A word wider than a line, broken between characters.
    void place_by_characters(std::string_view word) {
        finish_line();
        for (std::size_t i = 0; i < word.size();) {
            const std::size_t n =
                std::min(sequence_length(static_cast<unsigned char>(word[i])), word.size() - i);
            const std::string grown = line + std::string(word.substr(i, n));
            if (!line.empty() && !fits(grown)) {
                finish_line();
                line = std::string(word.substr(i, n));
            } else {
                line = grown;
            }
            i += n;
        }
    }

    // A digest wider than a line: the fewest equal groups (by characters) that each fit, one
    // per line. A line too narrow for even single characters gets one character per line.
    void place_in_groups(std::string_view digest) {
        finish_line();
        const std::vector<std::size_t> starts = character_starts(digest);
        const std::size_t count = starts.size();
        for (std::size_t groups = 2; groups <= count; ++groups) {
            const std::size_t per = (count + groups - 1) / groups;
            std::vector<std::string> parts;
            bool all_fit = true;
            for (std::size_t c = 0; c < count && all_fit; c += per) {
                const std::size_t from = starts[c];
                const std::size_t to = c + per < count ? starts[c + per] : digest.size();
                parts.emplace_back(digest.substr(from, to - from));
                all_fit = fits(parts.back());
            }
            if (all_fit || groups == count) {
                lines.insert(lines.end(), parts.begin(), parts.end() - 1);
                line = parts.back();
                return;
            }
        }
        line = std::string(digest);
    }

    void place_word(std::string_view word) {
        if (place(word, true))
            return;
        if (word.starts_with(kFingerprintPrefix) && word.size() > kFingerprintPrefix.size()) {
            const std::string_view digest = word.substr(kFingerprintPrefix.size());
            if (!place(kFingerprintPrefix, true))
                place_by_characters(kFingerprintPrefix);
            finish_line();
            if (!place(digest, false))
                place_in_groups(digest);
            return;
        }
        place_by_characters(word);
    }
};

}  // namespace

std::vector<std::string> wrap_text(const TextRenderer& text, std::string_view words, double size,
                                   double max_width, Weight weight) {
    Wrapper w{text, size, max_width, weight, {}, {}};
    std::size_t at = 0;
    while (at < words.size()) {
        const std::size_t start = words.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(words.find(' ', start), words.size());
        w.place_word(words.substr(start, end - start));
        at = end;
    }
    w.finish_line();
    return std::move(w.lines);
}

}  // namespace remote
