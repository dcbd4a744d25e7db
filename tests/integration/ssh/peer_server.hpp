#pragma once
// A real SSH server of either make for the interoperability tests: OpenSSH's sshd or Dropbear,
// on 127.0.0.1 at a free port, with a host key of the asked type made by the server's own key
// tool, stopped by its PID. Password and public-key logins as root both work without touching
// the machine's accounts: the server runs in a mount namespace of its own where the test's
// passwd and shadow files (root's home in the test folder, a known password) stand over
// /etc/passwd and /etc/shadow. Starting fails the test loudly when the server cannot run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/loopback.hpp"
#include "support/process.hpp"
#include "support/read_file.hpp"
#include "support/sshd_server.hpp"

namespace remote::ssh::testing {

using test_support::fingerprint_of;
using test_support::free_port;
using test_support::port_listens;
using test_support::read_file;
using test_support::run_quiet;
using test_support::spawn_process;
using test_support::stop_process;
using test_support::wait_until_ready;

enum class PeerKind { OpenSsh, Dropbear };
enum class HostKeyType { Ed25519, Ecdsa256, Rsa };

// Output of a shell command, or nullopt when it exits with another status than 0.
inline std::optional<std::string> command_output(const std::string& command) {
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) {
        return std::nullopt;
    }
    std::string out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    return ::pclose(p) == 0 ? std::optional(out) : std::nullopt;
}

class PeerServer {
  public:
    static constexpr const char* kUser = "root";
    static constexpr const char* kPassword = "peer-pass 7";

    PeerServer(PeerKind kind, HostKeyType host_key_type) {
        if (::geteuid() != 0) {
            ADD_FAILURE() << "the SSH server tests must run as root (the servers need it)";
            return;
        }
        char tmpl[] = "/tmp/remote-ssh-peer-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            ADD_FAILURE() << "cannot create a temporary folder";
            return;
        }
        dir_ = tmpl;
        if (!make_accounts() || !make_keys(kind, host_key_type)) {
            return;
        }
        port_ = free_port();
        std::string server;
        if (kind == PeerKind::OpenSsh) {
            std::filesystem::create_directories("/run/sshd");
            std::ofstream(dir_ + "/sshd_config")
                << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << host_key()
                << "\nPidFile " << dir_ << "/server.pid\nStrictModes no\nUsePAM no\n"
                << "PermitRootLogin yes\nPasswordAuthentication yes\n"
                << "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\nLogLevel DEBUG1\n";
            server = "/usr/sbin/sshd -f " + dir_ + "/sshd_config -D -e";
        } else {
            server = "/usr/sbin/dropbear -F -E -p 127.0.0.1:" + std::to_string(port_) + " -r " +
                     host_key() + " -P " + dir_ + "/server.pid";
        }
        pid_ = spawn_process({"unshare", "--mount", "sh", "-c",
                              "mount --bind " + dir_ + "/passwd /etc/passwd && mount --bind " +
                                  dir_ + "/shadow /etc/shadow && exec " + server},
                             log());
        if (pid_ <= 0) {
            ADD_FAILURE() << "cannot start unshare (is util-linux installed?)";
            return;
        }
        ready_ = wait_until_ready(
            pid_, [&] { return port_listens(port_); }, std::chrono::seconds(20));
        if (!ready_) {
            ADD_FAILURE() << server << " did not listen on port " << port_ << ":\n"
                          << read_file(log());
        }
    }

    ~PeerServer() {
        stop_process(pid_);
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    bool ready() const { return ready_; }
    std::uint16_t port() const { return port_; }
    const std::string& dir() const { return dir_; }
    std::string host_key() const { return dir_ + "/host_key"; }
    std::string ed25519_key() const { return dir_ + "/client_ed25519"; }
    std::string rsa_key() const { return dir_ + "/client_rsa"; }
    std::string stranger_key() const { return dir_ + "/stranger"; }
    std::string log() const { return dir_ + "/server.log"; }

  private:
    // root's passwd entry with its home in the test folder, and a shadow file with nothing but
    // root's password.
    bool make_accounts() {
        const std::string home = dir_ + "/home";
        std::filesystem::create_directories(home + "/.ssh");
        ::chmod(home.c_str(), 0700);
        ::chmod((home + "/.ssh").c_str(), 0700);
        std::istringstream system_passwd(read_file("/etc/passwd"));
        std::ofstream passwd(dir_ + "/passwd");
        passwd << kUser << ":x:0:0:root:" << home << ":/bin/sh\n";
        for (std::string line; std::getline(system_passwd, line);) {
            if (!line.starts_with(std::string(kUser) + ":")) {
                passwd << line << "\n";
            }
        }
        const auto hash = command_output("openssl passwd -6 '" + std::string(kPassword) + "'");
        if (!hash || hash->size() < 10) {
            ADD_FAILURE() << "openssl passwd failed (is openssl installed?)";
            return false;
        }
        std::ofstream(dir_ + "/shadow")
            << kUser << ":" << hash->substr(0, hash->find('\n')) << ":19000:0:99999:7:::\n";
        ::chmod((dir_ + "/shadow").c_str(), 0600);
        return true;
    }

    bool make_keys(PeerKind kind, HostKeyType type) {
        if (!run_quiet("ssh-keygen -q -t ed25519 -N '' -C test -f " + ed25519_key()) ||
            !run_quiet("ssh-keygen -q -t rsa -b 2048 -N '' -C test -f " + rsa_key()) ||
            !run_quiet("ssh-keygen -q -t ed25519 -N '' -C test -f " + stranger_key())) {
            ADD_FAILURE() << "ssh-keygen failed (is openssh-client installed?)";
            return false;
        }
        const std::string authorized = dir_ + "/home/.ssh/authorized_keys";
        std::ofstream(authorized) << read_file(ed25519_key() + ".pub")
                                  << read_file(rsa_key() + ".pub");
        ::chmod(authorized.c_str(), 0600);
        if (kind == PeerKind::OpenSsh) {
            const char* args = type == HostKeyType::Ed25519    ? "-t ed25519"
                               : type == HostKeyType::Ecdsa256 ? "-t ecdsa -b 256"
                                                               : "-t rsa -b 2048";
            if (!run_quiet(std::string("ssh-keygen -q -N '' -C host ") + args + " -f " +
                           host_key())) {
                ADD_FAILURE() << "ssh-keygen failed for the host key";
                return false;
            }
            return true;
        }
        const char* args = type == HostKeyType::Ed25519    ? "-t ed25519"
                           : type == HostKeyType::Ecdsa256 ? "-t ecdsa -s 256"
                                                           : "-t rsa -s 2048";
        if (!run_quiet(std::string("dropbearkey ") + args + " -f " + host_key())) {
            ADD_FAILURE() << "dropbearkey failed (is dropbear-bin installed?)";
            return false;
        }
        // dropbearkey -y prints the public key among other lines; the key line is the one
        // ssh-keygen reads.
        const auto shown = command_output("dropbearkey -y -f " + host_key());
        std::istringstream lines(shown.value_or(""));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("ssh-") || line.starts_with("ecdsa-")) {
                std::ofstream(host_key() + ".pub") << line << "\n";
                return true;
            }
        }
        ADD_FAILURE() << "dropbearkey -y showed no public key:\n" << shown.value_or("");
        return false;
    }

    std::string dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace remote::ssh::testing
