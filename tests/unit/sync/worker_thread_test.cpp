#include "sync/worker_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "support/process.hpp"
#include "sync/bounded_queue.hpp"

namespace remote::sync {
namespace {

using namespace std::chrono_literals;

// A worker that blocks on its order queue until the UI side drops it, as session workers do.
struct BlockedWorker {
    Sender<int> orders;
    WorkerThread thread;
};

BlockedWorker start_blocked(const char* name, std::shared_ptr<int> held) {
    auto [sender, receiver] = make_bounded_queue<int>(1);
    auto started = WorkerThread::start(name, [receiver = std::move(receiver), held]() mutable {
        while (receiver.take().status == TakeStatus::Item) {
        }
    });
    EXPECT_TRUE(std::holds_alternative<WorkerThread>(started)) << std::get<std::string>(started);
    return BlockedWorker{std::move(sender), std::move(std::get<WorkerThread>(started))};
}

TEST(WorkerOwner, DroppedHandlesNeverWaitAndTheOwnerJoinsEachWorkerOnceItEnds) {
    auto& owner = WorkerOwner::process();
    ASSERT_TRUE(owner.wait_all_for(5s));
    auto held = std::make_shared<int>(7);
    std::optional<BlockedWorker> worker = start_blocked("test-worker", held);
    EXPECT_EQ(owner.running(), 1U);

    // Dropping only the thread handle returns at once although the worker is still blocked.
    { WorkerThread dropped = std::move(worker->thread); }
    EXPECT_EQ(owner.running(), 1U);
    EXPECT_FALSE(owner.wait_all_for(20ms)) << "the deadline passes while a worker is blocked";

    // Closing its queue lets it end; the owner then joins it, and what the body held is gone.
    worker.reset();
    EXPECT_TRUE(owner.wait_all_for(5s));
    EXPECT_EQ(owner.running(), 0U);
    EXPECT_EQ(test_support::threads_named("test-worker"), 0) << "the ended worker was joined";
    EXPECT_EQ(held.use_count(), 1) << "the body's captures went with the body";
}

TEST(WorkerOwner, HandlesMoveAndReplaceWithoutLosingAWorker) {
    auto& owner = WorkerOwner::process();
    ASSERT_TRUE(owner.wait_all_for(5s));
    BlockedWorker first = start_blocked("test-first", nullptr);
    BlockedWorker second = start_blocked("test-second", nullptr);
    EXPECT_EQ(owner.running(), 2U);
    // Assigning over a handle hands its old thread to the owner; nothing is joined or lost.
    first.thread = std::move(second.thread);
    first.orders.reset();
    second.orders.reset();
    EXPECT_TRUE(owner.wait_all_for(5s));
    EXPECT_EQ(test_support::threads_named("test-first"), 0);
    // The second worker's thread is still owned by a live handle; it is joined when dropped.
    first.thread = WorkerThread();
    EXPECT_TRUE(owner.wait_all_for(5s));
    EXPECT_EQ(test_support::threads_named("test-second"), 0);
}

}  // namespace
}  // namespace remote::sync
