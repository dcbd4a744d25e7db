#pragma once
// The VNC worker: the body of the "remote-vnc" thread. It connects, runs the handshake, then
// interleaves the user's input with the server's messages until the server closes, an error
// occurs or the session is dropped (its input queue closes). It talks to the UI thread only
// through the input queue, the status cell and the framebuffer cell.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "rfb/framebuffer.hpp"
#include "rfb/rfb_error.hpp"
#include "rfb/vnc_input.hpp"
#include "sync/bounded_queue.hpp"
#include "sync/latest_cell.hpp"
#include "sync/worker_thread.hpp"
#include "transport/session_status.hpp"
#include "transport/status_cell.hpp"

namespace remote::rfb {

using FramebufferCell = sync::LatestCell<RfbFramebuffer>;

inline constexpr std::size_t kVncInputCapacity = 256;
inline constexpr std::chrono::milliseconds kUpdateRequestInterval{500};

// What a session runs with besides its launch. The default is the application's; tests stretch
// the interval to show that input does not wait for it.
struct VncTuning {
    // A server that has sent nothing for this long since our last update request gets an
    // incremental one.
    std::chrono::milliseconds update_interval = kUpdateRequestInterval;
};

struct VncWorkerIo {
    sync::Receiver<VncInput> input;
    std::shared_ptr<StatusCell> status;
    std::shared_ptr<FramebufferCell> framebuffer;
};

// Runs the whole session on the calling thread and returns when it is over. The end is reported
// in the status cell; a dropped session leaves the status as it was. Once connected the worker
// waits in one poll() over its socket and the input queue's event descriptor, so queued input
// goes out at once, between two server messages.
void run_vnc_worker(const VncLaunch& launch, VncWorkerIo io, const VncTuning& tuning = {});

// How an error ends a session: an end of stream while connected is Ended; a status already
// Failed stays; anything else becomes Failed with the error's text.
void report_session_end(StatusCell& status, const RfbError& error);

// The UI-side ends of a started worker.
struct VncWorkerHandle {
    sync::Sender<VncInput> input;
    std::shared_ptr<StatusCell> status;
    std::shared_ptr<FramebufferCell> framebuffer;
    // Dropping the handle gives the thread to the process's worker owner; it never waits.
    sync::WorkerThread worker;
};

// Creates the queue (256 orders) and the cells (Connecting, empty), and starts the worker on a
// thread named "remote-vnc". Never waits for the network. Fails with the system's text
// when the thread cannot be started.
RfbResult<VncWorkerHandle> start_vnc_worker(VncLaunch launch, VncTuning tuning = {});

// Offers an order without waiting; the error text when the queue is full or closed.
std::optional<std::string> send_vnc_input(sync::Sender<VncInput>& input, const VncInput& order);

}  // namespace remote::rfb
