#pragma once
// The framework's H.264 decoder.

#include "runtime/callstream/decoder.hpp"
