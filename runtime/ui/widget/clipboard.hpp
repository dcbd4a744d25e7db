#pragma once
// Where cut, copy and paste go: the system clipboard, or memory in tests. Besides the clipboard
// proper there is the primary selection (X11's: whatever was last selected, pasted with the
// middle button); where the desktop has none it reads empty and keeps nothing.

#include <string>

namespace orvo_ui::widget::clipboard {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // The clipboard's plain text (UTF-8), empty when it holds none.
    virtual std::string text() const = 0;
    virtual void set_text(const std::string& text) = 0;
    virtual std::string primary_text() const = 0;
    virtual void set_primary_text(const std::string& text) = 0;
};

class MemoryClipboard final : public Clipboard {
  public:
    std::string text() const override { return text_; }
    void set_text(const std::string& text) override { text_ = text; }
    std::string primary_text() const override { return primary_; }
    void set_primary_text(const std::string& text) override { primary_ = text; }

  private:
    std::string text_;
    std::string primary_;
};

// The desktop clipboard through QGuiApplication::clipboard(); needs a QGuiApplication.
class QtClipboard final : public Clipboard {
  public:
    std::string text() const override;
    void set_text(const std::string& text) override;
    std::string primary_text() const override;
    void set_primary_text(const std::string& text) override;
};

}  // namespace orvo_ui::widget::clipboard
