#pragma once
// The device's terminal: shows each consent question as it comes up, reads the answers and the
// "revoke" command, and tells the person what happened. Runs on a thread of its own and
// waits on its input in slices so that it notices `stop`.

#include <atomic>
#include <cstdio>

#include "consent.hpp"

namespace remote::device_agent {

// Reads lines from `input` (a descriptor) until `stop` is set or the input ends; the end of the
// input closes the desk's terminal, so that open and later questions are refused.
void run_terminal(ConsentDesk& desk, int input, std::FILE* output, const std::atomic<bool>& stop);

}  // namespace remote::device_agent
