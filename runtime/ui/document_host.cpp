#include "runtime/ui/document_host.hpp"

#include <cstdio>

namespace orvo_ui {

DocumentHost::DocumentHost(app::App& app, std::unique_ptr<persist::PersistentDocument> document)
    : app_(app), document_(std::move(document)) {
    if (document_->watch_fd() >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(document_->watch_fd(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { refresh(); });
    }
    poll_timer_ = std::make_unique<QTimer>();
    poll_timer_->setInterval(static_cast<int>(document_->poll_interval().count()));
    QObject::connect(poll_timer_.get(), &QTimer::timeout, [this] { refresh(); });
    poll_timer_->start();
    continue_timer_ = std::make_unique<QTimer>();
    continue_timer_->setSingleShot(true);
    continue_timer_->setInterval(0);
    QObject::connect(continue_timer_.get(), &QTimer::timeout, [this] { refresh(); });
    // The first synchronisation: the application mirrors (or seeds) the document.
    run([this] { app_.document_changed(document_->document()); });
}

DocumentHost::~DocumentHost() {
    if (!document_->document().has_uncommitted() && document_->unsaved() == 0)
        return;
    const auto written = document_->commit();
    if (!written.ok()) {
        std::fprintf(stderr, "warning: changes could not be saved before exit: %s\n",
                     written.error().message.c_str());
    }
}

void DocumentHost::run(const std::function<void()>& callback) {
    app_.set_document_context(&document_->document());
    callback();
    app_.set_document_context(nullptr);
    commit_and_notify();
    if (after_callback_) {
        after_callback_();
    }
}

void DocumentHost::commit_and_notify() {
    if (!document_->document().has_uncommitted()) {
        return;
    }
    const auto written = document_->commit();
    if (!written.ok()) {
        // The change stays in memory and the next commit tries again.
        std::fprintf(stderr, "warning: could not save the document: %s\n",
                     written.error().message.c_str());
        // Every edit that cannot be saved says so again, even if another notice took its place.
        reported_problem_.reset();
    }
    report_save_status();
    app_.set_document_context(&document_->document());
    app_.document_changed(document_->document());
    app_.set_document_context(nullptr);
    // Seeding an empty document writes; commit that too.
    if (document_->document().has_uncommitted()) {
        (void)document_->commit();
    }
    if (on_change_)
        on_change_();
}

void DocumentHost::report_save_status() {
    const auto& problem = document_->save_problem();
    if (problem == reported_problem_)
        return;
    reported_problem_ = problem;
    app_.document_save_status(problem);
    if (on_change_)
        on_change_();
}

void DocumentHost::refresh() {
    const bool changed = document_->refresh();
    report_save_status();
    if (document_->more_to_read())
        continue_timer_->start();
    if (!changed) {
        return;
    }
    app_.set_document_context(&document_->document());
    app_.document_changed(document_->document());
    app_.set_document_context(nullptr);
    commit_and_notify();
    if (on_change_)
        on_change_();
}

}  // namespace orvo_ui
