// Operations as the framework delivers them: start, apply and poll on the application, with the
// contract each operation is declared with, the single pending operation, every outcome code,
// and SSH sessions from a scripted server for text delivery and host-key trust.

#include "app/operations.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "actions/payloads.hpp"
#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"
#include "integration/ssh/scripted_server.hpp"
#include "integration/ssh/session_waits.hpp"
#include "known_hosts/host_key_store.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"
#include "support/temp_dir.hpp"
#include "unit/app/orvo_profile.hpp"
#include "unit/session/session_fixture.hpp"

namespace remote {
namespace {

namespace op = orvo_actions::operation;
namespace text = operation_text;
using orvo_actions::resource::OperationClass;
using Op = RemoteOperation;
using namespace std::chrono_literals;

constexpr auto kBackground = OperationClass::Background;
constexpr auto kView = OperationClass::View;

OperationId operation_id(std::uint8_t n) {
    OperationId id{};
    id.fill(n);
    return id;
}

// Results as short texts, so that a table can say what it expects.
std::string describe(const op::StartResult& r) {
    if (std::holds_alternative<op::NotHandled>(r))
        return "not handled";
    if (std::holds_alternative<op::Running>(r))
        return "running";
    if (std::holds_alternative<op::Completed>(r))
        return "completed";
    return "rejected: " + std::get<op::Rejected>(r).message;
}

std::string describe(const op::ApplyResult& r) {
    if (std::holds_alternative<op::NotHandled>(r))
        return "not handled";
    if (std::holds_alternative<op::Handled>(r))
        return "handled";
    return "error: " + std::get<op::ApplyError>(r).message;
}

// The operation id a final answer carries must be the polled one.
std::string describe(const op::PollResult& r, const OperationId& polled) {
    const auto with_id = [&](const OperationId& id, std::string s) {
        return id == polled ? s : s + " (for another operation)";
    };
    if (std::holds_alternative<op::NothingToReport>(r))
        return "nothing";
    if (const auto* c = std::get_if<op::PollCompleted>(&r))
        return with_id(c->operation, "completed");
    if (const auto* f = std::get_if<op::PollFailed>(&r))
        return with_id(f->operation, "failed " + f->code + ": " + f->message);
    const auto& c = std::get<op::PollCancelled>(r);
    return with_id(c.operation, "cancelled: " + c.message);
}

std::string view_name(const AppView& view) {
    if (view.is<AppView::List>())
        return "list";
    if (const auto* form = std::get_if<AppView::Form>(&view.value))
        return form->mode.edit ? "edit form" : "new form";
    return "session";
}

ConnectionProfile ssh_profile(const std::string& host = "box.example", std::uint16_t port = 22) {
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = "Box";
    p.kind = ConnectionKind::Ssh;
    p.host = host;
    p.port = port;
    p.user = "tester";
    p.auth = AuthMethod::Password;
    return p;
}

std::string file_text(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path))
        return "(none)";
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A TCP port that accepts connections and never says a word: sessions to it stay connecting.
class SilentServer {
  public:
    SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) != 0 || ::listen(fd_, 4) != 0)
            ADD_FAILURE() << "cannot listen";
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::uint16_t port() const { return port_; }

    // Closes every connection waiting to be accepted: the client sees the end of the stream.
    void hang_up() {
        int fd;
        while ((fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0)
            ::close(fd);
    }

  private:
    int fd_;
    std::uint16_t port_ = 0;
};

class OperationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        env_.set("REMOTE_LIVE_SESSIONS", std::nullopt);
    }

    static op::StartResult start(RemoteApp& app, const RemoteOperation& o,
                                 OperationClass contract = kBackground,
                                 const OperationId& id = operation_id(1)) {
        return app.start_operation(id, contract, kOperationTypeName, encode_operation(o).json);
    }
    static op::ApplyResult apply(RemoteApp& app, const RemoteOperation& o,
                                 OperationClass contract) {
        return app.apply_operation(contract, kOperationTypeName, encode_operation(o).json);
    }
    static std::string poll(RemoteApp& app, bool cancel = false,
                            const OperationId& id = operation_id(1)) {
        return describe(app.poll_operation(id, cancel), id);
    }
    // Paints (as far as sessions go) until the session no longer connects.
    static SessionStatus settle(RemoteApp& app) {
        test_support::eventually(
            [&] {
                if (!app.session_status() ||
                    !app.session_status()->is<SessionStatus::Connecting>()) {
                    return true;
                }
                app.poll_live_session();
                return false;
            },
            20s);
        app.poll_live_session();
        return app.session_status().value_or(SessionStatus::ended());
    }

    test_support::EnvOverride env_;
};

TEST_F(OperationsTest, EachEntryPointServesOnlyItsContractAndNamesEveryRefusal) {
    const ConnectionProfile box = ssh_profile();
    const Uuid gone = Uuid::random_v4();
    const std::string decoder_text =
        std::get<PayloadError>(decode_operation(kOperationTypeName, R"({"Nope":{}})")).message;
    ASSERT_FALSE(decoder_text.empty());
    const std::string capability =
        "rejected: " + std::string(availability_text(TransportAvailability::CapabilityRequired,
                                                     ConnectionKind::Ssh));
    enum class Entry { Start, Apply };
    const struct {
        const char* name;
        Entry entry;
        OperationClass contract;
        std::optional<RemoteOperation> operation;  // none: the raw kind and payload below
        std::string kind;
        std::string payload;
        std::string expected;
        std::string view_after;  // the view starts as the new-connection form
    } cases[] = {
        {"a view operation started", Entry::Start, kBackground, Op{Op::ShowConnections{}}, "", "",
         std::string("rejected: ") + text::kViewNotBackground, "new form"},
        {"the form started", Entry::Start, kBackground, Op{Op::EditConnection{box.id}}, "", "",
         std::string("rejected: ") + text::kViewNotBackground, "new form"},
        {"a start with the view contract", Entry::Start, kView, Op{Op::ShowConnections{}}, "", "",
         "not handled", "new form"},
        {"a start without a contract", Entry::Start, OperationClass::None, Op{Op::Connect{box.id}},
         "", "", "not handled", "new form"},
        {"a view operation applied as background", Entry::Apply, kBackground,
         Op{Op::ShowConnections{}}, "", "", std::string("error: ") + text::kContractMismatch,
         "new form"},
        {"a connect applied as a view", Entry::Apply, kView, Op{Op::Connect{box.id}}, "", "",
         std::string("error: ") + text::kContractMismatch, "new form"},
        {"an apply without a contract", Entry::Apply, OperationClass::None,
         Op{Op::ShowConnections{}}, "", "", "not handled", "new form"},
        {"a foreign kind started", Entry::Start, kBackground, std::nullopt, "other.operation",
         R"("ShowConnections")", "not handled", "new form"},
        {"a foreign kind applied", Entry::Apply, kView, std::nullopt, "other.operation",
         R"("ShowConnections")", "not handled", "new form"},
        {"a payload that does not decode, started", Entry::Start, kBackground, std::nullopt,
         "remote.operation", R"({"Nope":{}})", "rejected: " + decoder_text, "new form"},
        {"a payload that does not decode, applied", Entry::Apply, kView, std::nullopt,
         "remote.operation", R"({"Nope":{}})", "error: " + decoder_text, "new form"},
        {"show connections", Entry::Apply, kView, Op{Op::ShowConnections{}}, "", "", "handled",
         "list"},
        {"edit a profile", Entry::Apply, kView, Op{Op::EditConnection{box.id}}, "", "", "handled",
         "edit form"},
        {"edit a vanished profile", Entry::Apply, kView, Op{Op::EditConnection{gone}}, "", "",
         std::string("error: ") + text::kProfileGone, "new form"},
        {"connect to a vanished profile", Entry::Start, kBackground, Op{Op::Connect{gone}}, "", "",
         std::string("rejected: ") + text::kProfileGone, "new form"},
        {"connect applied to a vanished profile", Entry::Apply, kBackground, Op{Op::Connect{gone}},
         "", "", std::string("error: ") + text::kProfileGone, "new form"},
        {"connect without the live-session capability", Entry::Start, kBackground,
         Op{Op::Connect{box.id}}, "", "", capability, "new form"},
        {"connect applied skips the availability check", Entry::Apply, kBackground,
         Op{Op::Connect{box.id}}, "", "", "handled", "session"},
        {"disconnect without a session", Entry::Start, kBackground, Op{Op::Disconnect{box.id}}, "",
         "", std::string("rejected: ") + text::kSessionInactive, "new form"},
        {"disconnect applied without a session", Entry::Apply, kBackground,
         Op{Op::Disconnect{box.id}}, "", "", std::string("error: ") + text::kSessionInactive,
         "new form"},
        {"text without a session", Entry::Start, kBackground, Op{Op::SendText{box.id, "ls\n"}}, "",
         "", std::string("rejected: ") + text::kSessionInactive, "new form"},
        {"trust without a review", Entry::Start, kBackground,
         Op{Op::TrustSshHostKey{box.id, {"ssh-ed25519", "SHA256:abc"}}}, "", "",
         std::string("rejected: ") + text::kStaleHostKey, "new form"},
        {"trust for a vanished profile", Entry::Start, kBackground,
         Op{Op::TrustSshHostKey{gone, {"ssh-ed25519", "SHA256:abc"}}}, "", "",
         std::string("rejected: ") + text::kProfileGone, "new form"},
        {"forget without a review", Entry::Start, kBackground, Op{Op::ForgetSshHostKey{box.id}}, "",
         "", std::string("rejected: ") + text::kNotChangedHostKey, "new form"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteApp app({box}, {});
        app.handle(msg::NewConnectionForm{});
        const std::string kind = c.operation ? std::string(kOperationTypeName) : c.kind;
        const std::string payload = c.operation ? encode_operation(*c.operation).json : c.payload;
        const std::string got =
            c.entry == Entry::Start
                ? describe(app.start_operation(operation_id(1), c.contract, kind, payload))
                : describe(app.apply_operation(c.contract, kind, payload));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(view_name(app.model.view), c.view_after);
        EXPECT_FALSE(app.model.pending_operation);
    }
}

// A connect to a device profile stays connecting until the device answers, without any network.
TEST_F(OperationsTest, OneOperationAtATimeWhileApplyGoesOn) {
    const ConnectionProfile studio = testing::orvo_profile(7);
    const ConnectionProfile other = testing::orvo_profile(8);
    RemoteApp app({studio, other}, {});
    ASSERT_EQ(describe(start(app, Op{Op::Connect{studio.id}})), "running");
    ASSERT_TRUE(app.model.pending_operation);
    const std::uint64_t generation = app.slot.generation;

    const std::string busy = std::string("rejected: ") + text::kAnotherRunning;
    EXPECT_EQ(describe(start(app, Op{Op::Connect{other.id}}, kBackground, operation_id(2))), busy);
    EXPECT_EQ(describe(start(app, Op{Op::Disconnect{studio.id}}, kBackground, operation_id(2))),
              busy);
    EXPECT_EQ(describe(start(app, Op{Op::SendText{studio.id, "x"}}, kBackground, operation_id(2))),
              busy);
    // The first keeps its session.
    EXPECT_EQ(app.slot.generation, generation);
    EXPECT_EQ(app.slot.target, studio.id);
    // Apply is not held up, and polls for another operation change nothing.
    EXPECT_EQ(describe(apply(app, Op{Op::ShowConnections{}}, kView)), "handled");
    EXPECT_EQ(poll(app, false, operation_id(2)), "nothing");
    EXPECT_EQ(poll(app, true, operation_id(2)), "nothing");
    EXPECT_EQ(poll(app), "nothing");
    ASSERT_TRUE(app.model.pending_operation);
    EXPECT_EQ(app.slot.generation, generation);

    app.slot.live = testing::device_slot(1, SessionStatus::connected());
    app.clear_redraw();
    EXPECT_EQ(poll(app), "completed");
    EXPECT_FALSE(app.model.pending_operation);
    EXPECT_TRUE(app.needs_redraw());
    EXPECT_EQ(poll(app), "nothing");
    // Free again.
    EXPECT_EQ(describe(start(app, Op{Op::Connect{other.id}}, kBackground, operation_id(3))),
              "running");
}

TEST_F(OperationsTest, APendingConnectAnswersWithEveryOutcome) {
    const ConnectionProfile studio = testing::orvo_profile(7);
    const ConnectionProfile other = testing::orvo_profile(8);
    const auto status_becomes = [](SessionStatus status) {
        return [status](RemoteApp& app) { app.slot.live = testing::device_slot(1, status); };
    };
    const std::string replaced =
        std::string("failed ") + text::kSessionReplacedCode + ": " + text::kConnectReplaced;
    const std::string cancelled = std::string("cancelled: ") + text::kCancelled;
    const struct {
        const char* name;
        std::function<void(RemoteApp&)> meanwhile;
        bool cancel;
        std::string expected;
        bool session_left;  // the session the connect started is still in the slot
    } cases[] = {
        {"still connecting", [](RemoteApp&) {}, false, "nothing", true},
        {"connected", status_becomes(SessionStatus::connected()), false, "completed", true},
        {"ended", status_becomes(SessionStatus::ended()), false,
         std::string("failed ") + text::kConnectionClosedCode + ": " + text::kConnectionClosed,
         true},
        {"the slot emptied", [](RemoteApp& app) { app.slot.live.reset(); }, false,
         std::string("failed ") + text::kConnectionClosedCode + ": " + text::kConnectionClosed,
         false},
        {"unavailable", status_becomes(SessionStatus::unavailable("no relay")), false,
         std::string("failed ") + text::kTransportUnavailableCode + ": no relay", true},
        {"failed", status_becomes(SessionStatus::failed("device refused")), false,
         std::string("failed ") + text::kConnectFailedCode + ": device refused", true},
        {"the user disconnected", [](RemoteApp& app) { app.handle(msg::Disconnect{}); }, false,
         replaced, false},
        {"another connect replaced it", [&](RemoteApp& app) { app.handle(msg::Connect{other.id}); },
         false, replaced, false},
        {"cancelled while connecting", [](RemoteApp&) {}, true, cancelled, false},
        {"cancelled after the user disconnected",
         [](RemoteApp& app) { app.handle(msg::Disconnect{}); }, true, cancelled, false},
        {"cancelled after another connect",
         [&](RemoteApp& app) { app.handle(msg::Connect{other.id}); }, true, cancelled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteApp app({studio, other}, {});
        ASSERT_EQ(describe(start(app, Op{Op::Connect{studio.id}})), "running");
        ASSERT_TRUE(app.model.view.is<AppView::Session>());
        const std::uint64_t started_in = app.slot.generation;
        c.meanwhile(app);
        const auto target_before = app.slot.target;
        const auto generation_before = app.slot.generation;
        EXPECT_EQ(poll(app, c.cancel), c.expected);
        EXPECT_EQ(static_cast<bool>(app.model.pending_operation), c.expected == "nothing");
        EXPECT_EQ(
            app.slot.live && app.slot.target == studio.id && app.slot.generation == started_in,
            c.session_left);
        if (c.cancel && generation_before != started_in) {
            // A session the user already left or replaced is not touched by the cancel.
            EXPECT_EQ(app.slot.generation, generation_before);
            EXPECT_EQ(app.slot.target, target_before);
        }
    }
}

TEST_F(OperationsTest, StartAnswersFromTheStatusOfTheSessionItStarted) {
    const struct {
        const char* name;
        std::optional<SessionStatus> status;
        std::string expected;
    } cases[] = {
        {"no session", std::nullopt, std::string("rejected: ") + text::kDidNotStart},
        {"connecting", SessionStatus::connecting(), "running"},
        {"connected at once", SessionStatus::connected(), "completed"},
        {"ended at once", SessionStatus::ended(), std::string("rejected: ") + text::kDidNotStart},
        {"unavailable", SessionStatus::unavailable("needs a capability"),
         "rejected: needs a capability"},
        {"failed", SessionStatus::failed("load key /k: gone"), "rejected: load key /k: gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(connect_start_result(c.status)), c.expected);
    }
}

TEST_F(OperationsTest, APendingTextDeliveryAnswersWhatTheWorkerSaid) {
    const OperationId id = operation_id(4);
    const struct {
        const char* name;
        std::function<void(sync::OneShotSender<ssh::InputAck>&)> worker;
        std::string expected;
    } cases[] = {
        {"not written yet", [](auto&) {}, "nothing"},
        {"written", [](auto& ack) { ack.send(ssh::InputAck{}); }, "completed"},
        {"the write failed", [](auto& ack) { ack.send(ssh::InputAck{"Socket error: reset"}); },
         std::string("failed ") + text::kInputFailedCode + ": Socket error: reset"},
        {"the worker went away", [](auto& ack) { [[maybe_unused]] auto gone = std::move(ack); },
         std::string("failed ") + text::kInputWorkerLostCode + ": " + text::kInputWorkerLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [sender, receiver] = sync::make_one_shot<ssh::InputAck>();
        c.worker(sender);
        EXPECT_EQ(describe(send_text_poll_result(receiver.poll(), id), id), c.expected);
    }
}

TEST_F(OperationsTest, TextGoesOnlyToAConnectedSshTerminal) {
    SilentServer silent;
    env_.set("REMOTE_LIVE_SESSIONS", "1");
    env_.set("REMOTE_SSH_PASSWORD", "pw");
    env_.set("REMOTE_VNC_PASSWORD", std::nullopt);
    const ConnectionProfile ssh = ssh_profile("127.0.0.1", silent.port());
    ConnectionProfile vnc = ssh_profile("127.0.0.1", silent.port());
    vnc.id = Uuid::random_v4();
    vnc.kind = ConnectionKind::Vnc;
    const std::string inactive = text::kSessionInactive;
    const std::string needs_terminal = text::kNeedsSshTerminal;
    const struct {
        const char* name;
        std::optional<Uuid> connected_to;  // the session started before the text is sent
        Uuid addressed;
        std::string refusal;
    } cases[] = {
        {"no session", std::nullopt, ssh.id, inactive},
        {"a VNC session", vnc.id, vnc.id, needs_terminal},
        {"an SSH session still connecting", ssh.id, ssh.id, needs_terminal},
        {"another connection's session", ssh.id, vnc.id, inactive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteApp app({ssh, vnc}, {});
        if (c.connected_to) {
            app.handle(msg::Connect{*c.connected_to});
            ASSERT_EQ(app.session_status(), SessionStatus::connecting());
        }
        const Op send{Op::SendText{c.addressed, "echo hi\n"}};
        EXPECT_EQ(describe(start(app, send)), "rejected: " + c.refusal);
        EXPECT_EQ(describe(apply(app, send, kBackground)), "error: " + c.refusal);
        EXPECT_FALSE(app.model.pending_operation);
        // The attempt ends before its session is dropped, so that no worker is left starting
        // up while the test process exits.
        test_support::eventually(
            [&] {
                if (!app.session_status() ||
                    !app.session_status()->is<SessionStatus::Connecting>()) {
                    return true;
                }
                silent.hang_up();
                app.poll_live_session();
                return false;
            },
            20s, 5ms);
        EXPECT_NE(app.session_status(), SessionStatus::connecting());
    }
}

TEST_F(OperationsTest, TextIsAcknowledgedOnceTheWorkerHasWrittenIt) {
    test_support::TempDir dir;
    const auto known_hosts = dir.path() / "known-hosts.json";
    std::string received;
    ssh::testing::ScriptedSshServer server([&](::ssh_session, ssh_channel channel) {
        received = ssh::testing::read_until(channel, "\n");
        ssh_channel_write(channel, "hi\r\n", 4);
        ssh::testing::read_until(channel, "never", 3000);
    });
    ASSERT_TRUE(trust_host_key(known_hosts, "127.0.0.1", server.port(), server.identity()).ok());
    env_.set("REMOTE_LIVE_SESSIONS", "1");
    env_.set("REMOTE_SSH_PASSWORD", ssh::testing::kScriptedPassword);
    env_.set("REMOTE_SSH_KNOWN_HOSTS", known_hosts.string());
    const ConnectionProfile box = ssh_profile("127.0.0.1", server.port());
    RemoteApp app({box}, {});

    EXPECT_EQ(describe(start(app, Op{Op::Connect{box.id}})), "running");
    ASSERT_EQ(settle(app), SessionStatus::connected()) << app.session_status()->text();
    EXPECT_EQ(poll(app), "completed");

    const OperationId id = operation_id(2);
    ASSERT_EQ(describe(start(app, Op{Op::SendText{box.id, "echo hi\n"}}, kBackground, id)),
              "running");
    std::string answer = "nothing";
    test_support::eventually(
        [&] {
            app.poll_live_session();
            answer = poll(app, false, id);
            return answer != "nothing";
        },
        10s, 5ms);
    EXPECT_EQ(answer, "completed");
    test_support::eventually(
        [&] {
            if (ssh::testing::screen_text(*ssh_terminal(app.slot.live)).find("hi") !=
                std::string::npos) {
                return true;
            }
            app.poll_live_session();
            return false;
        },
        20s, 5ms);
    EXPECT_EQ(ssh::testing::screen_text(*ssh_terminal(app.slot.live)).rfind("hi", 0), 0u);

    // A delivery whose session the user leaves before it is acknowledged.
    ASSERT_EQ(describe(start(app, Op{Op::SendText{box.id, "echo bye\n"}}, kBackground, id)),
              "running");
    app.handle(msg::Disconnect{});
    EXPECT_EQ(poll(app, false, id),
              std::string("failed ") + text::kSessionReplacedCode + ": " + text::kInputReplaced);
    EXPECT_FALSE(app.model.pending_operation);
    EXPECT_EQ(received, "echo hi\n");
}

// Sessions to a scripted server whose key is unknown, or differs from the one pinned, leave a
// review; trusting and forgetting act on exactly that review and on nothing stale.
TEST_F(OperationsTest, TrustAndForgetActOnlyOnTheLiveReview) {
    using Paths = std::filesystem::path;
    const HostKeyIdentity pinned_elsewhere{"ssh-ed25519", "SHA256:another"};
    const struct {
        const char* name;
        bool pin_another_key_first;  // the review shows a changed key, else an unknown one
        std::function<void(const Paths& store, std::uint16_t port)> meanwhile;
        bool trust;  // else forget
        std::function<HostKeyIdentity(HostKeyIdentity)> offered;
        std::string expected;  // the start of the answer
        std::string view_after;
    } cases[] = {
        {"trust the observed key",
         false,
         {},
         true,
         [](auto observed) { return observed; },
         "completed",
         "session"},
        {"trust a fingerprint one character off",
         false,
         {},
         true,
         [](auto observed) {
             observed.fingerprint.back() = observed.fingerprint.back() == 'A' ? 'B' : 'A';
             return observed;
         },
         std::string("rejected: ") + text::kStaleHostKey,
         "session"},
        {"trust another algorithm",
         false,
         {},
         true,
         [](auto observed) {
             observed.algorithm = "ssh-rsa";
             return observed;
         },
         std::string("rejected: ") + text::kStaleHostKey,
         "session"},
        {"trust when the store opened up to others", false,
         [](const Paths& store, std::uint16_t) {
             std::filesystem::permissions(store.parent_path(), std::filesystem::perms(0755));
         },
         true, [](auto observed) { return observed; },
         std::string("rejected: ") + text::kStoreUnavailable, "session"},
        {"trust when another key was pinned meanwhile", false,
         [&](const Paths& store, std::uint16_t port) {
             ASSERT_TRUE(trust_host_key(store, "127.0.0.1", port, pinned_elsewhere).ok());
         },
         true, [](auto observed) { return observed; },
         std::string("rejected: ") + text::kTrustNotSaved + retrust_refused_text, "session"},
        {"trust a changed key",
         true,
         {},
         true,
         [](auto observed) { return observed; },
         std::string("rejected: ") + text::kStaleHostKey,
         "session"},
        {"forget an unknown key",
         false,
         {},
         false,
         {},
         std::string("rejected: ") + text::kNotChangedHostKey,
         "session"},
        {"forget the changed key", true, {}, false, {}, "completed", "list"},
        {"forget when the store became unreadable",
         true,
         [](const Paths& store, std::uint16_t) { std::ofstream(store) << "{ not json"; },
         false,
         {},
         std::string("rejected: ") + text::kTrustNotForgotten,
         "session"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        const auto store = dir.path() / "known-hosts.json";
        auto scripted =
            std::make_unique<ssh::testing::ScriptedSshServer>([](::ssh_session, ssh_channel) {});
        ssh::testing::ScriptedSshServer& server = *scripted;
        if (c.pin_another_key_first) {
            ASSERT_TRUE(trust_host_key(store, "127.0.0.1", server.port(), pinned_elsewhere).ok());
        }
        env_.set("REMOTE_LIVE_SESSIONS", "1");
        env_.set("REMOTE_SSH_PASSWORD", ssh::testing::kScriptedPassword);
        env_.set("REMOTE_SSH_KNOWN_HOSTS", store.string());
        const ConnectionProfile box = ssh_profile("127.0.0.1", server.port());
        RemoteApp app({box}, {});
        app.handle(msg::Connect{box.id});
        ASSERT_TRUE(settle(app).is<SessionStatus::Failed>());
        ASSERT_TRUE(ssh_session(app.slot.live)->review());
        if (c.meanwhile)
            c.meanwhile(store, server.port());
        const std::string file_meanwhile = file_text(store);
        const std::uint64_t generation = app.slot.generation;

        const Op operation = c.trust ? Op{Op::TrustSshHostKey{box.id, c.offered(server.identity())}}
                                     : Op{Op::ForgetSshHostKey{box.id}};
        const std::string got = describe(start(app, operation));
        EXPECT_EQ(got.rfind(c.expected, 0), 0u) << got;
        EXPECT_EQ(view_name(app.model.view), c.view_after);
        EXPECT_FALSE(app.model.pending_operation);

        const auto pins = load_known_hosts(store);
        if (got == "completed" && c.trust) {
            ASSERT_TRUE(pins.ok());
            const KnownHostEntry* pin = find_pin(pins.value(), "127.0.0.1", server.port());
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(pin->identity, server.identity());
            EXPECT_EQ(app.slot.generation, generation + 1) << "no new session was started";
        } else if (got == "completed") {
            ASSERT_TRUE(pins.ok());
            EXPECT_EQ(find_pin(pins.value(), "127.0.0.1", server.port()), nullptr);
            EXPECT_FALSE(app.slot.live);
        } else {
            // A refusal writes nothing.
            EXPECT_EQ(file_text(store), file_meanwhile);
            EXPECT_EQ(app.slot.generation, generation);
        }
        // A session started by trusting meets a server that has gone; it ends before it is
        // dropped, so that no worker is left starting up while the test process exits.
        const std::uint16_t port = server.port();
        scripted.reset();
        EXPECT_FALSE(settle(app).is<SessionStatus::Connecting>()) << port;
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    }
}

// The profile may move to another host or port on another replica while its failed session
// still shows the review. Trust and forget answer for the target the key was seen at and never
// write for the profile's new one.
TEST_F(OperationsTest, TrustAndForgetActOnlyOnTheTargetTheKeyWasSeenAt) {
    const HostKeyIdentity pinned_elsewhere{"ssh-ed25519", "SHA256:another"};
    const struct {
        const char* name;
        bool trust;  // else forget, of a changed key
        std::function<void(ConnectionProfile&)> elsewhere;
        std::string expected;
    } cases[] = {
        {"trust, host changed", true, [](auto& p) { p.host = "build.example"; },
         std::string("rejected: ") + text::kHostKeyTargetMoved},
        {"trust, port changed", true,
         [](auto& p) { p.port = static_cast<std::uint16_t>(p.port + 1); },
         std::string("rejected: ") + text::kHostKeyTargetMoved},
        {"trust, only renamed", true, [](auto& p) { p.name = "Renamed"; }, "completed"},
        {"forget, host changed", false, [](auto& p) { p.host = "build.example"; },
         std::string("rejected: ") + text::kHostKeyTargetMoved},
        {"forget, port changed", false,
         [](auto& p) { p.port = static_cast<std::uint16_t>(p.port + 1); },
         std::string("rejected: ") + text::kHostKeyTargetMoved},
        {"forget, only renamed", false, [](auto& p) { p.name = "Renamed"; }, "completed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        const auto store = dir.path() / "known-hosts.json";
        auto scripted =
            std::make_unique<ssh::testing::ScriptedSshServer>([](::ssh_session, ssh_channel) {});
        const std::uint16_t port = scripted->port();
        if (!c.trust) {
            ASSERT_TRUE(trust_host_key(store, "127.0.0.1", port, pinned_elsewhere).ok());
        }
        env_.set("REMOTE_LIVE_SESSIONS", "1");
        env_.set("REMOTE_SSH_PASSWORD", ssh::testing::kScriptedPassword);
        env_.set("REMOTE_SSH_KNOWN_HOSTS", store.string());
        const ConnectionProfile seen = ssh_profile("127.0.0.1", port);
        RemoteApp app({seen}, {});
        app.handle(msg::Connect{seen.id});
        ASSERT_TRUE(settle(app).is<SessionStatus::Failed>());
        ASSERT_TRUE(ssh_session(app.slot.live)->review());

        ConnectionProfile moved = seen;
        c.elsewhere(moved);
        const bool target_moved = moved.host != seen.host || moved.port != seen.port;
        // For forget, the new target has a pin of its own, which must not go either.
        if (target_moved && !c.trust) {
            ASSERT_TRUE(trust_host_key(store, moved.host, moved.port, pinned_elsewhere).ok());
        }
        ProfileDocument doc;
        write_profile(doc, moved);
        app.document_changed(doc);
        ASSERT_EQ(app.find_profile(seen.id)->host, moved.host);
        const std::string file_before = file_text(store);
        const std::uint64_t generation = app.slot.generation;

        const Op operation = c.trust ? Op{Op::TrustSshHostKey{seen.id, scripted->identity()}}
                                     : Op{Op::ForgetSshHostKey{seen.id}};
        EXPECT_EQ(describe(start(app, operation)), c.expected);
        const auto pins = load_known_hosts(store);
        ASSERT_TRUE(pins.ok());
        const KnownHostEntry* at_seen = find_pin(pins.value(), "127.0.0.1", port);
        if (target_moved) {
            EXPECT_EQ(file_text(store), file_before);
            EXPECT_EQ(app.slot.generation, generation);
            EXPECT_EQ(view_name(app.model.view), "session");
            const KnownHostEntry* at_moved = find_pin(pins.value(), moved.host, moved.port);
            if (c.trust) {
                EXPECT_EQ(at_moved, nullptr);
            } else {
                ASSERT_NE(at_moved, nullptr);
                EXPECT_EQ(at_moved->identity, pinned_elsewhere);
            }
        } else if (c.trust) {
            ASSERT_NE(at_seen, nullptr);
            EXPECT_EQ(at_seen->identity, scripted->identity());
            EXPECT_EQ(app.slot.generation, generation + 1) << "no new session was started";
        } else {
            EXPECT_EQ(at_seen, nullptr);
            EXPECT_FALSE(app.slot.live);
        }
        if (target_moved && c.trust) {
            EXPECT_EQ(at_seen, nullptr);
        }
        // A session started by trusting meets a server that has gone; it ends before it is
        // dropped, so that no worker is left starting up while the test process exits.
        scripted.reset();
        EXPECT_FALSE(settle(app).is<SessionStatus::Connecting>()) << port;
    }
}

}  // namespace
}  // namespace remote
