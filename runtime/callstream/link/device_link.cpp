#include "runtime/callstream/link/device_link.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "runtime/callstream/link/secure_link.hpp"
#include "runtime/callstream/link/socket_io.hpp"
#include "runtime/callstream/link/thread_name.hpp"
#include "runtime/callstream/link/timing.hpp"
#include "runtime/callstream/link/tls.hpp"

namespace orvo_callstream::link {
namespace {

// Ciphertext a channel lets wait for the socket before it takes more records from its queue.
constexpr std::size_t kUnsentLimit = 512u << 10;
// Input records held for the agent before the channel stops reading.
constexpr std::size_t kInboxLimit = 1024;
constexpr std::chrono::seconds kLongestPause{30};

// Sends the end of stream and waits, at most `limit`, for the peer to close too, so that what is
// still in flight is not lost to a reset.
void close_gracefully(Fd fd, std::chrono::milliseconds limit) {
    if (!fd.valid())
        return;
    ::shutdown(fd.get(), SHUT_WR);
    const auto deadline = Clock::now() + limit;
    WakeFd never;
    while (true) {
        std::vector<std::uint8_t> ignored;
        const IoStatus status = read_available(fd.get(), ignored, 1u << 20);
        if (status == IoStatus::EndOfStream || status == IoStatus::Failed)
            return;
        if (status == IoStatus::WouldBlock &&
            wait_for(fd.get(), POLLIN, deadline, never) != Readiness::Ready)
            return;
    }
}

class Channel final : public DeviceChannel {
  public:
    Channel(std::unique_ptr<SecureLink> link, EndpointKey controller, std::size_t max_queued,
            LinkTiming timing)
        : link_(std::move(link)),
          controller_(controller),
          max_queued_(max_queued),
          timing_(timing) {
        thread_ = std::thread([this] { run(); });
    }

    ~Channel() override {
        {
            std::lock_guard lock(mutex_);
            if (!ending_ && !closed_text_)
                queue_locked(DeviceRecord{DeviceStreamEvent::Ended{{EndReason::ControlClosed{}}}});
            give_up_at_ = Clock::now() + kDrainLimit;
        }
        wake_.ring();
        thread_.join();
    }

    const EndpointKey& controller() const override { return controller_; }

    SendResult send(DeviceRecord record) override {
        {
            std::lock_guard lock(mutex_);
            if (ending_ || closed_text_)
                return SendResult::Closed;
            if (std::holds_alternative<DeviceStreamEvent::Payload>(record.value) &&
                queued_bytes_ > 0 &&
                queued_bytes_ + std::get<DeviceStreamEvent::Payload>(record.value).bytes.size() >
                    max_queued_)
                return SendResult::Congested;
            queue_locked(record);
        }
        wake_.ring();
        return SendResult::Queued;
    }

    std::variant<DeviceInput, ChannelClosed, NoInputYet> next_input(
        std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        input_ready_.wait_for(lock, timeout, [this] { return !inbox_.empty() || closed_text_; });
        if (!inbox_.empty()) {
            DeviceInput input = std::move(inbox_.front());
            inbox_.pop_front();
            const bool was_full = inbox_.size() + 1 == kInboxLimit;
            lock.unlock();
            if (was_full)
                wake_.ring();
            return input;
        }
        if (closed_text_)
            return ChannelClosed{*closed_text_};
        return NoInputYet{};
    }

    void end(const EndReason& reason) override {
        send(DeviceRecord{DeviceStreamEvent::Ended{reason}});
    }

    void abandon() override {
        abandon_ = true;
        wake_.ring();
    }

    bool closed() const override {
        std::lock_guard lock(mutex_);
        return ending_ || closed_text_.has_value();
    }

  private:
    void queue_locked(const DeviceRecord& record) {
        if (std::holds_alternative<DeviceStreamEvent::Ended>(record.value))
            ending_ = true;
        outbox_.push_back(encode_device_record(record));
        queued_bytes_ += outbox_.back().size();
    }

    void finish(std::string text) {
        {
            std::lock_guard lock(mutex_);
            if (!closed_text_)
                closed_text_ = std::move(text);
        }
        input_ready_.notify_all();
    }

    // Moves queued records into the channel while the socket keeps up. True once the last
    // record (an Ended) has been handed over.
    bool move_outbox() {
        std::lock_guard lock(mutex_);
        while (!outbox_.empty() && link_->unsent_bytes() < kUnsentLimit) {
            const std::vector<std::uint8_t> frame = std::move(outbox_.front());
            outbox_.pop_front();
            queued_bytes_ -= frame.size();
            if (!link_->queue(frame))
                return true;
            last_sent_ = Clock::now();
        }
        return ending_ && outbox_.empty();
    }

    bool read_input() {
        FrameReader& records = records_;
        const PullOutcome outcome = link_->pull(records);
        if (outcome.bytes > 0)
            last_received_ = Clock::now();
        bool added = false;
        while (true) {
            auto next = records.next();
            if (std::holds_alternative<NeedMoreBytes>(next))
                break;
            if (auto* error = std::get_if<RecordError>(&next)) {
                finish("the controller sent a bad frame: " + error->text);
                return false;
            }
            auto record = decode_controller_record(std::get<Frame>(next).body);
            if (auto* error = std::get_if<RecordError>(&record)) {
                finish("the controller sent a bad record: " + error->text);
                return false;
            }
            if (auto* input = std::get_if<DeviceInput>(&std::get<ControllerRecord>(record).value)) {
                std::lock_guard lock(mutex_);
                inbox_.push_back(std::move(*input));
                added = true;
            }
        }
        if (added)
            input_ready_.notify_all();
        switch (outcome.state) {
            case LinkState::Open:
                return true;
            case LinkState::TlsClosed:
                finish("the controller closed the stream");
                return false;
            case LinkState::Failed:
                finish(outcome.text);
                return false;
            default:
                finish("the connection to the controller was lost");
                return false;
        }
    }

    void run() {
        name_this_thread("remote-orvo-device-channel");
        last_received_ = last_sent_ = Clock::now();
        while (true) {
            wake_.drain();
            if (abandon_) {
                finish("the device dropped the connection");
                link_.reset();
                return;
            }
            if (move_outbox()) {
                link_->close_tls();
                flush_until(Clock::now() + kDrainLimit);
                finish("the device ended the stream");
                Fd socket(::dup(link_->fd()));
                link_.reset();
                close_gracefully(std::move(socket), kDrainLimit);
                return;
            }
            {
                std::lock_guard lock(mutex_);
                if (give_up_at_ && Clock::now() >= *give_up_at_) {
                    closed_text_ = closed_text_.value_or("the device closed the channel");
                    input_ready_.notify_all();
                    return;
                }
            }
            const auto now = Clock::now();
            if (now - last_sent_ >= timing_.keepalive_every) {
                link_->queue(encode_device_record(DeviceRecord{Keepalive{}}));
                last_sent_ = now;
            }
            if (!link_->flush()) {
                finish("the connection to the controller was lost");
                return;
            }
            if (now - last_received_ >= timing_.idle_limit) {
                finish("the controller went silent");
                return;
            }
            bool inbox_full = false;
            {
                std::lock_guard lock(mutex_);
                inbox_full = inbox_.size() >= kInboxLimit;
            }
            pollfd fds[2] = {{link_->fd(), 0, 0}, {wake_.fd(), POLLIN, 0}};
            if (!inbox_full)
                fds[0].events |= POLLIN;
            if (link_->unsent_bytes() > 0)
                fds[0].events |= POLLOUT;
            ::poll(fds, 2, poll_timeout(timing_));
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !inbox_full &&
                !read_input())
                return;
        }
    }

    void flush_until(Clock::time_point deadline) {
        WakeFd never;
        while (link_->unsent_bytes() > 0 && link_->flush() && link_->unsent_bytes() > 0) {
            if (wait_for(link_->fd(), POLLOUT, deadline, never) != Readiness::Ready)
                return;
        }
    }

    std::unique_ptr<SecureLink> link_;
    const EndpointKey controller_;
    const std::size_t max_queued_;
    const LinkTiming timing_;
    FrameReader records_{kMaxControllerFrameBytes};
    WakeFd wake_;
    std::atomic<bool> abandon_{false};
    Clock::time_point last_received_;
    Clock::time_point last_sent_;

    mutable std::mutex mutex_;
    std::condition_variable input_ready_;
    std::deque<std::vector<std::uint8_t>> outbox_;
    std::size_t queued_bytes_ = 0;
    bool ending_ = false;
    std::optional<Clock::time_point> give_up_at_;
    std::deque<DeviceInput> inbox_;
    std::optional<std::string> closed_text_;

    std::thread thread_;  // last: it starts once everything above is ready
};

// What the link's threads share; handshake threads hold it past the link's end, because a
// consent question may still be open then.
struct Shared {
    DeviceLinkOptions options;
    std::shared_ptr<TlsContext> tls;
    WakeFd stop;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> registered{0};
    std::atomic<std::size_t> handshakes{0};

    std::mutex mutex;
    std::condition_variable ready_changed;
    std::deque<std::unique_ptr<DeviceChannel>> ready;

    void log(const std::string& line) const {
        if (options.log)
            options.log(line);
    }
};

void handshake(const std::shared_ptr<Shared>& shared, const RelayAddress& relay,
               const relay::Token& token) {
    name_this_thread("remote-orvo-device-handshake");
    const std::string where = "relay " + relay.text();
    auto connected = connect_within(relay, Clock::now() + kConnectLimit, shared->stop);
    if (auto* error = std::get_if<std::string>(&connected)) {
        shared->log(where + ": could not open a data connection: " + *error);
        return;
    }
    if (std::holds_alternative<Cancelled>(connected))
        return;
    Fd fd = std::get<Fd>(std::move(connected));
    if (auto error =
            write_all_within(fd.get(), relay::encode(relay::Accept{relay::kProtocolVersion, token}),
                             Clock::now() + kConnectLimit, shared->stop)) {
        shared->log(where + ": could not answer a controller: " + *error);
        return;
    }
    FrameReader reader(relay::kMaxRelayFrameBytes);
    auto answer = read_message_within(fd.get(), reader, Clock::now() + kAnswerLimit, shared->stop);
    auto* message = std::get_if<relay::Message>(&answer);
    if (message == nullptr || !std::holds_alternative<relay::Spliced>(*message)) {
        shared->log(where + ": the controller's connection was not spliced");
        return;
    }
    auto tls = TlsChannel::create(shared->tls, std::nullopt);
    if (auto* error = std::get_if<std::string>(&tls)) {
        shared->log(*error);
        return;
    }
    auto link = std::make_unique<SecureLink>(
        std::move(fd), std::get<std::unique_ptr<TlsChannel>>(std::move(tls)), Carriage::Plain);
    auto done = link->handshake_within(Clock::now() + kHandshakeLimit, shared->stop);
    if (auto* failed = std::get_if<HandshakeFailed>(&done)) {
        link->flush();
        shared->log(where + ": a controller failed the handshake: " + failed->text);
        return;
    }
    if (auto* outcome = std::get_if<PullOutcome>(&done)) {
        shared->log(where + ": a controller left during the handshake: " + outcome->text);
        return;
    }
    if (std::holds_alternative<Cancelled>(done))
        return;
    const EndpointKey controller = *link->peer_key();
    auto channel = std::make_unique<Channel>(
        std::move(link), controller, shared->options.max_queued_bytes, shared->options.timing);
    channel->send(DeviceRecord{DeviceStreamEvent::Waiting{}});
    if (shared->options.consent(controller) != Consent::Allow) {
        shared->log("controller " + endpoint_text(controller) + " was refused");
        channel->end(EndReason{EndReason::TargetRevoked{}});
        return;
    }
    if (channel->closed()) {
        shared->log("controller " + endpoint_text(controller) + " left before it was allowed");
        return;
    }
    {
        std::lock_guard lock(shared->mutex);
        shared->ready.push_back(std::move(channel));
    }
    shared->ready_changed.notify_all();
}

void start_handshake(const std::shared_ptr<Shared>& shared, const RelayAddress& relay,
                     const relay::Token& token) {
    if (shared->handshakes.fetch_add(1) >= shared->options.max_handshakes) {
        shared->handshakes.fetch_sub(1);
        shared->log("relay " + relay.text() + ": a controller was turned away (too many at once)");
        return;
    }
    std::thread([shared, relay, token] {
        handshake(shared, relay, token);
        shared->handshakes.fetch_sub(1);
    }).detach();
}

// One registration with a relay, served until it is lost. True when the relay accepted it.
bool serve_registration(const std::shared_ptr<Shared>& shared, const RelayAddress& relay) {
    const std::string where = "relay " + relay.text();
    auto connected = connect_within(relay, Clock::now() + kConnectLimit, shared->stop);
    if (auto* error = std::get_if<std::string>(&connected)) {
        shared->log(where + ": " + *error);
        return false;
    }
    if (std::holds_alternative<Cancelled>(connected))
        return false;
    const Fd fd = std::get<Fd>(std::move(connected));
    const EndpointKey& key = shared->options.identity.public_key;
    FrameReader reader(relay::kMaxRelayFrameBytes);
    auto say = [&](const relay::Message& message, Clock::time_point deadline) {
        return write_all_within(fd.get(), relay::encode(message), deadline, shared->stop);
    };
    if (auto error =
            say(relay::Register{relay::kProtocolVersion, key}, Clock::now() + kConnectLimit)) {
        shared->log(where + ": " + *error);
        return false;
    }
    auto challenge =
        read_message_within(fd.get(), reader, Clock::now() + kAnswerLimit, shared->stop);
    auto* message = std::get_if<relay::Message>(&challenge);
    const auto* nonce = message ? std::get_if<relay::Challenge>(message) : nullptr;
    if (nonce == nullptr) {
        const auto* refused = message ? std::get_if<relay::Refused>(message) : nullptr;
        shared->log(where + ": registration failed" + (refused ? ": " + refused->text : ""));
        return false;
    }
    const auto signature =
        shared->options.identity.sign(relay::registration_message(nonce->nonce, key));
    if (auto error = say(relay::Proof{signature}, Clock::now() + kConnectLimit)) {
        shared->log(where + ": " + *error);
        return false;
    }
    auto answer = read_message_within(fd.get(), reader, Clock::now() + kAnswerLimit, shared->stop);
    message = std::get_if<relay::Message>(&answer);
    if (message == nullptr || !std::holds_alternative<relay::Registered>(*message)) {
        const auto* refused = message ? std::get_if<relay::Refused>(message) : nullptr;
        shared->log(where + ": registration refused" + (refused ? ": " + refused->text : ""));
        return false;
    }
    shared->registered.fetch_add(1);
    shared->log(where + ": registered as " + endpoint_text(key));
    auto last_received = Clock::now();
    auto last_sent = last_received;
    std::string ended = "the relay closed the connection";
    while (!shared->stopping) {
        const auto deadline = std::min(last_received + kIdleLimit, last_sent + kKeepaliveEvery);
        auto next = read_message_within(fd.get(), reader, deadline, shared->stop);
        if (std::holds_alternative<Cancelled>(next))
            break;
        if (std::holds_alternative<TimedOut>(next)) {
            const auto now = Clock::now();
            if (now - last_received >= kIdleLimit) {
                ended = "the relay went silent";
                break;
            }
            if (auto error = say(relay::Ping{}, now + kConnectLimit)) {
                ended = *error;
                break;
            }
            last_sent = now;
            continue;
        }
        if (auto* error = std::get_if<std::string>(&next)) {
            ended = *error;
            break;
        }
        last_received = Clock::now();
        const relay::Message& got = std::get<relay::Message>(next);
        if (const auto* incoming = std::get_if<relay::Incoming>(&got)) {
            start_handshake(shared, relay, incoming->token);
        } else if (!std::holds_alternative<relay::Ping>(got)) {
            ended = "the relay sent an unexpected message";
            break;
        }
    }
    shared->registered.fetch_sub(1);
    if (!shared->stopping)
        shared->log(where + ": registration lost: " + ended);
    return true;
}

void keep_registered(const std::shared_ptr<Shared>& shared, const RelayAddress& relay) {
    name_this_thread("remote-orvo-device-registration");
    std::chrono::seconds pause{1};
    while (!shared->stopping) {
        if (serve_registration(shared, relay))
            pause = std::chrono::seconds{1};
        WakeFd& stop = shared->stop;
        pollfd p{stop.fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(pause).count())) > 0)
            break;
        pause = std::min(pause * 2, kLongestPause);
    }
}

class Link final : public DeviceLink {
  public:
    explicit Link(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
        for (const RelayAddress& relay : shared_->options.relays)
            threads_.emplace_back([shared = shared_, relay] { keep_registered(shared, relay); });
    }
    ~Link() override {
        shared_->stopping = true;
        shared_->stop.ring();
        for (std::thread& thread : threads_)
            thread.join();
        // Channels nobody accepted end outside the lock: each lets its last bytes drain.
        std::deque<std::unique_ptr<DeviceChannel>> unclaimed;
        {
            std::lock_guard lock(shared_->mutex);
            unclaimed.swap(shared_->ready);
        }
    }

    std::unique_ptr<DeviceChannel> accept(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(shared_->mutex);
        shared_->ready_changed.wait_for(lock, timeout, [this] { return !shared_->ready.empty(); });
        if (shared_->ready.empty())
            return nullptr;
        auto channel = std::move(shared_->ready.front());
        shared_->ready.pop_front();
        return channel;
    }

    std::size_t registered_relays() const override { return shared_->registered.load(); }

  private:
    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
};

}  // namespace

std::variant<std::unique_ptr<DeviceLink>, std::string> DeviceLink::start(
    DeviceLinkOptions options) {
    if (options.relays.empty())
        return std::string("no relay to register with");
    if (!options.consent)
        return std::string("no consent check");
    auto tls = make_tls_context(TlsRole::Server, options.identity);
    if (auto* error = std::get_if<std::string>(&tls))
        return *error;
    auto shared = std::make_shared<Shared>();
    shared->options = std::move(options);
    shared->tls = std::get<std::shared_ptr<TlsContext>>(std::move(tls));
    return std::unique_ptr<DeviceLink>(new Link(std::move(shared)));
}

}  // namespace orvo_callstream::link
