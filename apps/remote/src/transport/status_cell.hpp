#pragma once
// The cell through which a session worker reports its SessionStatus to the UI thread: the worker
// replaces the value, the UI copies it out whenever it needs it and never consumes it.

#include "sync/latest_cell.hpp"
#include "transport/session_status.hpp"

namespace remote {

using StatusCell = sync::LatestCell<SessionStatus>;

}  // namespace remote
