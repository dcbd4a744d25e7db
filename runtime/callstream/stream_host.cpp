#include "runtime/callstream/stream_host.hpp"

#include <utility>
#include <vector>

namespace orvo_callstream {

DeviceStreamHost::DeviceStreamHost(DeviceStreamClient& client,
                                   std::unique_ptr<StreamTransport> transport)
    : client_(client), transport_(std::move(transport)) {}

// The transport goes first: once it is gone nothing reports into the inbox any more.
DeviceStreamHost::~DeviceStreamHost() {
    transport_.reset();
}

bool DeviceStreamHost::report(DeviceStreamEvent event) {
    bool was_empty = false;
    {
        std::lock_guard lock(mutex_);
        if (inbox_.size() >= kInboxCapacity) {
            return false;
        }
        was_empty = inbox_.empty();
        inbox_.push_back(std::move(event));
    }
    if (was_empty && wake_) {
        wake_();
    }
    return true;
}

void DeviceStreamHost::carry_out(const DeviceEffect& effect) {
    if (const auto* open = std::get_if<DeviceEffect::OpenStream>(&effect.value)) {
        if (transport_) {
            transport_->open(open->endpoint, open->serial, *this);
        } else {
            report(DeviceStreamEvent{
                open->serial, DeviceStreamEvent::Ended{{EndReason::Other{kNoTransportText}}}});
        }
    } else if (const auto* input = std::get_if<DeviceEffect::StreamInput>(&effect.value)) {
        if (transport_) {
            transport_->send_input(input->serial, input->input);
        }
    } else if (const auto* close = std::get_if<DeviceEffect::CloseStream>(&effect.value)) {
        if (transport_) {
            transport_->close(close->serial);
        }
    }
}

bool DeviceStreamHost::pump() {
    for (const DeviceEffect& effect : client_.take_device_effects()) {
        carry_out(effect);
    }
    std::vector<DeviceStreamEvent> batch;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        while (!inbox_.empty() && batch.size() < kEventsPerPump) {
            batch.push_back(std::move(inbox_.front()));
            inbox_.pop_front();
        }
        more = !inbox_.empty();
    }
    for (DeviceStreamEvent& event : batch) {
        client_.deliver_stream_event(std::move(event));
    }
    if (more && wake_) {
        wake_();
    }
    return !batch.empty();
}

}  // namespace orvo_callstream
