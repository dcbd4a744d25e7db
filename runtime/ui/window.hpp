#pragma once
// The application's one window: paints on demand, asks for frames only while the application
// animates, and turns window-system events into InputEvents.

#include <QRasterWindow>
#include <QSocketNotifier>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "runtime/callstream/stream_host.hpp"
#include "runtime/ui/a11y/qt_bridge.hpp"
#include "runtime/ui/app.hpp"
#include "runtime/ui/document_host.hpp"
#include "runtime/ui/input_qt.hpp"
#include "runtime/ui/text_render.hpp"

namespace orvo_ui {

class AppWindow : public QRasterWindow {
  public:
    explicit AppWindow(app::App& app);
    ~AppWindow() override;

    // Callbacks into the application run through the document host when there is one.
    void set_document_host(DocumentHost* host) { host_ = host; }
    // The application's device streams are carried out and delivered at every schedule and
    // before every paint.
    void set_stream_host(orvo_callstream::DeviceStreamHost* streams) { streams_ = streams; }

    // Called after anything may have changed the application: schedules a paint when it
    // needs one, or keeps frames coming while it animates.
    void schedule();

    // The window's accessibility tree as assistive tools see it.
    a11y::QtBridge& accessibility() { return *accessibility_; }
    QAccessibleInterface* accessibleRoot() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // Runs a callback into the application with the document as its context, when there is one.
    void run_app(const std::function<void()>& callback);
    void deliver(const InputEvent& input);
    // Tells the input method when the focused field's caret appeared, moved or went: it
    // re-asks where to put its candidate window, and drops a composition whose field is gone.
    void announce_text_caret();
    bool perform_accessibility_action(std::string_view target, const a11y::Action& action);
    // Watches exactly the descriptors the application names now.
    void watch_event_fds();
    void service_events();

    app::App& app_;
    DocumentHost* host_ = nullptr;
    KeyRepeatTracker key_repeats_;
    orvo_callstream::DeviceStreamHost* streams_ = nullptr;
    text_render::TextRenderer text_;
    // Owned by the window; one that is no longer wanted is disabled and deleted later, since
    // it may be the one whose signal is running.
    std::map<int, QSocketNotifier*> notifiers_;
    std::unique_ptr<a11y::QtBridge> accessibility_;
    std::optional<Rect> announced_caret_;
};

// Lays out and paints one frame of `app` into an image of the given logical size.
QImage render_frame(app::App& app, int width, int height, double device_scale = 1.0);

}  // namespace orvo_ui
