// CPU time of the whole process (UI thread and session workers) over 10 s of an idle window:
// the list with nothing moving, and a connected SSH session at 80 x 24 whose shell is silent.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/remote_app.hpp"
#include "known_hosts/host_key_store.hpp"
#include "runtime/ui/window.hpp"
#include "ssh/local_sshd.hpp"

namespace remote {
namespace {

constexpr int kIdleMs = 10000;

double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void ensure_qt() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(argc, argv);
    }
}

// Runs the window's loop for a while, as the user's idle desktop would.
void run_loop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the session leaves Connecting; false after 20 s.
bool settle(RemoteApp& app, orvo_ui::AppWindow& window) {
    for (int i = 0; i < 200; ++i) {
        window.schedule();
        run_loop(100);
        const auto status = app.session_status();
        if (status && !status->is<SessionStatus::Connecting>()) {
            return true;
        }
    }
    return false;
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
    ensure_qt();
    RemoteApp app({}, {});
    orvo_ui::AppWindow window(app);
    window.resize(1280, 800);
    window.show();
    report_idle(state, window);
}
BENCHMARK(BM_IdleList)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleConnectedSsh(benchmark::State& state) {
    ensure_qt();
    auto server = bench::LocalSshd::start();
    if (!server) {
        state.SkipWithError(("sshd: " + bench::LocalSshd::why).c_str());
        return;
    }
    const std::filesystem::path trust = server->dir() + "/trust";
    std::filesystem::create_directory(trust);
    ::chmod(trust.c_str(), 0700);
    const std::string known_hosts = (trust / "known-hosts.json").string();
    setenv("REMOTE_LIVE_SESSIONS", "1", 1);
    setenv("REMOTE_SSH_KNOWN_HOSTS", known_hosts.c_str(), 1);
    setenv("REMOTE_SSH_KEY", server->client_key().c_str(), 1);
    unsetenv("REMOTE_SSH_KEY_PASSPHRASE");
    setenv("USER", "root", 1);

    RemoteApp app({}, {});
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = "local sshd";
    p.host = "127.0.0.1";
    p.port = server->port();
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
            (void)trust_host_key(known_hosts, "127.0.0.1", server->port(), unknown->observed);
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
