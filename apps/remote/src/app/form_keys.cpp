// The connection form's own keys. The form takes no key of its own yet: Enter and Escape are
// the shell's bindings, and everything else goes to the focused field.

#include "app/remote_app.hpp"

namespace remote {

bool RemoteApp::form_key(const orvo_ui::KeyEvent&) {
    return false;
}

}  // namespace remote
