#pragma once
// Keeps the application's shared document in the event loop: every callback into the
// application runs with the document as its context, local edits are committed (written and
// fsynced) right after, and changes other replicas append are merged as they arrive. Changes
// that could not be written are retried on every refresh and at exit, and the application is
// told while they are not saved.

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/ui/app.hpp"
#include "runtime/ui/persist/persistent_document.hpp"

namespace orvo_ui {

class DocumentHost {
  public:
    DocumentHost(app::App& app, std::unique_ptr<persist::PersistentDocument> document);
    // Writes what is still unsaved.
    ~DocumentHost();

    // Runs `callback` with the document as the application's context, then commits what it
    // changed and tells the application.
    void run(const std::function<void()>& callback);
    // Merges what other replicas appended; tells the application when something changed.
    void refresh();
    // Called after the application saw a change (the window schedules a paint).
    void set_on_change(std::function<void()> on_change) { on_change_ = std::move(on_change); }
    // Called after every callback run through the host, changed document or not: a callback
    // may have started a session or asked for a redraw, and the window must learn of it.
    void set_after_callback(std::function<void()> after) { after_callback_ = std::move(after); }

    doc::Document& document() { return document_->document(); }

  private:
    void commit_and_notify();
    void report_save_status();

    app::App& app_;
    std::unique_ptr<persist::PersistentDocument> document_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> poll_timer_;
    // Fires soon after a refresh that left part of a large log unread.
    std::unique_ptr<QTimer> continue_timer_;
    std::optional<std::string> reported_problem_;
    std::function<void()> on_change_;
    std::function<void()> after_callback_;
};

}  // namespace orvo_ui
