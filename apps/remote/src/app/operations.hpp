#pragma once
// The rules by which a background operation answers, as plain functions of what its session
// reports, and the texts and codes it answers with. The entry points that use them are
// RemoteApp's start, apply and poll operations (operations.cpp).

#include <optional>

#include "app/pending_operation.hpp"
#include "platform.hpp"
#include "ssh/ssh_input.hpp"
#include "sync/one_shot.hpp"
#include "transport/session_status.hpp"

namespace remote::operation_text {

// Refusals of start and errors of apply.
inline constexpr const char* kAnotherRunning = "another remote operation is still running";
inline constexpr const char* kViewNotBackground = "view operations do not start background work";
inline constexpr const char* kProfileGone = "saved connection no longer exists";
inline constexpr const char* kDidNotStart = "remote transport did not start";
inline constexpr const char* kSessionInactive = "that remote session is no longer active";
inline constexpr const char* kNeedsSshTerminal = "text input requires a connected SSH terminal";
inline constexpr const char* kContractMismatch =
    "remote operation kind does not match its declared contract";
inline constexpr const char* kStaleHostKey =
    "the observed SSH host key is stale; reconnect to inspect the current key";
inline constexpr const char* kNotChangedHostKey =
    "only the currently observed changed SSH host key can be forgotten";
inline constexpr const char* kHostKeyTargetMoved =
    "the connection's host or port changed since the SSH host key was seen; reconnect to review "
    "the key again";
inline constexpr const char* kStoreUnavailable = "private SSH host-key storage is unavailable: ";
inline constexpr const char* kTrustNotSaved = "could not save SSH host-key trust: ";
inline constexpr const char* kTrustNotForgotten = "could not forget SSH host-key trust: ";

// Outcomes of poll.
inline constexpr const char* kCancelled = "remote connection attempt cancelled";
inline constexpr const char* kConnectionClosedCode = "remote.connection_closed";
inline constexpr const char* kConnectionClosed = "remote connection closed before it became ready";
inline constexpr const char* kTransportUnavailableCode = "remote.transport_unavailable";
inline constexpr const char* kConnectFailedCode = "remote.connect_failed";
inline constexpr const char* kSessionReplacedCode = "remote.session_replaced";
inline constexpr const char* kConnectReplaced =
    "the connection attempt was superseded by a newer session";
inline constexpr const char* kInputReplaced =
    "the SSH session ended before input delivery was acknowledged";
inline constexpr const char* kInputFailedCode = "remote.input_failed";
inline constexpr const char* kInputWorkerLostCode = "remote.input_worker_lost";
inline constexpr const char* kInputWorkerLost =
    "remote input worker stopped before acknowledgement";

}  // namespace remote::operation_text

namespace remote {

// What starting a connect answers, given the status of the session it has just started (none
// when the slot stayed empty). Running means the connect is followed by polling.
orvo_actions::operation::StartResult connect_start_result(
    const std::optional<SessionStatus>& status);

// What polling a connect answers while its session is still the current one.
orvo_actions::operation::PollResult connect_poll_result(const std::optional<SessionStatus>& status,
                                                        const OperationId& operation);

// What polling a text delivery answers while its session is still the current one; takes the
// worker's answer when there is one.
orvo_actions::operation::PollResult send_text_poll_result(sync::OneShotPoll<ssh::InputAck> answer,
                                                          const OperationId& operation);

}  // namespace remote
