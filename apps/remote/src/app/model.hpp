#pragma once
// The shell's state in three parts: the model (what the user works on), the session slot (the
// one live session and its surface) and the chrome (widgets and geometry of the last frame).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/confirmation.hpp"
#include "app/form_state.hpp"
#include "app/pending_operation.hpp"
#include "app/shell_types.hpp"
#include "app/terminal_paint.hpp"
#include "platform.hpp"
#include "profile/profile.hpp"
#include "scenes/sample_data.hpp"
#include "session/live_session.hpp"
#include "session/session_manager.hpp"

namespace remote {

using Clock = std::chrono::steady_clock;

struct Model {
    AppView view{AppView::List{}};
    // Mirror of the shared document, in document order.
    std::vector<ConnectionProfile> profiles;
    // Devices the form's picker offers.
    std::vector<DeviceEntry> devices;
    FormState form;
    FormTouch touch;
    std::optional<Uuid> selected;
    std::string search_text;
    std::optional<FieldId> focused_field;
    // The segmented control holding the keyboard; never set together with `focused_field`.
    std::optional<FormChoice> focused_choice;
    std::optional<PendingConfirmation> confirmation;
    std::optional<std::string> notice;
    std::optional<PendingOperation> pending_operation;
    // False until the first document callback; until then the profiles are the launch's own.
    bool document_synced = false;
};

// The live session and what belongs to it.
struct SessionSlot {
    std::optional<LiveSession> live;
    std::optional<Uuid> target;
    std::uint64_t generation = 0;
    std::uint64_t next_serial = 1;
    std::optional<orvo_ui::Image> remote_frame;
    // Device-stream records waiting for the framework.
    std::deque<DeviceEffect> device_effects;
    // Where the remote surface was last drawn.
    std::optional<orvo_ui::Rect> surface_rect;
    // Where the last frame drew an SSH session's terminal; none when it drew none.
    std::optional<orvo_ui::Rect> terminal_rect;
    std::uint8_t button_mask = 0;
    bool fullscreen = false;
    bool scale_to_fit = true;
};

// A clickable area of the last frame and what a click there means.
struct HitRegion {
    orvo_ui::Rect rect;
    ShellMessage message;
};

// Where the left button went down. A press in a text field keeps the drag and the release for
// that field; otherwise the release acts only when it lands on the same target as the press.
struct PointerPress {
    orvo_ui::Point at;
    std::optional<ShellMessage> target;  // the top-most hit region under the press
    std::optional<FieldId> field;
};

// An opaque part of the last frame that lies over clickable areas drawn before it (the notice
// banner): a click inside it reaches none of the first `covers` regions.
struct Shield {
    orvo_ui::Rect rect;
    std::size_t covers = 0;
};

// A tooltip bound to the hit region at `hit_index` of the same frame.
struct TooltipRegion {
    std::size_t hit_index = 0;
    std::string id;
    std::string text;
};

// The connection list's geometry, derived from the text renderer and kept until its text
// scale changes (logical pixels).
struct ListMetrics {
    double header_height = 124.0;  // top of the list pane to 16 below the search field
    double name_block = 38.0;
    double detail_line = 17.75;
    double button_height = 32.0;
    double status_width = 100.0;
    double edit_width = 76.0;
    double text_block = 72.0;
    double row_regular = 72.0;
    double row_compact = 116.0;
    double row_gap = 8.0;
    bool valid = false;
    double text_scale = 1.0;  // the scale they were computed for
};

// What the list derives from all profiles (its order and the summary), kept from one frame to
// the next while nothing but the pointer moved, so that a frame costs the same however many
// profiles are scrolled out of sight. Valid while `revision` and the key fields match.
struct ListCache {
    bool valid = false;
    std::uint64_t revision = 0;
    const void* profiles_data = nullptr;
    std::size_t profiles_size = 0;
    std::string search_text;
    bool live_sessions = false;
    // Indices into the profiles, in list order.
    std::vector<std::size_t> order;
    std::string summary;
};

struct Chrome {
    // One text input per field, in FieldId order.
    std::array<orvo_ui::widget::text_input::TextInput, kFieldCount> inputs;
    orvo_ui::widget::nav_split::FlapState nav;
    orvo_ui::widget::tooltip::TooltipHost tooltip{std::chrono::milliseconds(500)};
    // In paint order: later regions lie on top.
    std::vector<HitRegion> hit_regions;
    std::vector<TooltipRegion> tooltip_regions;
    std::vector<Shield> shields;
    orvo_ui::Point pointer;
    // The left button's press until its release; none when it went down elsewhere (on the
    // remote surface, or before the view changed).
    std::optional<PointerPress> press;
    orvo_ui::Rect bounds;
    Clock::time_point last_frame_at;
    // The list's scroll offset and its largest allowed value.
    double list_scroll = 0.0;
    double list_scroll_max = 0.0;
    // The form's scroll offset and its largest allowed value; the next frame scrolls the
    // focused field into view while `reveal_focus` is set (focus moved).
    double form_scroll = 0.0;
    double form_scroll_max = 0.0;
    bool reveal_focus = false;
    // How far the notice banner reaches up from the bottom edge in the last frame (0 without
    // one): scrolled content can move clear of it.
    double bottom_room = 0.0;
    ListMetrics list_metrics;
    ListCache list_cache;
    // Raised by every event that may change the profiles or the search; the list cache is
    // rebuilt when it moved.
    std::uint64_t list_revision = 0;
    // Whether the last frame laid the list out in compact rows (a narrow list area).
    bool compact_rows = false;
    // The next list frame scrolls the selected row into view (set where the row geometry of
    // that frame is not known yet, as after a save from the form).
    bool reveal_selection = false;
    bool needs_redraw = true;
    // The terminal rows drawn by recent frames, kept until they change.
    TerminalRowCache terminal_rows;
};

}  // namespace remote
