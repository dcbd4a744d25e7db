#include "sync/worker_thread.hpp"

#include <pthread.h>

#include <utility>

namespace remote::sync {

WorkerOwner& WorkerOwner::process() {
    // Never destroyed: workers may still report to it while static destructors run.
    static WorkerOwner* const owner = new WorkerOwner();
    return *owner;
}

std::size_t WorkerOwner::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool WorkerOwner::wait_all_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    idle_.wait_until(lock, deadline, [&] { return running_ == 0; });
    reap_locked();
    return running_ == 0;
}

void WorkerOwner::started() {
    std::lock_guard lock(mutex_);
    ++running_;
}

void WorkerOwner::never_started() {
    std::lock_guard lock(mutex_);
    --running_;
    idle_.notify_all();
}

void WorkerOwner::finished(bool& done) {
    std::lock_guard lock(mutex_);
    done = true;
    --running_;
    idle_.notify_all();
}

void WorkerOwner::adopt(std::thread thread, std::shared_ptr<const bool> done) {
    std::lock_guard lock(mutex_);
    adopted_.push_back(Entry{std::move(thread), std::move(done)});
    reap_locked();
}

void WorkerOwner::reap_locked() {
    for (auto it = adopted_.begin(); it != adopted_.end();) {
        if (*it->done) {
            it->thread.join();
            it = adopted_.erase(it);
        } else {
            ++it;
        }
    }
}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
    if (this != &other) {
        hand_over();
        thread_ = std::move(other.thread_);
        done_ = std::move(other.done_);
    }
    return *this;
}

WorkerThread::~WorkerThread() {
    hand_over();
}

void WorkerThread::hand_over() {
    if (thread_.joinable()) {
        WorkerOwner::process().adopt(std::move(thread_), std::move(done_));
    }
}

void name_this_thread(std::string_view name) {
    // The kernel keeps 15 bytes of a thread's name and refuses longer ones outright.
    const std::string kept(name.substr(0, 15));
    pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace remote::sync
