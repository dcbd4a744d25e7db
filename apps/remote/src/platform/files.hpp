#pragma once
// The framework's file services: the state folder, private folders, atomic replacement.

#include "runtime/ui/files.hpp"
