#include "runtime/ui/window.hpp"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QPainter>

#include <algorithm>

#include "runtime/ui/canvas.hpp"
#include "runtime/ui/input_qt.hpp"

namespace orvo_ui {

AppWindow::AppWindow(app::App& app) : app_(app) {
    accessibility_ = std::make_unique<a11y::QtBridge>(
        *this, a11y::QtBridge::Hooks{[this] { return app_.accessibility_tree(); },
                                     [this](std::string_view target, const a11y::Action& action) {
                                         return perform_accessibility_action(target, action);
                                     }});
}

// The bridge goes first, while the window is whole: it deletes the objects it handed to Qt,
// which must not answer for a window that is going.
AppWindow::~AppWindow() {
    accessibility_.reset();
}

QAccessibleInterface* AppWindow::accessibleRoot() const {
    return accessibility_ != nullptr ? accessibility_->root_interface() : nullptr;
}

void AppWindow::run_app(const std::function<void()>& callback) {
    if (host_ != nullptr) {
        host_->run(callback);
    } else {
        callback();
    }
}

bool AppWindow::perform_accessibility_action(std::string_view target, const a11y::Action& action) {
    bool handled = false;
    run_app([&] { handled = app_.accessibility_action(target, action); });
    schedule();
    if (handled) {
        update();
    }
    return handled;
}

void AppWindow::schedule() {
    accessibility_->invalidate();
    if (streams_ != nullptr) {
        streams_->pump();
    }
    watch_event_fds();
    // A repaint is asked for with update(): a bare update request paints nothing when no part
    // of the window is marked dirty.
    if (app_.needs_redraw() || app_.wants_animation_frames()) {
        update();
    }
    announce_text_caret();
}

void AppWindow::announce_text_caret() {
    const std::optional<Rect> caret = app_.text_caret();
    if (caret == announced_caret_) {
        return;
    }
    const bool gone = announced_caret_.has_value() && !caret.has_value();
    // Noted first: the input method may answer with events of its own, which come back here.
    announced_caret_ = caret;
    QInputMethod* method = QGuiApplication::inputMethod();
    if (gone) {
        method->reset();
    }
    method->update(Qt::ImEnabled | Qt::ImCursorRectangle);
}

void AppWindow::watch_event_fds() {
    std::vector<int> wanted = app_.event_fds();
    std::erase(wanted, -1);
    for (auto it = notifiers_.begin(); it != notifiers_.end();) {
        if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) {
            it->second->setEnabled(false);
            it->second->deleteLater();
            it = notifiers_.erase(it);
        } else {
            ++it;
        }
    }
    for (int fd : wanted) {
        if (notifiers_.contains(fd)) {
            continue;
        }
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, this, [this] { service_events(); });
        notifiers_.emplace(fd, notifier);
    }
}

void AppWindow::service_events() {
    run_app([&] { app_.service_events(); });
    schedule();
}

void AppWindow::paintEvent(QPaintEvent*) {
    if (streams_ != nullptr) {
        streams_->pump();
    }
    app_.layout(Rect::from_xywh(0, 0, width(), height()), Point{0, 0});
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Canvas canvas(painter);
    Frame frame{canvas, text_, std::chrono::steady_clock::now(), devicePixelRatio()};
    app_.paint(frame);
    app_.clear_redraw();
    accessibility_->frame_painted();
    announce_text_caret();  // the caret is where this frame drew it
    // Frames keep coming only while the application animates; an idle window sleeps. The next
    // frame is marked after this paint has finished, and update() paces it to the display.
    if (app_.wants_animation_frames() || app_.needs_redraw()) {
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    }
}

void AppWindow::resizeEvent(QResizeEvent* event) {
    QRasterWindow::resizeEvent(event);
    app_.layout(Rect::from_xywh(0, 0, width(), height()), Point{0, 0});
    accessibility_->invalidate();
    update();
}

bool AppWindow::event(QEvent* event) {
    if (event->type() == QEvent::InputMethodQuery) {
        const std::optional<Rect> caret = app_.text_caret();
        answer_input_method_query(*static_cast<QInputMethodQueryEvent*>(event), caret.has_value(),
                                  caret.value_or(Rect{}));
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        for (const InputEvent& input :
             input_method_events(*static_cast<QInputMethodEvent*>(event))) {
            run_app([&] { app_.input_event(input); });
        }
        schedule();
        event->accept();
        return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool focused = event->type() == QEvent::FocusIn;
        run_app([&] { app_.window_focus_changed(focused); });
        schedule();
        return QRasterWindow::event(event);
    }
    if (auto input = input_from_qt(*event, devicePixelRatio())) {
        if (auto* key = std::get_if<KeyEvent>(&*input)) {
            key_repeats_.note(*key, static_cast<const QInputEvent*>(event)->timestamp());
        }
        deliver(*input);
        event->accept();
        return true;
    }
    return QRasterWindow::event(event);
}

void AppWindow::deliver(const InputEvent& input) {
    run_app([&] { app_.input_event(input); });
    schedule();
}

QImage render_frame(app::App& app, int width, int height, double device_scale) {
    QImage image(static_cast<int>(width * device_scale), static_cast<int>(height * device_scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(device_scale);
    image.fill(Qt::black);
    app.layout(Rect::from_xywh(0, 0, width, height), Point{0, 0});
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        Canvas canvas(painter);
        text_render::TextRenderer text;
        Frame frame{canvas, text, std::chrono::steady_clock::now(), device_scale};
        app.paint(frame);
    }
    app.clear_redraw();
    return image;
}

}  // namespace orvo_ui
