#include "runtime/callstream/link/relay_transport.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "runtime/callstream/link/records.hpp"
#include "runtime/callstream/link/secure_link.hpp"
#include "runtime/callstream/link/socket_io.hpp"
#include "runtime/callstream/link/thread_name.hpp"
#include "runtime/callstream/link/timing.hpp"
#include "runtime/callstream/link/tls.hpp"
#include "runtime/ui/files.hpp"

namespace orvo_callstream::link {
namespace {

// While the host's inbox is full the worker retries at this pace and reads nothing meanwhile.
constexpr std::chrono::milliseconds kInboxRetry{5};

EndReason other(std::string text) {
    return EndReason{EndReason::Other{std::move(text)}};
}

// What the relays answered when none of them spliced the stream.
struct RelayAnswers {
    bool device_absent = false;  // some relay was reached and had no such device, or no answer
    std::string refused;         // the first refusal's text
    std::string unreachable;     // the last connection failure

    EndReason reason() const {
        if (device_absent)
            return EndReason{EndReason::TargetDisconnected{}};
        if (!refused.empty())
            return other("The Orvo relay refused the stream: " + refused);
        return other("No Orvo relay could be reached: " + unreachable);
    }
};

class Worker {
  public:
    Worker(std::shared_ptr<TlsContext> tls, std::vector<RelayAddress> relays, LinkTiming timing,
           EndpointKey device, std::uint64_t serial, StreamEventSink& events)
        : tls_(std::move(tls)),
          relays_(std::move(relays)),
          timing_(timing),
          device_(device),
          serial_(serial),
          events_(events) {
        thread_ = std::thread([this] { run(); });
    }
    ~Worker() {
        request_close();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void send_input(const DeviceInput& input) {
        {
            std::lock_guard lock(mutex_);
            inputs_.push_back(input);
        }
        wake_.ring();
    }
    void request_close() {
        closing_ = true;
        wake_.ring();
    }
    bool finished() const { return finished_; }

  private:
    // Hands an event to the host, waiting while its inbox is full. False once closing.
    bool deliver(DeviceStreamEvent::Ended ended) { return deliver_kind(std::move(ended)); }
    template <typename Kind>
    bool deliver_kind(Kind kind) {
        DeviceStreamEvent event{serial_, std::move(kind)};
        while (!closing_) {
            if (events_.report(event))
                return true;
            std::this_thread::sleep_for(kInboxRetry);
        }
        return false;
    }

    void end(EndReason reason) { deliver(DeviceStreamEvent::Ended{std::move(reason)}); }

    // A spliced connection to the device through the first relay that has it.
    std::variant<Fd, EndReason, Cancelled> reach_device() {
        RelayAnswers answers;
        for (const RelayAddress& relay : relays_) {
            auto connected = connect_within(relay, Clock::now() + kConnectLimit, wake_);
            if (std::holds_alternative<Cancelled>(connected))
                return Cancelled{};
            if (auto* error = std::get_if<std::string>(&connected)) {
                answers.unreachable = *error;
                continue;
            }
            Fd fd = std::get<Fd>(std::move(connected));
            if (auto error = write_all_within(
                    fd.get(), relay::encode(relay::Connect{relay::kProtocolVersion, device_}),
                    Clock::now() + kConnectLimit, wake_)) {
                if (closing_)
                    return Cancelled{};
                answers.unreachable = relay.text() + ": " + *error;
                continue;
            }
            FrameReader reader(relay::kMaxRelayFrameBytes);
            auto answer = read_message_within(fd.get(), reader, Clock::now() + kAnswerLimit, wake_);
            if (std::holds_alternative<Cancelled>(answer))
                return Cancelled{};
            if (auto* error = std::get_if<std::string>(&answer)) {
                answers.unreachable = relay.text() + ": " + *error;
                continue;
            }
            if (std::holds_alternative<TimedOut>(answer)) {
                answers.unreachable = relay.text() + ": the relay did not answer in time";
                continue;
            }
            const relay::Message& message = std::get<relay::Message>(answer);
            if (std::holds_alternative<relay::Spliced>(message))
                return fd;
            if (std::holds_alternative<relay::Unknown>(message) ||
                std::holds_alternative<relay::NoAnswer>(message)) {
                answers.device_absent = true;
            } else if (const auto* refused = std::get_if<relay::Refused>(&message)) {
                if (answers.refused.empty())
                    answers.refused = relay.text() + ": " + refused->text;
            } else {
                answers.unreachable = relay.text() + ": the relay sent an unexpected message";
            }
        }
        return answers.reason();
    }

    // The channel to the device once it proved its key.
    std::variant<std::unique_ptr<SecureLink>, EndReason, Cancelled> open_channel(Fd fd) {
        auto tls = TlsChannel::create(tls_, device_);
        if (auto* error = std::get_if<std::string>(&tls))
            return other(*error);
        auto link = std::make_unique<SecureLink>(
            std::move(fd), std::get<std::unique_ptr<TlsChannel>>(std::move(tls)),
            Carriage::RelayFramed);
        auto done = link->handshake_within(Clock::now() + kHandshakeLimit, wake_);
        if (std::holds_alternative<Cancelled>(done))
            return Cancelled{};
        if (auto* failed = std::get_if<HandshakeFailed>(&done)) {
            if (failed->key_mismatch)
                return other(kKeyMismatchText);
            return other("Could not open an encrypted channel to the device: " + failed->text);
        }
        if (auto* outcome = std::get_if<PullOutcome>(&done)) {
            if (outcome->state == LinkState::PeerGone)
                return EndReason{EndReason::TargetDisconnected{}};
            return EndReason{EndReason::RelayDisconnected{}};
        }
        return link;
    }

    // Turns the frames read so far into events. An end reason when the device ended the stream
    // or broke the protocol; nothing while it goes on; Cancelled when the stream is closing.
    std::variant<std::monostate, EndReason, Cancelled> handle_records() {
        while (true) {
            auto next = records_.next();
            if (std::holds_alternative<NeedMoreBytes>(next))
                return std::monostate{};
            if (auto* error = std::get_if<RecordError>(&next))
                return other("The device sent a malformed record: " + error->text);
            auto record = decode_device_record(std::get<Frame>(next).body);
            if (auto* error = std::get_if<RecordError>(&record))
                return other("The device sent a malformed record: " + error->text);
            auto& value = std::get<DeviceRecord>(record).value;
            if (auto* ended = std::get_if<DeviceStreamEvent::Ended>(&value))
                return std::move(ended->reason);
            bool delivered = true;
            if (auto* waiting = std::get_if<DeviceStreamEvent::Waiting>(&value))
                delivered = deliver_kind(*waiting);
            else if (auto* ready = std::get_if<DeviceStreamEvent::SurfaceReady>(&value))
                delivered = deliver_kind(*ready);
            else if (auto* payload = std::get_if<DeviceStreamEvent::Payload>(&value))
                delivered = deliver_kind(std::move(*payload));
            if (!delivered)
                return Cancelled{};
        }
    }

    // Sends queued input and a keepalive when due; false when the channel failed.
    bool send_pending(SecureLink& link) {
        std::deque<DeviceInput> inputs;
        {
            std::lock_guard lock(mutex_);
            inputs.swap(inputs_);
        }
        const auto now = Clock::now();
        for (const DeviceInput& input : inputs) {
            if (!link.queue(encode_controller_record(ControllerRecord{input})))
                return false;
            last_sent_ = now;
        }
        if (now - last_sent_ >= timing_.keepalive_every) {
            if (!link.queue(encode_controller_record(ControllerRecord{Keepalive{}})))
                return false;
            last_sent_ = now;
        }
        return link.flush();
    }

    EndReason reason_of(const PullOutcome& outcome) const {
        switch (outcome.state) {
            case LinkState::TlsClosed:
                return EndReason{EndReason::ControlClosed{}};
            case LinkState::PeerGone:
                return EndReason{EndReason::TargetDisconnected{}};
            case LinkState::Failed:
                return other("The encrypted channel to the device failed: " + outcome.text);
            default:
                return EndReason{EndReason::RelayDisconnected{}};
        }
    }

    // Carries the stream until it ends; the reason, or Cancelled when it was closed here.
    std::variant<EndReason, Cancelled> carry(SecureLink& link) {
        last_received_ = last_sent_ = Clock::now();
        while (!closing_) {
            wake_.drain();
            if (!send_pending(link))
                return EndReason{EndReason::RelayDisconnected{}};
            if (Clock::now() - last_received_ >= timing_.idle_limit)
                return EndReason{EndReason::TargetDisconnected{}};
            pollfd fds[2] = {{link.fd(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
            if (link.unsent_bytes() > 0)
                fds[0].events |= POLLOUT;
            ::poll(fds, 2, poll_timeout(timing_));
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const PullOutcome outcome = link.pull(records_);
            if (outcome.bytes > 0)
                last_received_ = Clock::now();
            auto handled = handle_records();
            if (std::holds_alternative<Cancelled>(handled))
                return Cancelled{};
            if (auto* reason = std::get_if<EndReason>(&handled))
                return std::move(*reason);
            if (outcome.state != LinkState::Open)
                return reason_of(outcome);
        }
        return Cancelled{};
    }

    // The whole stream: reach the device, check its key, carry its records. The end reason,
    // or Cancelled when the stream was closed here.
    std::variant<EndReason, Cancelled> stream() {
        auto reached = reach_device();
        if (auto* cancelled = std::get_if<Cancelled>(&reached))
            return *cancelled;
        if (auto* failed = std::get_if<EndReason>(&reached))
            return std::move(*failed);
        auto opened = open_channel(std::get<Fd>(std::move(reached)));
        if (auto* cancelled = std::get_if<Cancelled>(&opened))
            return *cancelled;
        if (auto* refused = std::get_if<EndReason>(&opened))
            return std::move(*refused);
        SecureLink& link = *std::get<std::unique_ptr<SecureLink>>(opened);
        auto carried = carry(link);
        // Say goodbye whichever side ended the stream; a peer already gone loses nothing.
        link.close_tls();
        link.flush();
        ::shutdown(link.fd(), SHUT_WR);
        return carried;
    }

    void run() {
        name_this_thread("remote-orvo-link");
        auto outcome = stream();
        if (auto* reason = std::get_if<EndReason>(&outcome))
            end(std::move(*reason));
        finished_ = true;
    }

    const std::shared_ptr<TlsContext> tls_;
    const std::vector<RelayAddress> relays_;
    const LinkTiming timing_;
    const EndpointKey device_;
    const std::uint64_t serial_;
    StreamEventSink& events_;
    WakeFd wake_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    std::deque<DeviceInput> inputs_;
    FrameReader records_{kMaxDeviceFrameBytes};
    Clock::time_point last_received_;
    Clock::time_point last_sent_;
    std::thread thread_;  // last: it starts once everything above is ready
};

class RelayTransport final : public StreamTransport {
  public:
    RelayTransport(std::shared_ptr<TlsContext> tls, std::vector<RelayAddress> relays,
                   LinkTiming timing)
        : tls_(std::move(tls)), relays_(std::move(relays)), timing_(timing) {}

    ~RelayTransport() override {
        for (auto& [serial, worker] : streams_)
            worker->request_close();
        for (auto& worker : closing_)
            worker->request_close();
    }

    void open(const EndpointKey& endpoint, std::uint64_t serial, StreamEventSink& events) override {
        reap();
        if (auto found = streams_.find(serial); found != streams_.end()) {
            found->second->request_close();
            closing_.push_back(std::move(found->second));
            streams_.erase(found);
        }
        streams_[serial] =
            std::make_unique<Worker>(tls_, relays_, timing_, endpoint, serial, events);
    }

    void send_input(std::uint64_t serial, const DeviceInput& input) override {
        if (auto found = streams_.find(serial); found != streams_.end())
            found->second->send_input(input);
    }

    void close(std::uint64_t serial) override {
        reap();
        if (auto found = streams_.find(serial); found != streams_.end()) {
            found->second->request_close();
            closing_.push_back(std::move(found->second));
            streams_.erase(found);
        }
    }

  private:
    // Joins the workers that are done, so that closed streams do not pile up.
    void reap() {
        std::erase_if(closing_, [](const auto& worker) { return worker->finished(); });
        std::erase_if(streams_, [](const auto& entry) { return entry.second->finished(); });
    }

    std::shared_ptr<TlsContext> tls_;
    std::vector<RelayAddress> relays_;
    LinkTiming timing_;
    std::map<std::uint64_t, std::unique_ptr<Worker>> streams_;
    std::vector<std::unique_ptr<Worker>> closing_;
};

class FailingTransport final : public StreamTransport {
  public:
    explicit FailingTransport(std::string text) : text_(std::move(text)) {}
    void open(const EndpointKey&, std::uint64_t serial, StreamEventSink& events) override {
        events.report(
            DeviceStreamEvent{serial, DeviceStreamEvent::Ended{{EndReason::Other{text_}}}});
    }
    void send_input(std::uint64_t, const DeviceInput&) override {}
    void close(std::uint64_t) override {}

  private:
    std::string text_;
};

}  // namespace

std::unique_ptr<StreamTransport> make_relay_transport(RelayTransportOptions options) {
    auto tls = make_tls_context(TlsRole::Client, options.identity);
    if (auto* error = std::get_if<std::string>(&tls))
        return make_failing_transport("Orvo device link is not available: " + *error);
    return std::make_unique<RelayTransport>(std::get<std::shared_ptr<TlsContext>>(std::move(tls)),
                                            std::move(options.relays), options.timing);
}

std::unique_ptr<StreamTransport> make_failing_transport(std::string text) {
    return std::make_unique<FailingTransport>(std::move(text));
}

std::variant<Identity, IdentityError> controller_identity() {
    const auto state = orvo_ui::files::state_dir();
    if (!state)
        return IdentityError{"no state folder for the link key (set HOME or XDG_STATE_HOME)"};
    return load_or_create_identity(*state, kControllerStateFolder);
}

std::unique_ptr<StreamTransport> transport_from_environment() {
    auto relays = relays_from_environment();
    if (!relays)
        return nullptr;
    if (auto* error = std::get_if<std::string>(&*relays))
        return make_failing_transport("Orvo device link is not available: " + *error);
    auto identity = controller_identity();
    if (auto* error = std::get_if<IdentityError>(&identity))
        return make_failing_transport("Orvo device link is not available: " + error->text);
    return make_relay_transport({std::get<Identity>(std::move(identity)),
                                 std::get<std::vector<RelayAddress>>(std::move(*relays))});
}

}  // namespace orvo_callstream::link
