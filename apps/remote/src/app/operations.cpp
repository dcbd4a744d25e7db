// Operations: what the user's shortcuts and automation clients ask of the running application,
// delivered by the framework as "remote.operation" payloads. View operations are applied at
// once; background ones are started and then polled to their outcome. At most one background
// operation is followed at a time, and it is tied to the session generation it started in, so
// a session replaced meanwhile never answers for the old one.

#include "app/operations.hpp"

#include <span>
#include <string>

#include "actions/payloads.hpp"
#include "app/host_key_actions.hpp"
#include "app/overloaded.hpp"
#include "app/remote_app.hpp"

namespace remote {
namespace {

namespace op = orvo_actions::operation;
namespace text = operation_text;
using orvo_actions::resource::OperationClass;
using Op = RemoteOperation;

// The contract each operation is declared with.
OperationClass contract_of(const RemoteOperation& operation) {
    const bool view = std::holds_alternative<Op::ShowConnections>(operation.value) ||
                      std::holds_alternative<Op::NewConnectionForm>(operation.value) ||
                      std::holds_alternative<Op::EditConnection>(operation.value);
    return view ? OperationClass::View : OperationClass::Background;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The SSH session text may go to, or why it may not.
std::variant<ssh::SshSession*, std::string> text_target(RemoteApp& app, const Uuid& id) {
    if (!app.slot.live || app.slot.target != id)
        return std::string(text::kSessionInactive);
    ssh::SshSession* session = ssh_session(app.slot.live);
    if (session == nullptr || !session->status().is<SessionStatus::Connected>())
        return std::string(text::kNeedsSshTerminal);
    return session;
}

op::ApplyResult error(std::string message) {
    return op::ApplyError{std::move(message)};
}

op::ApplyResult apply_edit(RemoteApp& app, const Op::EditConnection& o) {
    if (app.find_profile(o.connection_id) == nullptr)
        return error(text::kProfileGone);
    app.handle(msg::EditConnection{o.connection_id});
    return op::Handled{};
}

op::ApplyResult apply_connect(RemoteApp& app, const Op::Connect& o) {
    if (app.find_profile(o.connection_id) == nullptr)
        return error(text::kProfileGone);
    app.handle(msg::Connect{o.connection_id});
    return op::Handled{};
}

op::ApplyResult apply_disconnect(RemoteApp& app, const Op::Disconnect& o) {
    if (!app.slot.live || app.slot.target != o.connection_id)
        return error(text::kSessionInactive);
    app.handle(msg::Disconnect{});
    return op::Handled{};
}

op::ApplyResult apply_send_text(RemoteApp& app, const Op::SendText& o) {
    auto target = text_target(app, o.connection_id);
    if (auto* refusal = std::get_if<std::string>(&target))
        return error(*refusal);
    if (auto refused = std::get<ssh::SshSession*>(target)->send_input(bytes_of(o.text)))
        return error(*refused);
    app.chrome.needs_redraw = true;
    return op::Handled{};
}

op::ApplyResult apply_trust(RemoteApp& app, const Op::TrustSshHostKey& o) {
    const ConnectionProfile* profile = app.find_profile(o.connection_id);
    if (profile == nullptr)
        return error(text::kProfileGone);
    // Only the key the live session is reviewing right now may be trusted, and only exactly it.
    return std::visit(
        Overloaded{
            [&](const host_key::Trusted&) -> op::ApplyResult {
                app.handle(msg::Connect{o.connection_id});
                return op::Handled{};
            },
            [](const host_key::NotUnderReview&) { return error(text::kStaleHostKey); },
            [](const host_key::TargetMoved&) { return error(text::kHostKeyTargetMoved); },
            [](const host_key::StoreUnavailable& e) {
                return error(text::kStoreUnavailable + e.error);
            },
            [](const host_key::NotSaved& e) { return error(text::kTrustNotSaved + e.error); },
        },
        trust_reviewed_key(app.slot, *profile, o.observed));
}

op::ApplyResult apply_forget(RemoteApp& app, const Op::ForgetSshHostKey& o) {
    const ConnectionProfile* profile = app.find_profile(o.connection_id);
    if (profile == nullptr)
        return error(text::kProfileGone);
    return std::visit(
        Overloaded{
            [&](const host_key::Forgotten&) -> op::ApplyResult {
                app.handle(msg::Disconnect{});
                return op::Handled{};
            },
            [](const host_key::NotUnderReview&) { return error(text::kNotChangedHostKey); },
            [](const host_key::TargetMoved&) { return error(text::kHostKeyTargetMoved); },
            [](const host_key::StoreUnavailable& e) {
                return error(text::kStoreUnavailable + e.error);
            },
            [](const host_key::NotSaved& e) { return error(text::kTrustNotForgotten + e.error); },
        },
        forget_reviewed_key(app.slot, *profile));
}

// Applies a decoded operation whose contract has been checked.
op::ApplyResult apply_variant(RemoteApp& app, const RemoteOperation& operation) {
    return std::visit(Overloaded{
                          [&](const Op::ShowConnections&) -> op::ApplyResult {
                              app.handle(msg::ShowConnections{});
                              return op::Handled{};
                          },
                          [&](const Op::NewConnectionForm&) -> op::ApplyResult {
                              app.handle(msg::NewConnectionForm{});
                              return op::Handled{};
                          },
                          [&](const Op::EditConnection& o) { return apply_edit(app, o); },
                          [&](const Op::Connect& o) { return apply_connect(app, o); },
                          [&](const Op::Disconnect& o) { return apply_disconnect(app, o); },
                          [&](const Op::SendText& o) { return apply_send_text(app, o); },
                          [&](const Op::TrustSshHostKey& o) { return apply_trust(app, o); },
                          [&](const Op::ForgetSshHostKey& o) { return apply_forget(app, o); },
                      },
                      operation.value);
}

// A background operation that finishes within the call: apply's answer as a start's.
op::StartResult started_as_applied(const op::ApplyResult& applied) {
    if (const auto* e = std::get_if<op::ApplyError>(&applied))
        return op::Rejected{e->message};
    if (std::holds_alternative<op::Handled>(applied))
        return op::Completed{};
    return op::NotHandled{};
}

op::StartResult start_connect(RemoteApp& app, const OperationId& id, const Op::Connect& o) {
    const ConnectionProfile* profile = app.find_profile(o.connection_id);
    if (profile == nullptr)
        return op::Rejected{text::kProfileGone};
    const TransportAvailability availability = transport_availability(*profile);
    if (availability != TransportAvailability::Ready)
        return op::Rejected{std::string(availability_text(availability, profile->kind))};
    app.handle(msg::Connect{o.connection_id});
    op::StartResult result = connect_start_result(app.session_status());
    if (std::holds_alternative<op::Running>(result)) {
        app.model.pending_operation =
            PendingOperation{PendingOperation::Connect{id, o.connection_id, app.slot.generation}};
    }
    return result;
}

op::StartResult start_send_text(RemoteApp& app, const OperationId& id, const Op::SendText& o) {
    auto target = text_target(app, o.connection_id);
    if (auto* refusal = std::get_if<std::string>(&target))
        return op::Rejected{*refusal};
    auto queued = std::get<ssh::SshSession*>(target)->send_input_acknowledged(bytes_of(o.text));
    if (auto* refused = std::get_if<std::string>(&queued))
        return op::Rejected{*refused};
    app.model.pending_operation = PendingOperation{PendingOperation::SendText{
        std::move(std::get<sync::OneShotReceiver<ssh::InputAck>>(queued)), id, o.connection_id,
        app.slot.generation}};
    return op::Running{};
}

// Whether the session an operation started with is still the one in the slot.
bool still_current(const RemoteApp& app, const Uuid& connection, std::uint64_t generation) {
    return app.slot.target == connection && app.slot.generation == generation;
}

op::PollResult poll_connect(RemoteApp& app, const PendingOperation::Connect& pending, bool cancel) {
    const bool current = still_current(app, pending.connection, pending.generation);
    if (cancel) {
        // A session the user has already left or replaced is not touched again.
        if (current)
            app.end_session();
        return op::PollCancelled{text::kCancelled, pending.operation};
    }
    if (!current) {
        return op::PollFailed{text::kSessionReplacedCode, text::kConnectReplaced,
                              pending.operation};
    }
    return connect_poll_result(app.session_status(), pending.operation);
}

op::PollResult poll_send_text(RemoteApp& app, PendingOperation::SendText& pending) {
    if (!still_current(app, pending.connection, pending.generation)) {
        return op::PollFailed{text::kSessionReplacedCode, text::kInputReplaced, pending.operation};
    }
    return send_text_poll_result(pending.ack.poll(), pending.operation);
}

}  // namespace

op::StartResult connect_start_result(const std::optional<SessionStatus>& status) {
    if (!status)
        return op::Rejected{text::kDidNotStart};
    return std::visit(
        Overloaded{
            [](const SessionStatus::Connecting&) -> op::StartResult { return op::Running{}; },
            [](const SessionStatus::Connected&) -> op::StartResult { return op::Completed{}; },
            [](const SessionStatus::Ended&) -> op::StartResult {
                return op::Rejected{text::kDidNotStart};
            },
            [](const SessionStatus::Unavailable& s) -> op::StartResult {
                return op::Rejected{s.text};
            },
            [](const SessionStatus::Failed& s) -> op::StartResult { return op::Rejected{s.text}; },
        },
        status->value);
}

op::PollResult connect_poll_result(const std::optional<SessionStatus>& status,
                                   const OperationId& operation) {
    const op::PollResult closed =
        op::PollFailed{text::kConnectionClosedCode, text::kConnectionClosed, operation};
    if (!status)
        return closed;
    return std::visit(
        Overloaded{
            [&](const SessionStatus::Connecting&) -> op::PollResult {
                return op::NothingToReport{};
            },
            [&](const SessionStatus::Connected&) -> op::PollResult {
                return op::PollCompleted{operation};
            },
            [&](const SessionStatus::Ended&) { return closed; },
            [&](const SessionStatus::Unavailable& s) -> op::PollResult {
                return op::PollFailed{text::kTransportUnavailableCode, s.text, operation};
            },
            [&](const SessionStatus::Failed& s) -> op::PollResult {
                return op::PollFailed{text::kConnectFailedCode, s.text, operation};
            },
        },
        status->value);
}

op::PollResult send_text_poll_result(sync::OneShotPoll<ssh::InputAck> answer,
                                     const OperationId& operation) {
    switch (answer.state) {
        case sync::OneShotState::Pending:
            return op::NothingToReport{};
        case sync::OneShotState::Dropped:
            return op::PollFailed{text::kInputWorkerLostCode, text::kInputWorkerLost, operation};
        case sync::OneShotState::Ready:
            break;
    }
    if (answer.value && answer.value->error)
        return op::PollFailed{text::kInputFailedCode, *answer.value->error, operation};
    return op::PollCompleted{operation};
}

op::StartResult RemoteApp::start_operation(const op::OperationId& id, OperationClass contract,
                                           std::string_view kind, std::string_view payload) {
    if (contract != OperationClass::Background)
        return op::NotHandled{};
    auto decoded = decode_operation(kind, payload);
    if (std::holds_alternative<std::monostate>(decoded))
        return op::NotHandled{};
    if (const auto* e = std::get_if<PayloadError>(&decoded))
        return op::Rejected{e->message};
    if (model.pending_operation)
        return op::Rejected{text::kAnotherRunning};
    chrome.needs_redraw = true;
    const RemoteOperation& operation = std::get<RemoteOperation>(decoded);
    return std::visit(Overloaded{
                          [&](const Op::Connect& o) { return start_connect(*this, id, o); },
                          [&](const Op::SendText& o) { return start_send_text(*this, id, o); },
                          [&](const auto&) -> op::StartResult {
                              if (contract_of(operation) == OperationClass::View)
                                  return op::Rejected{text::kViewNotBackground};
                              return started_as_applied(apply_variant(*this, operation));
                          },
                      },
                      operation.value);
}

op::ApplyResult RemoteApp::apply_operation(OperationClass contract, std::string_view kind,
                                           std::string_view payload) {
    if (contract == OperationClass::None)
        return op::NotHandled{};
    auto decoded = decode_operation(kind, payload);
    if (std::holds_alternative<std::monostate>(decoded))
        return op::NotHandled{};
    if (const auto* e = std::get_if<PayloadError>(&decoded))
        return op::ApplyError{e->message};
    const RemoteOperation& operation = std::get<RemoteOperation>(decoded);
    if (contract_of(operation) != contract)
        return op::ApplyError{text::kContractMismatch};
    chrome.needs_redraw = true;
    return apply_variant(*this, operation);
}

op::PollResult RemoteApp::poll_operation(const op::OperationId& id, bool cancel) {
    if (!model.pending_operation)
        return op::NothingToReport{};
    auto& pending = model.pending_operation->value;
    const OperationId& pending_id = std::visit([](const auto& p) { return p.operation; }, pending);
    if (pending_id != id)
        return op::NothingToReport{};
    op::PollResult result = std::visit(
        Overloaded{
            [&](const PendingOperation::Connect& p) { return poll_connect(*this, p, cancel); },
            [&](PendingOperation::SendText& p) { return poll_send_text(*this, p); },
        },
        pending);
    if (!std::holds_alternative<op::NothingToReport>(result)) {
        model.pending_operation.reset();
        chrome.needs_redraw = true;
    }
    return result;
}

}  // namespace remote
