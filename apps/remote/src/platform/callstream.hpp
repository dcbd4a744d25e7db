#pragma once
// The records and events of the framework's device-stream interface (no Qt).

#include "runtime/callstream/stream_records.hpp"
