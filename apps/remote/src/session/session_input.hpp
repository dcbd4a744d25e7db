#pragma once
// Carrying the user's keys and pointer to the live session. Sending never waits; during routing a
// full or closed queue loses the event silently.

#include <optional>
#include <string>

#include "platform/input.hpp"
#include "rfb/vnc_input.hpp"
#include "session/session_manager.hpp"

namespace remote {

// Offers one order to the VNC worker; the refusal text when its queue is full or closed.
std::optional<std::string> send_vnc_input(VncSession& vnc, const rfb::VncInput& order);

// The bytes a key press sends to an SSH session's program; empty for none.
std::string session_key_bytes(const LiveSession::Ssh& ssh, const orvo_ui::KeyEvent& key);

// A key in the session view, after the shell's own bindings: a connected SSH session gets the
// bytes of a press, a connected VNC session the keysym's down and up. True when a connected
// session took the key (releases included, which send nothing).
bool route_session_key(std::optional<LiveSession>& session, const orvo_ui::KeyEvent& key);

// Queues one input record for a connected device session; nothing otherwise.
void queue_device_input(SessionFields fields, const DeviceInput& input);

// A key while a device session is connected and its view is shown: the device gets the key's
// code from its table, press and release; keys outside the table are dropped. True when the
// device took the key (dropped ones included). Escape in fullscreen and keys without a physical
// code stay with the shell.
bool route_device_key(SessionFields fields, const orvo_ui::KeyEvent& key);

// Pointer motion to a connected VNC or device session, when it lies over the drawn surface.
void route_pointer_moved(SessionFields fields, orvo_ui::Point position);

// A button over the drawn surface of a connected session. VNC: updates button_mask and sends the
// pointer state. Device: the button's records (other buttons send nothing). Off the surface
// nothing changes, except that a button held down since a press on the surface is let go there
// (the drag belongs to the remote side). True when a device session consumed the event.
bool route_pointer_button(SessionFields fields, orvo_ui::Point position,
                          orvo_ui::PointerButton button, bool pressed);

// Lets go of every key and button the connected session was told is down, so that the remote
// side is not left holding one when input stops reaching it (the view changes, a dialog opens).
void release_held_input(SessionFields fields);

}  // namespace remote
