#include "ssh/ssh_input.hpp"

#include <algorithm>

namespace remote::ssh {
namespace {

std::optional<std::string> offer_command(InputSender& sender, SshInput command) {
    switch (sender.offer(std::move(command))) {
        case sync::SendStatus::Ok:
            return std::nullopt;
        case sync::SendStatus::Full:
            return "SSH input is busy; wait for the remote session to catch up";
        case sync::SendStatus::Closed:
            break;
    }
    return "SSH session input channel is closed";
}

}  // namespace

std::optional<std::string> check_input_size(std::size_t size) {
    if (size == 0) {
        return "SSH input cannot be empty";
    }
    if (size > kMaxInputBytes) {
        return "SSH input exceeds the " + std::to_string(kMaxInputBytes / 1024) +
               " KiB per-operation limit";
    }
    return std::nullopt;
}

std::optional<std::string> offer_input(InputSender& sender, std::span<const std::uint8_t> bytes,
                                       std::optional<sync::OneShotSender<InputAck>> ack) {
    if (auto refused = check_input_size(bytes.size())) {
        return refused;
    }
    SshInput command{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::move(ack),
                     std::nullopt};
    return offer_command(sender, std::move(command));
}

std::optional<std::string> offer_window_change(InputSender& sender, TerminalSize size) {
    size.columns = std::max<std::uint16_t>(size.columns, 1);
    size.rows = std::max<std::uint16_t>(size.rows, 1);
    return offer_command(sender, SshInput{{}, std::nullopt, size});
}

}  // namespace remote::ssh
