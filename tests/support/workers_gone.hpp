#pragma once
// Session workers run on after their handle is dropped (sending end-of-file, draining the
// last bytes), so a test process could exit while one is still inside libssh or freeing its
// session, which leak checkers then report. Every test binary that starts sessions includes
// this header: after the last test, it waits for the workers to finish and fails the run if
// one does not.

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <thread>

#include "support/process.hpp"

namespace test_support {

class WorkersGoneAtExit : public ::testing::Environment {
  public:
    void TearDown() override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (running() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(running(), 0) << "session workers still running after the last test";
    }

  private:
    static int running() {
        int count = 0;
        for (const char* name : {"remote-ssh", "remote-vnc", "remote-orvo-dec"}) {
            count += threads_named(name);
        }
        return count;
    }
};

inline ::testing::Environment* const kWorkersGoneAtExit =
    ::testing::AddGlobalTestEnvironment(new WorkersGoneAtExit);

}  // namespace test_support
