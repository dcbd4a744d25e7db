#pragma once
// Waiting for something another thread or process does: the condition is checked at once and
// then again every `poll` until it holds or `timeout` has passed. The result reads as an
// assertion, so that ASSERT_TRUE(eventually(...)) says how long it waited when it gives up; it
// also tests as a bool. A condition may do work of its own before it answers (drain a queue,
// turn an event loop), which then happens at every poll.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace test_support {

template <class Done>
::testing::AssertionResult eventually(
    Done done, std::chrono::milliseconds timeout,
    std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) {
            return ::testing::AssertionSuccess();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return ::testing::AssertionFailure()
                   << "the condition still did not hold after " << timeout.count()
                   << " ms (checked every " << poll.count() << " ms)";
        }
        std::this_thread::sleep_for(poll);
    }
}

}  // namespace test_support
