#include "vt/terminal.hpp"

#include <string_view>

#include "vt/basic_terminal.hpp"
#include "vt/xterm_terminal.hpp"

namespace remote::vt {

TerminalKind terminal_kind(const char* remote_terminal) {
    if (remote_terminal != nullptr && std::string_view(remote_terminal) == "basic") {
        return TerminalKind::Basic;
    }
    return TerminalKind::Xterm;
}

std::unique_ptr<Terminal> make_terminal(TerminalKind kind, std::uint16_t columns,
                                        std::uint16_t rows) {
    if (kind == TerminalKind::Basic) {
        return std::make_unique<BasicTerminal>(columns, rows);
    }
    return std::make_unique<XtermTerminal>(columns, rows);
}

}  // namespace remote::vt
