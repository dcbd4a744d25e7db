// The window's conversation with an input method, driven by Qt's own events against the real
// window class: the query is answered from the focused field's caret, composed text is shown in
// the field without being typed, a commit types it, and leaving the window reaches the
// application.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>

#include <optional>
#include <string>
#include <vector>

#include "runtime/ui/app.hpp"
#include "runtime/ui/canvas.hpp"
#include "runtime/ui/text_render.hpp"
#include "runtime/ui/tokens/colors.hpp"
#include "runtime/ui/widget/clipboard.hpp"
#include "runtime/ui/widget/text_input.hpp"
#include "runtime/ui/window.hpp"
#include "support/qt_app.hpp"

namespace {

using orvo_ui::Rect;
using orvo_ui::widget::text_input::TextInput;

// One text field, as an application shows one.
class FieldApp : public orvo_ui::app::App {
  public:
    std::string_view type_name() const override { return "field"; }
    void paint(orvo_ui::Frame& frame) override { field.draw(frame.canvas, frame.text, colors); }
    void input_event(const orvo_ui::InputEvent& event) override {
        received.push_back(event);
        field.handle_event(event, clipboard);
    }
    std::optional<Rect> text_caret() const override {
        return field.focused() ? std::optional<Rect>(field.caret_rect()) : std::nullopt;
    }

    TextInput field = TextInput::local();
    orvo_ui::tokens::colors::Colors colors;
    orvo_ui::widget::clipboard::MemoryClipboard clipboard;
    std::vector<orvo_ui::InputEvent> received;
};

class WindowInputMethod : public ::testing::Test, private test_support::WithQtApp {
  protected:
    void SetUp() override {
        app_.field.apply_layout_external(Rect::from_xywh(20, 20, 300, 36));
        app_.field.set_text("ab");
        app_.field.set_focused(true);
        app_.field.set_cursor_pos(1);
        window_.emplace(app_);
        window_->resize(400, 100);
        paint();
    }

    void paint() { (void)orvo_ui::render_frame(app_, 400, 100); }

    // What the window answers an input method asking where the caret is.
    std::pair<bool, QRectF> ask() {
        QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle);
        QCoreApplication::sendEvent(&*window_, &query);
        return {query.value(Qt::ImEnabled).toBool(), query.value(Qt::ImCursorRectangle).toRectF()};
    }

    void send_input_method(const QString& preedit, int caret, const QString& commit) {
        QList<QInputMethodEvent::Attribute> attributes;
        attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, caret, 1));
        QInputMethodEvent event(preedit, attributes);
        event.setCommitString(commit);
        QCoreApplication::sendEvent(&*window_, &event);
    }

    static QRectF qt_rect(Rect r) { return QRectF(r.left, r.top, r.width(), r.height()); }

    FieldApp app_;
    std::optional<orvo_ui::AppWindow> window_;
};

TEST_F(WindowInputMethod, TheCandidateWindowIsPlacedAtTheCaretAsItMoves) {
    const auto [enabled, at_start] = ask();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(at_start, qt_rect(app_.field.caret_rect()));
    EXPECT_GT(at_start.left(), 20 + TextInput::kPadding) << "after the first letter";

    send_input_method(QString::fromUtf8("\xE3\x81\xAB\xE3\x81\xBB"), 2, {});
    paint();
    const auto [still_enabled, composing] = ask();
    EXPECT_TRUE(still_enabled);
    EXPECT_EQ(composing, qt_rect(app_.field.caret_rect()));
    EXPECT_GT(composing.left(), at_start.left() + 10) << "at the end of the composed text";

    app_.field.set_focused(false);
    const auto [off, ignored] = ask();
    EXPECT_FALSE(off) << "no field takes text: keys go past the input method";
}

TEST_F(WindowInputMethod, ComposedTextIsShownAndOnlyACommitTypesIt) {
    const QString nihon = QString::fromUtf8("\xE3\x81\xAB\xE3\x81\xBB");
    struct Step {
        const char* name;
        QString preedit;
        int caret;
        QString commit;
        std::string text;
        std::string composing;
    };
    const Step steps[] = {
        {"composing", nihon, 2, {}, "ab", "\xE3\x81\xAB\xE3\x81\xBB"},
        {"composing on", nihon + "n", 3, {}, "ab", "\xE3\x81\xAB\xE3\x81\xBBn"},
        {"committed with the next composition begun", "k", 1,
         QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"),
         "a\xE6\x97\xA5\xE6\x9C\xAC"
         "b",
         "k"},
        {"given up",
         {},
         0,
         {},
         "a\xE6\x97\xA5\xE6\x9C\xAC"
         "b",
         ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        send_input_method(s.preedit, s.caret, s.commit);
        EXPECT_EQ(app_.field.text(), s.text);
        EXPECT_EQ(app_.field.composing(), s.composing);
    }
}

TEST_F(WindowInputMethod, LeavingTheWindowReachesTheApplication) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&*window_, &leave);
    ASSERT_EQ(app_.received.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<orvo_ui::PointerLeft>(app_.received.front()));
}

}  // namespace
