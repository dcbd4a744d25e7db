// The event-loop side of saving: a change that cannot be written is retried on every refresh
// and written at exit, and the application is told while it is not saved, and when it is.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstring>

#include "runtime/ui/document_host.hpp"
#include "runtime/ui/persist/persistent_document.hpp"
#include "support/temp_dir.hpp"
#include "unit/runtime/ui/persist/folder_helpers.hpp"

namespace {

using namespace persist_test;

class SaveStatusApp : public app::App {
  public:
    std::string_view type_name() const override { return "SaveStatusApp"; }
    void document_save_status(const std::optional<std::string>& problem) override {
        told.push_back(problem);
    }
    std::vector<std::optional<std::string>> told;
};

// Writes past the limit fail with EFBIG, as on a full disk.
void limit_file_size(rlim_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs in a child process, which may lower its file size limit; the exit code names the first
// check that failed.
int save_through_failures(const fs::path& folder, const fs::path& actor) {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    QCoreApplication qt(argc, argv);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ::getrlimit(RLIMIT_FSIZE, &original);
    auto opened = persist::open({folder, actor, false});
    if (!opened.ok())
        return 10;
    const fs::path log = opened.value()->log_path();
    SaveStatusApp app;
    {
        DocumentHost host(app, std::move(opened).value());
        const std::optional<std::string> too_large = std::strerror(EFBIG);

        limit_file_size(fs::file_size(log) + 16);
        host.run([&] { write_entry(host.document(), "first", std::string(3000, 'f'), 1); });
        if (app.told != std::vector<std::optional<std::string>>{too_large})
            return 11;
        host.refresh();  // still failing: nothing new to tell
        if (app.told.size() != 1)
            return 12;
        limit_file_size(original.rlim_cur);
        host.refresh();  // written on the refresh timer
        if (app.told.size() != 2 || app.told.back().has_value())
            return 13;

        limit_file_size(fs::file_size(log) + 16);
        host.run([&] { write_entry(host.document(), "second", std::string(3000, 's'), 2); });
        if (app.told.size() != 3 || app.told.back() != too_large)
            return 14;
        limit_file_size(original.rlim_cur);
    }  // written at exit
    return 0;
}

TEST(DocumentHostSaving, FailedWritesAreToldRetriedAndFlushedAtExit) {
    test_support::TempDir temp{"document-host"};
    const fs::path folder = temp.path() / "document";
    const fs::path actor = temp.path() / "laptop" / "actor";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        ::_exit(save_through_failures(folder, actor));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0)
        << "10 open, 11 failure not told, 12 told twice, 13 not saved on refresh, "
           "14 second failure not told";
    for (const char* device : {"laptop", "phone"}) {
        auto again = persist::open({folder, temp.path() / device / "actor", false});
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(port_of(again.value()->document(), "first"), 1) << device;
        EXPECT_EQ(port_of(again.value()->document(), "second"), 2)
            << device << ": not saved at exit";
    }
}

}  // namespace
