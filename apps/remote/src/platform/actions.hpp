#pragma once
// The framework's action registry, resources and operations.

#include "runtime/actions/operation.hpp"
#include "runtime/actions/registry.hpp"
#include "runtime/actions/resource.hpp"
