#pragma once
// What the process entry hands the framework's launcher.

#include "app/identity.hpp"
#include "platform.hpp"

namespace remote {

orvo_ui::launch::LaunchDescriptor launch_descriptor();

}  // namespace remote
