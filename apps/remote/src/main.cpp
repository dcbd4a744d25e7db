#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/launch_descriptor.hpp"
#include "platform.hpp"
#include "sync/worker_thread.hpp"
#include "transport/credentials.hpp"

namespace {

// How long session workers get, once the window has closed, to send their end-of-file and
// disconnect. One that is still inside a library after that (a name lookup, a stalled peer)
// must not see the process's static state destroyed under it, so the process then leaves
// without running static destructors.
constexpr std::chrono::seconds kWorkerGrace{1};

}  // namespace

int main(int argc, char** argv) {
    // A password in the environment stays in this process's memory for as long as it runs.
    std::optional<remote::CoreDumpGuard> no_dumps;
    if (remote::credentials_in_environment()) {
        no_dumps.emplace();
    }
    const int status = orvo_ui::launch::run_or_exit(remote::launch_descriptor(), argc, argv);
    if (!remote::sync::WorkerOwner::process().wait_all_for(kWorkerGrace)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
