// The automation endpoint on a real Unix socket, driven through the Qt event loop as the
// application drives it: clients that do not read, clients that read slowly, too many clients,
// and whatever may already sit at the socket's path when the application starts.

#include "runtime/automation/endpoint.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/ui/document_host.hpp"
#include "runtime/ui/persist/persistent_document.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using orvo_automation::Endpoint;
using Clock = std::chrono::steady_clock;

// Lists one resource whose label makes every "resources" reply `label_bytes` long or so; its
// action "go" starts a background operation that runs until the test lets it finish.
class TestApp : public orvo_ui::app::App {
  public:
    std::string_view type_name() const override { return "TestApp"; }
    std::vector<orvo_actions::resource::Resource> resources(
        const orvo_ui::doc::Document& /*document*/) const override {
        ++listed;
        auto go = orvo_actions::resource::ActionSpec::make(
            "go", "Go", orvo_actions::resource::OperationClass::Background,
            orvo_actions::EncodedAction{"test.operation", "{}"});
        return {orvo_actions::resource::Resource{
            "test.root", "root", std::string(label_bytes, 'x'), {std::move(go)}, {}}};
    }
    orvo_actions::operation::StartResult start_operation(
        const orvo_actions::operation::OperationId& id,
        orvo_actions::resource::OperationClass /*contract*/, std::string_view /*kind*/,
        std::string_view /*payload*/) override {
        running = id;
        return orvo_actions::operation::Running{};
    }
    // Cancelling changes nothing, as for an operation that only its worker can end.
    orvo_actions::operation::PollResult poll_operation(
        const orvo_actions::operation::OperationId& id, bool cancel) override {
        polls.push_back(cancel);
        if (!running || *running != id || !finished)
            return orvo_actions::operation::NothingToReport{};
        running.reset();
        return orvo_actions::operation::PollCompleted{id};
    }

    std::size_t label_bytes = 16;
    mutable int listed = 0;
    std::optional<orvo_actions::operation::OperationId> running;
    bool finished = false;
    std::vector<bool> polls;  // the cancel flag of each poll
};

sockaddr_un address_of(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    return addr;
}

// A client socket, non-blocking once connected.
class Client {
  public:
    explicit Client(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_un addr = address_of(path);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ADD_FAILURE() << "cannot connect to " << path;
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // False once the endpoint has closed its end.
    bool send(const std::string& text) {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Reads what has arrived, at most `limit` bytes; false at end of stream.
    bool read_some(std::size_t limit = 1 << 20) {
        char chunk[4096];
        while (limit > 0) {
            const ssize_t n = ::read(fd_, chunk, std::min(sizeof chunk, limit));
            if (n == 0)
                return false;
            if (n < 0)
                return true;
            received.append(chunk, static_cast<std::size_t>(n));
            limit -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // Whole lines received so far.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t nl; (nl = received.find('\n', from)) != std::string::npos; from = nl + 1)
            out.push_back(received.substr(from, nl - from));
        return out;
    }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

    std::string received;

  private:
    int fd_;
};

// Runs the event loop until `done` holds or the time is up.
::testing::AssertionResult serve_until(const std::function<bool()>& done,
                                       std::chrono::milliseconds timeout = 5s) {
    return test_support::eventually(
        [&] {
            if (done()) {
                return true;
            }
            QCoreApplication::processEvents();
            return false;
        },
        timeout, 1ms);
}

class EndpointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        auto opened = orvo_ui::persist::open({dir_.path() / "doc", dir_.path() / "actor", false});
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        host_ = std::make_unique<orvo_ui::DocumentHost>(app_, std::move(opened).value());
    }
    std::unique_ptr<Endpoint> listen(const fs::path& path) {
        auto served = Endpoint::listen(path.string(), app_, *host_);
        if (auto* error = std::get_if<std::string>(&served)) {
            ADD_FAILURE() << "cannot listen at " << path << ": " << *error;
            return nullptr;
        }
        return std::move(std::get<std::unique_ptr<Endpoint>>(served));
    }
    // Sends one request and serves until its reply line has arrived.
    std::optional<json> ask(Client& client, const std::string& line) {
        const std::size_t before = client.lines().size();
        if (!client.send(line + "\n"))
            return std::nullopt;
        if (!serve_until([&] {
                client.read_some();
                return client.lines().size() > before;
            })) {
            return std::nullopt;
        }
        return json::parse(client.lines()[before], nullptr, false);
    }
    fs::path socket_path() const { return dir_.path() / "run" / "remote.sock"; }

    test_support::TempDir dir_{"endpoint"};
    TestApp app_;
    std::unique_ptr<orvo_ui::DocumentHost> host_;
};

TEST_F(EndpointTest, AClientThatNeverReadsIsDroppedWithoutStallingTheLoop) {
    app_.label_bytes = 16 << 10;
    const auto endpoint = listen(socket_path());
    ASSERT_TRUE(endpoint);
    Client stuck(socket_path());
    const int small = 4096;
    ::setsockopt(stuck.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    Client patient(socket_path());
    ASSERT_TRUE(ask(patient, R"({"request":"resources"})"));

    // One request at a time, each answered before the next, so every reply after the socket
    // filled up waits in the endpoint's buffer until the bound is passed.
    bool dropped = false;
    Clock::duration longest{};
    int requests = 0;
    const auto started = Clock::now();
    while (!dropped && Clock::now() - started < 30s) {
        if (!stuck.send("{\"request\":\"resources\"}\n")) {
            dropped = true;
            break;
        }
        ++requests;
        const int before = app_.listed;
        while (app_.listed == before && Clock::now() - started < 30s) {
            const auto call = Clock::now();
            QCoreApplication::processEvents();
            longest = std::max(longest, Clock::now() - call);
        }
    }
    const auto longest_ms = std::chrono::duration<double, std::milli>(longest).count();
    std::printf("stuck client: %d requests answered, longest event-loop pass %.2f ms\n", requests,
                longest_ms);
    EXPECT_TRUE(dropped) << "the client that never reads is still served after " << requests
                         << " replies";
    // Far more replies than the bound holds were never asked for: the client went when the
    // bound was passed, not later.
    const auto reply_bytes = app_.label_bytes + 100;
    EXPECT_LT(static_cast<std::size_t>(requests) * reply_bytes,
              Endpoint::kMaxUnsentBytes + (std::size_t{4} << 20));
    EXPECT_LT(longest_ms, 250.0) << "a pass of the event loop waited on the stuck client";

    // What the dropped client got is whole lines, perhaps with a cut-off last one, then the end.
    stuck.read_some();
    for (const auto& line : stuck.lines()) {
        ASSERT_FALSE(json::parse(line, nullptr, false).is_discarded());
    }
    // The other client is still served.
    const auto answer = ask(patient, R"({"request":"resources"})");
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["ok"], true);
}

TEST_F(EndpointTest, ASlowReaderGetsEveryReplyWholeAndInOrder) {
    app_.label_bytes = 16 << 10;
    const auto endpoint = listen(socket_path());
    ASSERT_TRUE(endpoint);
    Client slow(socket_path());
    const int small = 4096;
    ::setsockopt(slow.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    // Large and small replies alternate, far more than the socket holds, asked in two rounds so
    // that the second round's replies queue behind a half-sent line of the first.
    constexpr int kRounds = 2;
    constexpr int kPerRound = 30;
    std::vector<std::string> expected;
    for (int round = 0; round < kRounds; ++round) {
        std::string requests;
        for (int i = 0; i < kPerRound; ++i) {
            const std::string tag = "probe-" + std::to_string(round) + "-" + std::to_string(i);
            requests += "{\"request\":\"resources\"}\n{\"request\":\"" + tag + "\"}\n";
            expected.push_back("resources");
            expected.push_back(tag);
        }
        ASSERT_TRUE(slow.send(requests));
        // Read a little between passes of the loop, as a slow client does; the first round
        // leaves more unread than the socket holds.
        const std::size_t wanted = round + 1 < kRounds ? 10 : expected.size();
        ASSERT_TRUE(serve_until(
            [&] {
                slow.read_some(3000);
                return slow.lines().size() >= wanted;
            },
            20s))
            << slow.lines().size() << " of " << wanted << " replies";
    }
    const auto lines = slow.lines();
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(slow.received.back(), '\n');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("reply " + std::to_string(i));
        const json reply = json::parse(lines[i], nullptr, false);
        ASSERT_TRUE(reply.is_object()) << lines[i].substr(0, 200);
        if (expected[i] == "resources") {
            EXPECT_EQ(reply["ok"], true);
            EXPECT_EQ(reply["resources"][0]["label"].get<std::string>().size(), app_.label_bytes);
        } else {
            EXPECT_EQ(reply["ok"], false);
            EXPECT_NE(reply["error"].get<std::string>().find(expected[i]), std::string::npos);
        }
    }
}

TEST_F(EndpointTest, ClientsPastTheCapAreToldAndClosedWhileTheOthersAreServed) {
    const auto endpoint = listen(socket_path());
    ASSERT_TRUE(endpoint);
    std::vector<std::unique_ptr<Client>> clients;
    for (std::size_t i = 0; i < Endpoint::kMaxClients; ++i) {
        clients.push_back(std::make_unique<Client>(socket_path()));
        ASSERT_TRUE(ask(*clients.back(), R"({"request":"resources"})")) << "client " << i;
    }

    Client extra(socket_path());
    ASSERT_TRUE(serve_until([&] { return !extra.read_some(); }))
        << "the client past the cap was not closed";
    ASSERT_EQ(extra.lines().size(), 1u) << extra.received;
    const json refusal = json::parse(extra.lines()[0], nullptr, false);
    EXPECT_EQ(refusal["ok"], false);
    EXPECT_EQ(refusal["code"], "busy");
    EXPECT_NE(refusal["error"].get<std::string>().find("too many"), std::string::npos);

    for (auto& client : clients) {
        const auto answer = ask(*client, R"({"request":"resources"})");
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["ok"], true);
    }
    // A place that frees up is taken by the next client.
    clients.front()->close();
    serve_until([] { return false; }, 100ms);  // the endpoint sees it leave
    Client next(socket_path());
    const auto answer = ask(next, R"({"request":"resources"})");
    ASSERT_TRUE(answer) << next.received;
    EXPECT_EQ((*answer)["ok"], true);
}

TEST_F(EndpointTest, AnOperationTheClientStoppedWaitingForIsPolledUntilItEnds) {
    orvo_automation::RequestHandler handler(app_, *host_, 3);
    std::vector<json> replies;
    handler.handle(R"({"request":"invoke","resource":"test.root","action":"go"})",
                   [&](const json& reply) { replies.push_back(reply); });
    ASSERT_TRUE(app_.running);
    for (int i = 0; i < 5; ++i)
        handler.poll();
    // Told once that it took too long; the polls after that ask the application to cancel.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["code"], "timed_out");
    EXPECT_EQ(app_.polls, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(handler.pending_operations(), 1u) << "the application still holds the operation";

    // When it ends at last it is let go, and the client, already answered, hears nothing more.
    app_.finished = true;
    handler.poll();
    EXPECT_FALSE(app_.running);
    EXPECT_EQ(handler.pending_operations(), 0u);
    EXPECT_EQ(replies.size(), 1u);
}

// Whatever sits at the socket path before the endpoint starts.
struct Occupant {
    int listener = -1;
    std::vector<int> waiting;  // connections nobody accepts
    ~Occupant() {
        for (int fd : waiting)
            ::close(fd);
        if (listener >= 0)
            ::close(listener);
    }
};

int bound_socket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = address_of(path);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

TEST_F(EndpointTest, WhatSitsAtTheSocketPathIsProbedWithoutWaiting) {
    const struct {
        const char* name;
        std::function<void(const fs::path&, Occupant&)> occupy;
        std::optional<std::string> refusal;  // nothing: served
    } cases[] = {
        {"nothing", [](const fs::path&, Occupant&) {}, std::nullopt},
        {"the socket of a process that is gone",
         [](const fs::path& path, Occupant&) { ::close(bound_socket(path)); }, std::nullopt},
        {"a live instance",
         [](const fs::path& path, Occupant& o) {
             o.listener = bound_socket(path);
             ::listen(o.listener, 8);
         },
         "another instance already serves"},
        {"a live instance too busy to accept",
         [](const fs::path& path, Occupant& o) {
             o.listener = bound_socket(path);
             ::listen(o.listener, 0);
             const sockaddr_un addr = address_of(path);
             for (int i = 0; i < 16; ++i) {
                 const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                 const int rc =
                     ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
                 if (rc != 0 && errno == EAGAIN) {
                     ::close(fd);
                     return;
                 }
                 o.waiting.push_back(fd);
             }
             ADD_FAILURE() << "the backlog did not fill";
         },
         "another instance already serves"},
        {"a regular file", [](const fs::path& path, Occupant&) { std::ofstream(path) << "mine"; },
         "exists and is not a socket"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_.path() / ("case" + std::to_string(++n));
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        const fs::path path = folder / "remote.sock";
        Occupant occupant;
        c.occupy(path, occupant);

        // Should the probe wait on the busy instance, closing it lets the probe go on, and the
        // time taken shows the fault.
        std::atomic<bool> returned{false};
        std::thread watchdog([&] {
            test_support::eventually([&] { return returned.load(); }, 5s);
            if (!returned && occupant.listener >= 0) {
                ::close(occupant.listener);
                occupant.listener = -1;
            }
        });
        const auto started = Clock::now();
        auto result = Endpoint::listen(path.string(), app_, *host_);
        returned = true;
        watchdog.join();
        EXPECT_LT(Clock::now() - started, 1s);

        if (c.refusal) {
            const auto* error = std::get_if<std::string>(&result);
            ASSERT_NE(error, nullptr) << "served although " << *c.refusal;
            EXPECT_NE(error->find(*c.refusal), std::string::npos) << *error;
            EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << "what was there was removed";
        } else {
            ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Endpoint>>(result))
                << std::get<std::string>(result);
            Client client(path);
            const auto answer = ask(client, R"({"request":"resources"})");
            ASSERT_TRUE(answer);
            EXPECT_EQ((*answer)["ok"], true);
        }
    }
}

}  // namespace
