#include "app/form_paint.hpp"

namespace remote {

std::vector<std::string> wrap_text(const orvo_ui::text_render::TextRenderer& text,
                                   std::string_view label, double size, double max_width,
                                   orvo_ui::text_render::Weight weight) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < label.size()) {
        const std::size_t blank = label.find(' ', at);
        const std::size_t end = blank == std::string_view::npos ? label.size() : blank;
        const std::string_view word = label.substr(at, end - at);
        at = end + 1;
        if (word.empty()) {
            continue;
        }
        std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (text.measure_with(joined, size, weight) <= max_width) {
            line = std::move(joined);
            continue;
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
        line = std::string(word);
        if (text.measure_with(line, size, weight) > max_width) {
            lines.push_back(text.elide(line, size, max_width, weight));
            line.clear();
        }
    }
    if (!line.empty() || lines.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace remote
