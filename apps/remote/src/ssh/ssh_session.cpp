#include "ssh/ssh_session.hpp"

#include <utility>

namespace remote::ssh {

SshSession::SshSession(SshTarget target, InputSender input, OutputReceiver output)
    : target_(std::move(target)),
      status_(std::make_shared<StatusCell>(SessionStatus::connecting())),
      review_(std::make_shared<ReviewCell>()),
      output_(std::move(output)),
      input_(std::move(input)) {}

SessionStatus SshSession::status() const {
    return status_->get().value_or(SessionStatus::connecting());
}

std::optional<std::string> SshSession::send_input(std::span<const std::uint8_t> bytes) {
    return offer_input(input_, bytes, std::nullopt);
}

std::optional<std::string> SshSession::send_input_whole(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return check_input_size(0);
    }
    const std::size_t pieces = (bytes.size() + kMaxInputBytes - 1) / kMaxInputBytes;
    // Only this thread offers, so the room checked here is there for every piece.
    if (input_.closed()) {
        return "SSH session input channel is closed";
    }
    if (input_.room() < pieces) {
        return "SSH input is busy; wait for the remote session to catch up";
    }
    for (std::size_t at = 0; at < bytes.size(); at += kMaxInputBytes) {
        if (auto refused =
                offer_input(input_, bytes.subspan(at, std::min(kMaxInputBytes, bytes.size() - at)),
                            std::nullopt)) {
            return refused;
        }
    }
    return std::nullopt;
}

std::variant<sync::OneShotReceiver<InputAck>, std::string> SshSession::send_input_acknowledged(
    std::span<const std::uint8_t> bytes) {
    if (auto refused = check_input_size(bytes.size())) {
        return *refused;
    }
    auto [ack, reply] = sync::make_one_shot<InputAck>();
    if (auto refused = offer_input(input_, bytes, std::move(ack))) {
        return *refused;
    }
    return std::move(reply);
}

std::optional<std::string> SshSession::request_window_change(TerminalSize size) {
    return offer_window_change(input_, size);
}

std::optional<OutputChunk> SshSession::take_output() {
    auto taken = output_.take_if_present();
    if (taken.status != sync::TakeStatus::Item) {
        return std::nullopt;
    }
    return std::move(taken.item);
}

std::vector<int> SshSession::event_fds() const {
    std::vector<int> fds{status_->event_fd(), review_->event_fd()};
    // A closed queue stays readable; once drained it has nothing more to say.
    if (!output_.closed() || output_.size() > 0) {
        fds.push_back(output_.event_fd());
    }
    return fds;
}

bool SshSession::acknowledge_events() const {
    const bool status_changed = status_->acknowledge();
    const bool review_changed = review_->acknowledge();
    return status_changed || review_changed;
}

std::variant<SshSession, std::string> start_ssh_session(SshLaunch launch, SshTuning tuning) {
    auto [input_sender, input_receiver] = sync::make_bounded_queue<SshInput>(kInputCapacity);
    auto [output_sender, output_receiver] = sync::make_bounded_queue<OutputChunk>(kOutputCapacity);
    SshSession session(SshTarget{launch.host, launch.port}, std::move(input_sender),
                       std::move(output_receiver));
    SshWorkerIo io{std::move(input_receiver), std::move(output_sender), session.status_,
                   session.review_};
    auto worker = sync::WorkerThread::start(
        "remote-ssh",
        [launch = std::move(launch), io = std::move(io), tuning = std::move(tuning)]() mutable {
            run_ssh_worker(launch, std::move(io), tuning);
        });
    if (auto* error = std::get_if<std::string>(&worker)) {
        return std::move(*error);
    }
    session.worker_ = std::move(std::get<sync::WorkerThread>(worker));
    return session;
}

}  // namespace remote::ssh
