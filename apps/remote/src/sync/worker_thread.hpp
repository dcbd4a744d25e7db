#pragma once
// Session worker threads that someone always owns.
//
// A WorkerThread is the handle a session keeps of its worker. Dropping it never waits: the thread
// goes to the process's WorkerOwner, which joins it once its body has returned. The owner counts
// every worker from its start to the end of its body, so the application can give the workers a
// short deadline at exit (and leave at once without running static destructors under a worker
// that is still inside a library), and tests can wait for the workers instead of counting
// threads by name.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>

namespace remote::sync {

class WorkerThread;

// Names the calling thread; names longer than the kernel's 15 bytes are cut, not refused.
void name_this_thread(std::string_view name);

class WorkerOwner {
  public:
    // The owner of every worker of this process. It lives until the process ends (it is never
    // destroyed), so a worker still running at exit never touches a freed owner.
    static WorkerOwner& process();

    WorkerOwner(const WorkerOwner&) = delete;
    WorkerOwner& operator=(const WorkerOwner&) = delete;

    // Workers started and not yet through their body.
    std::size_t running() const;

    // Waits until no worker runs or the deadline passes, then joins every handed-over worker
    // whose body has returned. True when no worker runs any more.
    bool wait_all_until(std::chrono::steady_clock::time_point deadline);

    template <class Rep, class Period>
    bool wait_all_for(std::chrono::duration<Rep, Period> timeout) {
        return wait_all_until(std::chrono::steady_clock::now() + timeout);
    }

  private:
    friend class WorkerThread;
    struct Entry {
        std::thread thread;
        std::shared_ptr<const bool> done;  // read only under the owner's lock
    };

    WorkerOwner() = default;
    ~WorkerOwner() = default;

    void started();
    void never_started();
    // Called by a worker as its very last step; the done flag is set under the lock.
    void finished(bool& done);
    // Takes a thread whose handle was dropped and joins those that have finished.
    void adopt(std::thread thread, std::shared_ptr<const bool> done);
    // Joins the finished entries; called with the lock held, and joining only threads past their
    // body takes no longer than a thread's exit.
    void reap_locked();

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    std::list<Entry> adopted_;
};

class WorkerThread {
  public:
    // Starts `body` on a new thread named `name` (the kernel keeps its first 15 bytes; the name
    // may be changed again by the body). The system's error text when no thread can be started.
    template <class Body>
    static std::variant<WorkerThread, std::string> start(std::string_view name, Body body) {
        WorkerOwner& owner = WorkerOwner::process();
        auto done = std::make_shared<bool>(false);
        owner.started();
        try {
            std::thread thread(
                [&owner, done, name = std::string(name), body = std::move(body)]() mutable {
                    name_this_thread(name);
                    {
                        // What the body holds goes with it, before the owner hears of the end.
                        Body run = std::move(body);
                        run();
                    }
                    owner.finished(*done);
                });
            return WorkerThread(std::move(thread), std::move(done));
        } catch (const std::system_error& error) {
            owner.never_started();
            return error.code().message();
        }
    }

    // A handle without a thread (nothing to hand over).
    WorkerThread() = default;
    WorkerThread(WorkerThread&& other) noexcept = default;
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Hands the thread to the process's owner; never waits for it.
    ~WorkerThread();

  private:
    WorkerThread(std::thread thread, std::shared_ptr<const bool> done)
        : thread_(std::move(thread)), done_(std::move(done)) {}
    void hand_over();

    std::thread thread_;
    std::shared_ptr<const bool> done_;
};

}  // namespace remote::sync
