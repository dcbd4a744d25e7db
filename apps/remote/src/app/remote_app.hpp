#pragma once
// RemoteApp: the one application object. It holds the shell's state (model, session slot,
// chrome) and answers the framework's operations; every user gesture reaches it as a
// ShellMessage.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/payloads.hpp"
#include "app/model.hpp"

namespace remote {

// How long one service or one frame may spend feeding session output to the terminal; a flood
// waits in its bounded queue instead of holding the UI thread.
inline constexpr std::chrono::milliseconds kSessionBudget{4};

namespace paint_kit {
struct DrawContext;
}
struct StatusCard;
struct FormLayout;

class RemoteApp : public orvo_ui::app::App, public orvo_callstream::DeviceStreamClient {
  public:
    RemoteApp(std::vector<ConnectionProfile> profiles, std::vector<DeviceEntry> devices,
              Clock::time_point now = Clock::now());

    // --- framework operations ---
    std::string_view type_name() const override { return "remote::app::RemoteApp"; }
    std::string_view short_name() const override { return "RemoteApp"; }
    bool document_pending() const override { return !model.document_synced; }
    void layout(const orvo_ui::Rect& node, orvo_ui::Point origin) override;
    void paint(orvo_ui::Frame& frame) override;
    void input_event(const orvo_ui::InputEvent& event) override;
    // The focused field's caret, for the input method's candidate window.
    std::optional<orvo_ui::Rect> text_caret() const override;
    void window_focus_changed(bool focused) override;
    orvo_ui::Rect bounds() const override { return chrome.bounds; }
    void set_reduce_motion(bool reduce) override;
    // The screen as assistive tools see it, and their actions (accessibility.hpp).
    orvo_ui::a11y::AccessNode accessibility_tree() override;
    std::vector<orvo_ui::widget::SemanticActionBinding> semantic_action_bindings() override;
    bool accessibility_action(std::string_view target,
                              const orvo_ui::a11y::Action& action) override;
    bool wants_animation_frames() const override;
    bool needs_redraw() const override { return chrome.needs_redraw; }
    void collect_damage(std::vector<orvo_ui::Rect>& damage) const override;
    void clear_redraw() override { chrome.needs_redraw = false; }
    // The live session's workers wake the window through these; each service takes at most
    // kSessionBudget of terminal work, whatever view is shown.
    std::vector<int> event_fds() const override;
    void service_events() override;

    // --- device streams: the framework takes the queued records and delivers stream events ---
    orvo_callstream::DeviceStreamClient* device_streams() override { return this; }
    std::vector<DeviceEffect> take_device_effects() override;
    void deliver_stream_event(DeviceStreamEvent event) override;

    // --- document and actions (document_sync.cpp) ---
    void document_changed(orvo_ui::doc::Document& document) override;
    // While a change cannot be written, the notice says so and why; it goes once saved.
    void document_save_status(const std::optional<std::string>& problem) override;
    orvo_actions::registry::Registry* action_registry_mut() override {
        return &action_host.registry();
    }
    void set_document_context(orvo_ui::doc::Document* document) override {
        document_context = document;
    }
    std::vector<orvo_actions::resource::Resource> resources(
        const orvo_ui::doc::Document& document) const override;
    std::vector<std::string> operation_kinds() const override;
    std::optional<orvo_actions::ActionError> dispatch_document_action(
        orvo_ui::doc::Document& document, const orvo_actions::EncodedAction& action) override;
    std::optional<orvo_ui::bound_dispatch::TypedActionReport> take_action_report() override {
        return action_host.take_report();
    }
    // --- operations (operations.cpp): started and polled, or applied at once ---
    orvo_actions::operation::StartResult start_operation(
        const orvo_actions::operation::OperationId& id,
        orvo_actions::resource::OperationClass contract, std::string_view kind,
        std::string_view payload) override;
    orvo_actions::operation::ApplyResult apply_operation(
        orvo_actions::resource::OperationClass contract, std::string_view kind,
        std::string_view payload) override;
    orvo_actions::operation::PollResult poll_operation(
        const orvo_actions::operation::OperationId& id, bool cancel) override;
    // Dispatches a saved-data change through the action host on the document of the current
    // callback; a failure is logged and the local change stays until the next synchronisation.
    void dispatch_action(const RemoteAction& action);

    // --- shell ---
    void handle(const ShellMessage& message);
    // The one way the view changes (navigation.cpp): the keyboard focus, a click begun in the
    // old view and every key or button the live session holds are let go, and the remote
    // surface must be painted again before pointer input reaches it.
    void show_view(AppView view);
    // Whether keys and the pointer go to the live session: only while its view is shown and no
    // dialog is open.
    bool session_takes_input() const;
    const ConnectionProfile* find_profile(const Uuid& id) const;
    // The profiles the list shows for the current search, in list order.
    std::vector<const ConnectionProfile*> visible_profiles() const;
    // Tells the list that profiles or the search may have changed (every message, document
    // change and event but pointer motion does it); the next frame derives the list anew.
    void profiles_changed() { ++chrome.list_revision; }
    std::optional<SessionStatus> session_status() const;
    // The window title the SSH session's program set; empty when none.
    std::string session_title() const;
    // Where a session's surface lies in the window as laid out now: the content area below the
    // header (the whole window in fullscreen), with the navigation pane as it is heading.
    orvo_ui::Rect session_surface_area() const;
    // Whether the live session belongs to this profile and still connects or runs: its row
    // says so, and connecting to it returns to that session instead of replacing it.
    bool session_running_for(const Uuid& id) const;
    // Starts a session for the profile with this id (nothing when it is gone).
    void start_session(const Uuid& id);
    void end_session();
    // Collects the live session's output and pictures within the budget; part of painting the
    // session view and of every service.
    void poll_live_session();
    // The session slot and the profiles, as the session manager takes them.
    SessionFields session_fields();
    // Whether the navigation pane is open now (explicit choice, or the wide default).
    bool nav_pane_open() const;
    orvo_ui::widget::text_input::TextInput& input(FieldId field);
    std::string& model_text(FieldId field);
    const std::string& model_text(FieldId field) const;
    // Copies the model texts into the widgets, skipping the focused one.
    void mirror_texts_into_inputs();
    // Scrolls the list so that the row at `position` of `count` visible rows is whole in view.
    void reveal_list_row(std::size_t position, std::size_t count);

    Model model;
    SessionSlot slot;
    Chrome chrome;

    // Where cut, copy and paste of the text fields go; the launcher hands in the desktop's.
    std::unique_ptr<orvo_ui::widget::clipboard::Clipboard> clipboard =
        std::make_unique<orvo_ui::widget::clipboard::MemoryClipboard>();

  private:
    // navigation.cpp
    void release_focus();
    void focus(FieldId field);
    void focus_choice(FormChoice choice);
    void close_pane_if_narrow_and_open();
    void show_list();
    // Lets the live session's held keys and buttons go (input stops reaching it).
    void release_session_input();
    // input.cpp
    // The pointer went out of the window: nothing is hovered and no tooltip waits or shows.
    void pointer_left();
    void pointer_button(const orvo_ui::PointerButtonEvent& button);
    void key_event(const orvo_ui::KeyEvent& key);
    // The shell's key bindings that do not depend on a session; true when one took the key.
    bool shell_binding(const orvo_ui::KeyEvent& key);
    // The left button: a press records its target, a release acts only on the same one.
    void press_left(const orvo_ui::PointerButtonEvent& button);
    void release_left(const orvo_ui::PointerButtonEvent& button);
    // The message of the top-most hit region under `position` in the last frame.
    std::optional<ShellMessage> region_under(orvo_ui::Point position) const;
    // True when `position` lies beside the open navigation pane of a narrow window.
    bool beside_narrow_pane(orvo_ui::Point position) const;
    // Hands an event to the focused field; the model keeps the authoritative text.
    void edit_focused_field(const orvo_ui::InputEvent& event);
    // terminal_view_input.cpp: the pointer, the wheel and the view's own keys over a connected
    // terminal; true when the terminal took the event.
    bool terminal_view_event(const orvo_ui::InputEvent& event);
    bool terminal_view_key(const orvo_ui::KeyEvent& key);
    // list_input.cpp
    // Moves the selection `step` rows through the visible list and scrolls it into view.
    void move_selection(int step);
    void scroll_list(const orvo_ui::WheelEvent& wheel);
    void scroll_form(const orvo_ui::WheelEvent& wheel);
    // Moves `scroll` by the wheel's delta within [0, max]; a change asks for a frame.
    void scroll_by_wheel(double& scroll, double max, const orvo_ui::WheelEvent& wheel);
    void clear_search();
    // After the search text changed: a selection the search now hides gives way to the first
    // match (or to none).
    void follow_search();
    // The selection when the list shows it; a row the search hides is never acted on.
    std::optional<Uuid> shown_selection() const;
    // list_view.cpp
    void paint_list(paint_kit::DrawContext& ctx, orvo_ui::Rect pane);
    void paint_list_header(paint_kit::DrawContext& ctx, orvo_ui::Rect pane);
    void paint_list_row(paint_kit::DrawContext& ctx, const ConnectionProfile& profile,
                        orvo_ui::Rect row);
    void paint_list_empty(paint_kit::DrawContext& ctx, orvo_ui::Rect area);
    // The list's order and summary for this frame, rebuilt only when something changed.
    const ListCache& list_snapshot();
    // session_view.cpp
    // The session view of the profile with this id in the content area.
    void paint_session(paint_kit::DrawContext& ctx, orvo_ui::Rect area, const Uuid& id);
    void paint_status_card(paint_kit::DrawContext& ctx, orvo_ui::Rect area,
                           const ConnectionProfile& profile, const StatusCard& card);
    // Returns the header's bottom edge: the surface starts there.
    double paint_session_header(paint_kit::DrawContext& ctx, orvo_ui::Rect area,
                                const ConnectionProfile& profile);
    // The terminal or the picture; a picture's rectangle becomes surface_rect.
    void paint_session_surface(paint_kit::DrawContext& ctx, orvo_ui::Rect area,
                               ConnectionKind kind);
    // list.cpp
    void select(const Uuid& id);
    void toggle_favorite(const Uuid& id);
    void reselect_if_gone();
    // The form's own keys (Tab order and the like), offered every key event in the form view
    // after the shell's bindings and before the focused field; true when it took the key.
    bool form_key(const orvo_ui::KeyEvent& key);
    void tab_to_next_stop();
    // Moves the focused segmented control one segment (-1 left, +1 right), wrapping.
    void step_focused_choice(int step);
    // form.cpp
    void open_new_form();
    void open_edit_form(const Uuid& id);
    void open_form(FormMode mode);
    // Loads the form's texts into their widgets (caret at the end); a focused field keeps its
    // caret when its text is unchanged.
    void reload_form_inputs();
    void set_kind(ConnectionKind kind);
    void pick_device(std::size_t index);
    void save_form();
    // form_view.cpp: draws the form into the content area and registers its controls.
    void paint_form(paint_kit::DrawContext& ctx, orvo_ui::Rect content);
    // The form's layout at its scroll offset; records the scroll range and, after a focus move,
    // scrolls the focused field into view.
    FormLayout scrolled_form_layout(const paint_kit::DrawContext& ctx, orvo_ui::Rect content,
                                    const std::string& message);
    // confirmation.cpp
    void open_confirmation(PendingConfirmation confirmation);
    void request_connect(const Uuid& id);
    void request_delete(const Uuid& id);
    void request_trust_host_key(const Uuid& id);
    void request_forget_host_key(const Uuid& id);
    void confirm();
    void cancel_confirmation();
    void confirm_delete(const Uuid& id);
    void confirm_trust(const ConnectionProfile& profile, const HostKeyIdentity& key);
    void confirm_forget(const ConnectionProfile& profile);
    // confirmation_view.cpp
    void paint_notice(paint_kit::DrawContext& ctx);
    void paint_confirmation(paint_kit::DrawContext& ctx);

    // The action host document actions are dispatched through, and the document of the
    // callback in progress (none between callbacks).
    orvo_ui::ActionHost action_host;
    orvo_ui::doc::Document* document_context = nullptr;
};

// Builds the application for a launch: sample mode when ORVO_REMOTE_SAMPLE is exactly "1".
std::unique_ptr<RemoteApp> build_app(const std::string& scene);
// True when the environment asks for the sample data set.
bool sample_mode_requested();

}  // namespace remote
