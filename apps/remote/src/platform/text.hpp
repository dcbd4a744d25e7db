#pragma once
// The framework's UTF-8 helpers (no Qt).

#include "runtime/ui/utf8.hpp"
