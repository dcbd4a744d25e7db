#pragma once
// The objects Qt's accessibility bridge asks about the tree: one per node, answering from the
// node it stands for in the bridge's current tree. An object whose node went, or whose bridge
// went, answers as an empty, invalid object and refuses every action, so a tool that still holds
// it gets nothing wrong.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QWindow>

#include <cstdint>
#include <utility>

#include "runtime/ui/a11y/tree_snapshot.hpp"

namespace orvo_ui::a11y {

class QtBridge;

// What every object of the tree answers. A text field's text is its value, with no selection
// and the caret at its end; editing it sends the whole new text as the field's value.
class TreeInterface : public QAccessibleInterface,
                      public QAccessibleActionInterface,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
  public:
    explicit TreeInterface(QtBridge* bridge) : bridge_(bridge) {}
    // The bridge is going: answer as empty from now on.
    void detach() { bridge_ = nullptr; }

    // The node in the current tree; null once it went.
    virtual const FlatNode* node() const = 0;

    QWindow* window() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* iface) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    QString localizedActionName(const QString& name) const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override;
    int characterCount() const override { return static_cast<int>(value().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override;

    void deleteText(int start, int end) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int start, int end, const QString& text) override;

  protected:
    QtBridge* bridge_;

  private:
    QString value() const;
    void set_value(const QString& text);
};

// The object of a node below the window.
class NodeInterface final : public TreeInterface {
  public:
    NodeInterface(QtBridge* bridge, std::uint64_t identity)
        : TreeInterface(bridge), identity_(identity) {}

    std::uint64_t identity() const { return identity_; }
    // Qt's id for this object, which names it on the accessibility bus.
    QAccessible::Id id = 0;

    const FlatNode* node() const override;
    bool isValid() const override { return node() != nullptr; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override;

  private:
    std::uint64_t identity_;
};

// The window's object: the root of the tree, a child of the application's object. It lies
// where the window is, and is active while the window is.
class WindowInterface final : public TreeInterface {
  public:
    WindowInterface(QtBridge* bridge, QWindow* window) : TreeInterface(bridge), window_(window) {}
    ~WindowInterface() override;

    const FlatNode* node() const override;
    bool isValid() const override { return bridge_ != nullptr; }
    QObject* object() const override { return window_; }
    QWindow* window() const override { return window_; }
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override;

  private:
    QWindow* window_;
};

}  // namespace orvo_ui::a11y
