#pragma once
// The one background operation that may be in flight.

#include <array>
#include <cstdint>
#include <variant>

#include "profile/uuid.hpp"
#include "ssh/ssh_input.hpp"
#include "sync/one_shot.hpp"

namespace remote {

using OperationId = std::array<std::uint8_t, 16>;

struct PendingOperation {
    // A connection attempt, followed until its session is connected or gone.
    struct Connect {
        OperationId operation;
        Uuid connection;
        std::uint64_t generation = 0;
    };
    // Text queued to an SSH session, followed until the worker has written it.
    struct SendText {
        sync::OneShotReceiver<ssh::InputAck> ack;
        OperationId operation;
        Uuid connection;
        std::uint64_t generation = 0;
    };
    std::variant<Connect, SendText> value;
};

}  // namespace remote
