#pragma once
// The running application's automation endpoint: a Unix socket only the same user may use,
// served on the UI thread between frames. Clients list resources and invoke actions; document
// actions go through the application's action host, view operations are applied, background
// operations are started and polled to their outcome. Clients also read the accessibility tree
// and perform accessibility actions, exactly as an assistive tool would.

#include <QSocketNotifier>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "runtime/ui/app.hpp"
#include "runtime/ui/document_host.hpp"

namespace orvo_automation {

using Reply = std::function<void(const nlohmann::json&)>;

// Answers requests against one application and its document (no sockets involved).
class RequestHandler {
  public:
    // Polls of a background operation before the client is told it took too long: five minutes
    // at the poll interval.
    static constexpr int kDefaultMaxPolls = 20 * 60 * 5;

    RequestHandler(orvo_ui::app::App& app, orvo_ui::DocumentHost& host,
                   int max_polls = kDefaultMaxPolls)
        : app_(app), host_(host), max_polls_(max_polls) {}
    ~RequestHandler();
    // Handles one request line; `reply` is called once, maybe later (background operations).
    void handle(const std::string& line, Reply reply);
    std::size_t pending_operations() const { return pending_.size(); }
    // Polls the background operations in flight (also driven by a timer).
    void poll();

  private:
    void invoke(const nlohmann::json& request, const Reply& reply);
    void act(const nlohmann::json& request, const Reply& reply);

    orvo_ui::app::App& app_;
    orvo_ui::DocumentHost& host_;
    int max_polls_;
    struct Pending {
        Reply reply;     // empty once the client was told it took too long
        int polls_left;  // at zero every poll asks the application to cancel
    };
    std::map<orvo_actions::operation::OperationId, Pending> pending_;
    std::unique_ptr<QTimer> poll_timer_;
};

// The socket side. Everything runs on the UI thread and nothing in it waits: replies go into a
// per-client buffer of whole lines that the socket drains as the client reads, so a line is
// never cut by a later one. A client that lets replies pile up past the bound does not read and
// is dropped; clients past the cap are told so and closed.
class Endpoint {
  public:
    // Clients served at once.
    static constexpr std::size_t kMaxClients = 32;
    // Replies a client has not taken yet; a client with unread replies that would grow past this
    // is dropped (one reply on its own may be larger).
    static constexpr std::size_t kMaxUnsentBytes = std::size_t{1} << 20;

    // Listens at `path`; an error text when the socket cannot be served safely.
    static std::variant<std::unique_ptr<Endpoint>, std::string> listen(const std::string& path,
                                                                       orvo_ui::app::App& app,
                                                                       orvo_ui::DocumentHost& host);
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

  private:
    Endpoint(std::string path, int fd, orvo_ui::app::App& app, orvo_ui::DocumentHost& host);
    void accept_client();
    void read_client(int fd);
    void close_client(int fd);
    // Queues one reply line and sends what the socket takes now.
    void send(int fd, const nlohmann::json& reply);
    void flush(int fd);

    std::string path_;
    int listen_fd_;
    RequestHandler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Accepting pauses briefly when the process is out of descriptors.
    std::unique_ptr<QTimer> resume_accepting_;
    struct Client {
        std::unique_ptr<QSocketNotifier> reader;
        std::unique_ptr<QSocketNotifier> writer;  // enabled while replies wait
        std::string input;
        std::string output;  // whole reply lines, from the first byte not yet sent
        std::shared_ptr<bool> alive;
    };
    std::map<int, Client> clients_;
};

}  // namespace orvo_automation
