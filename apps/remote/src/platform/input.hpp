#pragma once
// Input events and geometry as the framework delivers them (no Qt).

#include "runtime/ui/geometry.hpp"
#include "runtime/ui/input.hpp"
