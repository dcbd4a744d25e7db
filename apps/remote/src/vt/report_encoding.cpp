#include "vt/report_encoding.hpp"

#include <string>

namespace remote::vt {

namespace {

bool wanted(const MouseReport& report, MouseTracking tracking) {
    switch (tracking) {
        case MouseTracking::Off:
            return false;
        case MouseTracking::Clicks:
            return report.action != MouseAction::Motion;
        case MouseTracking::Drags:
            return report.action != MouseAction::Motion || report.button != MouseButton::None;
        case MouseTracking::Motion:
            return true;
    }
    return false;
}

// The button number of the report without modifiers: 0 to 2 for buttons, 3 for "none" (and
// for any release in the old encoding), 64 and 65 for the wheel, plus 32 for motion.
int button_code(const MouseReport& report, bool sgr) {
    int code = 0;
    switch (report.action) {
        case MouseAction::WheelUp:
            return 64;
        case MouseAction::WheelDown:
            return 65;
        case MouseAction::Release:
            if (!sgr) {
                return 3;
            }
            break;
        case MouseAction::Press:
        case MouseAction::Motion:
            break;
    }
    switch (report.button) {
        case MouseButton::Left:
            code = 0;
            break;
        case MouseButton::Middle:
            code = 1;
            break;
        case MouseButton::Right:
            code = 2;
            break;
        case MouseButton::None:
            code = 3;
            break;
    }
    return report.action == MouseAction::Motion ? code + 32 : code;
}

int modifier_bits(const orvo_ui::Modifiers& m) {
    return (m.shift ? 4 : 0) | (m.alt ? 8 : 0) | (m.ctrl ? 16 : 0);
}

}  // namespace

std::string encode_mouse(const MouseReport& report, const Modes& modes) {
    if (!wanted(report, modes.mouse)) {
        return {};
    }
    const bool sgr = modes.mouse_encoding == MouseEncoding::Sgr;
    const int code = button_code(report, sgr) | modifier_bits(report.modifiers);
    if (sgr) {
        return "\x1b[<" + std::to_string(code) + ';' + std::to_string(report.column + 1) + ';' +
               std::to_string(report.row + 1) + (report.action == MouseAction::Release ? 'm' : 'M');
    }
    // Each value is one byte offset by 32; positions past 222 do not fit.
    if (report.column > 222 || report.row > 222) {
        return {};
    }
    std::string out = "\x1b[M";
    out += static_cast<char>(32 + code);
    out += static_cast<char>(33 + report.column);
    out += static_cast<char>(33 + report.row);
    return out;
}

std::string encode_paste(std::string_view text, const Modes& modes) {
    std::string out;
    out.reserve(text.size() + 12);
    if (modes.bracketed_paste) {
        out += "\x1b[200~";
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;  // CR LF becomes one CR
        }
        if (c == '\n') {
            out += '\r';
        } else if (c == '\x1b' && modes.bracketed_paste) {
            continue;
        } else {
            out += c;
        }
    }
    if (modes.bracketed_paste) {
        out += "\x1b[201~";
    }
    return out;
}

std::string encode_focus(bool focused, const Modes& modes) {
    if (!modes.focus_reporting) {
        return {};
    }
    return focused ? "\x1b[I" : "\x1b[O";
}

}  // namespace remote::vt
