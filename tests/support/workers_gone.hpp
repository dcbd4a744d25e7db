#pragma once
// Session workers run on after their handle is dropped (sending end-of-file, draining the
// last bytes), so a test process could exit while one is still inside libssh or freeing its
// session, which leak checkers then report. Every test binary that starts sessions includes
// this header: after the last test, it waits for the process's worker owner to see every worker
// finish (joining them) and fails the run if one does not.

#include <gtest/gtest.h>

#include <chrono>

#include "sync/worker_thread.hpp"

namespace test_support {

class WorkersGoneAtExit : public ::testing::Environment {
  public:
    void TearDown() override {
        auto& owner = remote::sync::WorkerOwner::process();
        EXPECT_TRUE(owner.wait_all_for(std::chrono::seconds(15)))
            << owner.running() << " session workers still running after the last test";
    }
};

inline ::testing::Environment* const kWorkersGoneAtExit =
    ::testing::AddGlobalTestEnvironment(new WorkersGoneAtExit);

}  // namespace test_support
