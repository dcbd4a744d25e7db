#pragma once
// The framework's replicated document.

#include "runtime/ui/doc/document.hpp"
#include "runtime/ui/doc/text_diff.hpp"
