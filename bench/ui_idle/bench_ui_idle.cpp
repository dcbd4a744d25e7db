// CPU time of the whole process (UI thread and session workers) over 10 s of an idle window:
// the list with nothing moving, and a connected SSH session at 80 x 24 whose shell is silent.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/remote_app.hpp"
#include "known_hosts/host_key_store.hpp"
#include "runtime/ui/window.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"
#include "support/sshd_server.hpp"

namespace remote {
namespace {

constexpr int kIdleMs = 10000;

double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the window's loop for a while, as the user's idle desktop would.
void run_loop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the session leaves Connecting; false after 20 s. Running the loop
// is the pause between the checks.
bool settle(RemoteApp& app, orvo_ui::AppWindow& window) {
    return test_support::eventually(
        [&] {
            window.schedule();
            run_loop(100);
            const auto status = app.session_status();
            return status && !status->is<SessionStatus::Connecting>();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(0));
}

// Counts the frames the window paints.
class FrameCounter : public QObject {
  public:
    int frames = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) {
            ++frames;
        }
        return QObject::eventFilter(watched, event);
    }
};

void report_idle(benchmark::State& state, orvo_ui::AppWindow& window) {
    window.schedule();
    run_loop(500);  // let the first frames and the shell's prompt settle
    FrameCounter counter;
    window.installEventFilter(&counter);
    for (auto _ : state) {
        const double cpu_before = process_cpu_seconds();
        const auto wall_before = std::chrono::steady_clock::now();
        run_loop(kIdleMs);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        state.counters["cpu_percent_of_one_core"] =
            100.0 * (process_cpu_seconds() - cpu_before) / wall;
        state.counters["frames"] = counter.frames;
    }
    window.removeEventFilter(&counter);
}

void BM_IdleList(benchmark::State& state) {
    test_support::ensure_qt_app();
    RemoteApp app({}, {});
    orvo_ui::AppWindow window(app);
    window.resize(1280, 800);
    window.show();
    report_idle(state, window);
}
BENCHMARK(BM_IdleList)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleConnectedSsh(benchmark::State& state) {
    test_support::ensure_qt_app();
    test_support::SshdServer server("LogLevel INFO\n", std::chrono::seconds(10));
    if (!server.ready()) {
        state.SkipWithError("sshd did not start (the failure above says why)");
        return;
    }
    const std::filesystem::path trust = server.dir() + "/trust";
    std::filesystem::create_directory(trust);
    ::chmod(trust.c_str(), 0700);
    const std::string known_hosts = (trust / "known-hosts.json").string();
    test_support::EnvOverride env;
    env.set("REMOTE_LIVE_SESSIONS", "1");
    env.set("REMOTE_SSH_KNOWN_HOSTS", known_hosts);
    env.set("REMOTE_SSH_KEY", server.client_key());
    env.set("REMOTE_SSH_KEY_PASSPHRASE", std::nullopt);
    env.set("USER", "root");

    RemoteApp app({}, {});
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = "local sshd";
    p.host = "127.0.0.1";
    p.port = server.port();
    p.auth = AuthMethod::PublicKey;
    app.model.profiles.push_back(p);
    orvo_ui::AppWindow window(app);
    window.resize(1280, 800);
    window.show();

    app.start_session(p.id);
    if (!settle(app, window)) {
        state.SkipWithError("the first connection never ended");
        return;
    }
    if (auto review = ssh_session(app.slot.live)->review()) {
        if (const auto* unknown = std::get_if<ssh::HostKeyReview::Unknown>(&review->value)) {
            (void)trust_host_key(known_hosts, "127.0.0.1", server.port(), unknown->observed);
        }
    }
    app.start_session(p.id);
    if (!settle(app, window) || app.session_status() != SessionStatus::connected()) {
        state.SkipWithError("the session did not connect");
        return;
    }
    report_idle(state, window);
    app.end_session();
}
BENCHMARK(BM_IdleConnectedSsh)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace remote
BENCHMARK_MAIN();
