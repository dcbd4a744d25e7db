#pragma once
// Child processes for the real servers that tests and benchmarks start (Xvnc, sshd, xev):
// spawned with their output in a log file, waited on until they serve, stopped by PID; and
// short commands run to completion with their output collected and a time limit. Also
// counting this process's own named threads, to see that workers are gone.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/eventually.hpp"

extern char** environ;

namespace test_support {

// The null-terminated argument vector posix_spawn takes, pointing into `args`.
inline std::vector<char*> argv_of(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Starts args[0] (searched in PATH) with stdout and stderr sent to a new log file and the
// environment `envp` (a null-terminated list of "NAME=value"); returns its PID, or -1 when it
// cannot start. With `stdin_fd`, the program reads that descriptor as its standard input.
inline pid_t spawn_process_in(const std::vector<std::string>& args, const std::string& log_path,
                              int stdin_fd, char* const* envp) {
    std::vector<char*> argv = argv_of(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (stdin_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// As above, in this process's environment.
inline pid_t spawn_process(const std::vector<std::string>& args, const std::string& log_path,
                           int stdin_fd = -1) {
    return spawn_process_in(args, log_path, stdin_fd, environ);
}

// Changes to a child's environment: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// This process's environment with `changes` applied, as "NAME=value" entries.
inline std::vector<std::string> child_environment(const EnvChanges& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (changes.find(entry.substr(0, entry.find('='))) == changes.end()) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            env.push_back(name + "=" + *value);
        }
    }
    return env;
}

// An environment block for posix_spawn: the entries and the null-terminated list pointing
// into them, kept together so the pointers stay valid.
class ChildEnvironment {
  public:
    explicit ChildEnvironment(const EnvChanges& changes) : entries_(child_environment(changes)) {
        for (auto& e : entries_) {
            pointers_.push_back(e.data());
        }
        pointers_.push_back(nullptr);
    }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    char* const* envp() const { return pointers_.data(); }

  private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// Starts args[0] like spawn_process, with this process's environment changed by `changes`.
inline pid_t spawn_process_with(const std::vector<std::string>& args, const std::string& log_path,
                                const EnvChanges& changes) {
    const ChildEnvironment env(changes);
    return spawn_process_in(args, log_path, -1, env.envp());
}

// What a finished command printed, and how it ended: its exit code, or -1 when it could not
// start, was killed by a signal or ran past its time (then `timed_out`).
struct CommandResult {
    int exit_code = -1;
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs args[0] (searched in PATH) with this process's environment changed by `changes`, collects
// its standard output and error, and kills it when it runs longer than `timeout`.
inline CommandResult run_command(const std::vector<std::string>& args, const EnvChanges& changes,
                                 std::chrono::milliseconds timeout) {
    CommandResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        return result;
    }
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return result;
    }
    const ChildEnvironment env(changes);
    std::vector<char*> argv = argv_of(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.envp());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        result.err = "cannot start " + args.front();
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    // Still writing after its time or after poll failed: it is not waited for any longer.
    if (open_pipes > 0) {
        ::kill(pid, SIGKILL);
    }
    for (const auto& f : fds) {
        if (f.fd >= 0) {
            ::close(f.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!result.timed_out && WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

// The first line a child writes to the read end `fd` of a pipe (without its newline), waiting
// at most `timeout` for each byte; "" when nothing comes. Servers that report where they
// listen (Xvfb -displayfd, dbus-daemon --print-address) write it there once they serve.
inline std::string read_reported_line(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    pollfd wait{fd, POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, static_cast<int>(timeout.count())) == 1 && ::read(fd, &c, 1) == 1 &&
           c != '\n') {
        line.push_back(c);
    }
    return line;
}

// Polls `ready` until it holds (true) or the time is up or the process exits (false; an exited
// process is reaped and `pid` becomes -1).
template <typename Ready>
bool wait_until_ready(pid_t& pid, Ready ready, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
    const bool settled = eventually(
        [&] {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            return static_cast<bool>(ready());
        },
        timeout, poll);
    return settled && pid != -1;
}

// SIGTERM, then SIGKILL when the process has not gone after two seconds.
inline void stop_process(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    if (eventually([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; },
                   std::chrono::seconds(2), std::chrono::milliseconds(20))) {
        return;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The number of this process's threads with the given kernel name.
inline int threads_named(const std::string& name) {
    int count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    return count;
}

}  // namespace test_support
