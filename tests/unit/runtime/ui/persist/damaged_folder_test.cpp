// Folders as a sync tool or a failing disk leaves them: each opens, loses nothing readable,
// destroys no byte, and says once per file what it skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>

#include "runtime/ui/persist/log_format.hpp"
#include "runtime/ui/persist/persistent_document.hpp"
#include "support/temp_dir.hpp"
#include "unit/runtime/ui/persist/folder_helpers.hpp"

namespace {

using namespace persist_test;

constexpr int kEntries = 4;

void put_u32_at(const fs::path& p, std::size_t at, std::uint32_t v) {
    Bytes b = read_file(p);
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    write_file(p, b);
}

// The content of every regular file; of a huge one (a sparse test file), its size.
std::map<std::string, Bytes> regular_files(const fs::path& folder) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file() || e.is_symlink())
            continue;
        const std::string size = std::to_string(e.file_size());
        out[e.path().filename().string()] =
            e.file_size() > (1u << 20) ? Bytes(size.begin(), size.end()) : read_file(e.path());
    }
    return out;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class DamagedFolder : public ::testing::Test {
  public:
    std::unique_ptr<persist::PersistentDocument> open_as(const std::string& device) {
        auto r = persist::open({folder_, root_ / device / "actor", false});
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return r.ok() ? std::move(r.value()) : nullptr;
    }

    // A log of `kEntries` commits, one entry each ("<prefix>0", ...), and where each record
    // starts.
    struct Log {
        fs::path path;
        std::vector<std::size_t> records;
    };
    Log write_entries(persist::PersistentDocument& d, const std::string& prefix, int port) {
        Log log{d.log_path(), {}};
        for (int i = 0; i < kEntries; ++i) {
            log.records.push_back(fs::file_size(d.log_path()));
            write_entry(d.document(), prefix + std::to_string(i), "Entry", port + i);
            EXPECT_TRUE(d.commit().value());
        }
        return log;
    }

    // Our device ("laptop") and a replica ("desktop") each write their entries into a folder
    // under `root` on a common start, without seeing the other's, so that damage to one log holds
    // back nothing of the other.
    void prepare(const fs::path& root) {
        root_ = root;
        folder_ = root / "document";
        auto laptop = open_as("laptop");
        ASSERT_TRUE(laptop);
        // Both start from the same connections map.
        ensure_map(laptop->document(), kRoot, "connections");
        ASSERT_TRUE(laptop->commit().value());
        auto desktop = open_as("desktop");
        ASSERT_TRUE(desktop);
        ours_ = write_entries(*laptop, "m", 10);
        theirs_ = write_entries(*desktop, "d", 20);
    }

    // A log written by a third device, which is then removed from the folder.
    Bytes record_of_gone_device() {
        fs::path log;
        {
            auto phone = open_as("phone");
            write_entry(phone->document(), "p0", "Phone", 30);
            EXPECT_TRUE(phone->commit().value());
            log = phone->log_path();
        }
        Bytes b = read_file(log);
        fs::remove(log);
        return Bytes(b.begin() + persist::kLogHeaderSize, b.end());
    }

    static std::vector<std::string> entries(const std::string& prefix) {
        std::vector<std::string> out;
        for (int i = 0; i < kEntries; ++i)
            out.push_back(prefix + std::to_string(i));
        return out;
    }

    fs::path log_named(std::uint8_t fill) const {
        doc::ActorId a;
        a.bytes.fill(fill);
        return folder_ / persist::log_name(a);
    }

    test_support::TempDir temp_{"damaged-folder"};
    fs::path root_;
    fs::path folder_;
    Log ours_, theirs_;
};

struct Case {
    const char* name;
    std::function<void(DamagedFolder&)> damage;
    std::vector<std::string> present;     // entries that must be read
    std::vector<std::string> absent;      // entries that must not be
    std::vector<std::string> reports;     // each said exactly once
    bool new_log = false;                 // this device continues in a new log
    std::vector<std::string> quiet = {};  // never said
};

class DamagedFolderTable : public DamagedFolder {
  protected:
    void run(const Case& c) {
        c.damage(*this);
        const auto before = regular_files(folder_);
        const fs::path our_log = ours_.path;

        testing::internal::CaptureStderr();
        auto laptop = open_as("laptop");
        ASSERT_TRUE(laptop) << "start-up failed";
        laptop->refresh();
        laptop->refresh();
        const std::string said = testing::internal::GetCapturedStderr();

        for (const auto& e : c.present)
            EXPECT_TRUE(port_of(laptop->document(), e).has_value()) << e << " lost";
        for (const auto& e : c.absent)
            EXPECT_FALSE(port_of(laptop->document(), e).has_value()) << e << " accepted";
        for (const auto& r : c.reports)
            EXPECT_EQ(count_of(said, r), 1u) << "\"" << r << "\" not said once in:\n" << said;
        for (const auto& q : c.quiet)
            EXPECT_EQ(count_of(said, q), 0u) << "\"" << q << "\" said in:\n" << said;
        EXPECT_EQ(laptop->log_path() != our_log, c.new_log) << said;
        // No byte that was there is destroyed.
        for (const auto& [name, bytes] : before) {
            EXPECT_TRUE(fs::exists(folder_ / name)) << name << " removed";
            if (fs::exists(folder_ / name)) {
                EXPECT_TRUE(regular_files(folder_)[name] == bytes) << name << " changed";
            }
        }

        // What this device writes now survives a restart and is accepted by other replicas.
        write_entry(laptop->document(), "after", "After", 99);
        ASSERT_TRUE(laptop->commit().value());
        laptop.reset();
        testing::internal::CaptureStderr();
        for (const char* device : {"laptop", "phone"}) {
            auto again = open_as(device);
            ASSERT_TRUE(again);
            EXPECT_EQ(port_of(again->document(), "after"), 99) << device;
            for (const auto& e : c.present)
                EXPECT_TRUE(port_of(again->document(), e).has_value()) << device << ": " << e;
        }
        (void)testing::internal::GetCapturedStderr();
    }
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(DamagedFolderTable, OpensLosesNothingReadableAndReportsOnce) {
    const auto m = entries("m");
    const auto d = entries("d");
    const std::vector<Case> cases = {
        {"a bad length in the middle of our log, valid records after it",
         [](DamagedFolder& f) { put_u32_at(f.ours_.path, f.ours_.records[1], 0x00ffffff); },
         m + d,
         {},
         {"a damaged record length", "kept as it is"},
         true},
        {"a record of our log failing its check",
         [](DamagedFolder& f) {
             Bytes b = read_file(f.ours_.path);
             b[f.ours_.records[2] + persist::kRecordHeaderSize + 6] ^= 0x40;
             write_file(f.ours_.path, b);
         },
         std::vector<std::string>{"m0", "m1"} + d,
         {"m2"},  // and m3, which was based on it, waits for it
         {"kept as it is", "are skipped; records after them are read"},
         true},
        {"a foreign header on our log",
         [](DamagedFolder& f) { put_u32_at(f.ours_.path, 0, 0x4b4e554a); },
         {},  // the replica's entries wait for the common start, which only our log held
         m + d,
         {"not a document log of this device", "not a document log, skipped"},
         true},
        {"a named pipe in place of our log",
         [](DamagedFolder& f) {
             fs::remove(f.ours_.path);
             ASSERT_EQ(::mkfifo(f.ours_.path.c_str(), 0600), 0);
         },
         {},
         m,
         {"is not a regular file", "kept as it is"},
         true},
        {"a run of zero-length records in a replica's log",
         [](DamagedFolder& f) {
             Bytes b = read_file(f.theirs_.path);
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(f.theirs_.records[2]), 40, 0);
             write_file(f.theirs_.path, b);
         },
         m + d,
         {},
         {"unreadable bytes at offset"}},
        {"an impossible length in a replica's log",
         [](DamagedFolder& f) { put_u32_at(f.theirs_.path, f.theirs_.records[1], 0xfffffff0); },
         m + d,
         {},
         {"damaged record lengths"}},
        {"a named pipe, a link and a folder named like logs",
         [](DamagedFolder& f) {
             ASSERT_EQ(::mkfifo(f.log_named(0x51).c_str(), 0600), 0);
             fs::create_symlink(f.theirs_.path, f.log_named(0x52));
             fs::create_directory(f.log_named(0x53));
         },
         m + d,
         {},
         {"51515151515151515151515151515151.log: not a regular file",
          "52525252525252525252525252525252.log: not a regular file",
          "53535353535353535353535353535353.log: not a regular file"}},
        {"a 1 GiB sparse log",
         [](DamagedFolder& f) {
             doc::ActorId a;
             a.bytes.fill(0x61);
             write_file(f.log_named(0x61), persist::log_header(a));
             fs::resize_file(f.log_named(0x61), std::uintmax_t{1} << 30);
         },
         m + d,
         {},
         {"larger than 256 MiB, skipped"}},
        {"records by other actors in a replica's log, our own among them",
         [](DamagedFolder& f) {
             const Bytes stranger = f.record_of_gone_device();
             const Bytes ours = read_file(f.ours_.path);
             Bytes b = read_file(f.theirs_.path);
             b.insert(b.end(), stranger.begin(), stranger.end());
             b.insert(b.end(), ours.begin() + static_cast<std::ptrdiff_t>(f.ours_.records[0]),
                      ours.begin() + static_cast<std::ptrdiff_t>(f.ours_.records[1]));
             write_file(f.theirs_.path, b);
         },
         m + d,
         {"p0"},
         {"written by another actor"}},
        {"files of a folder-sync tool",
         [](DamagedFolder& f) {
             fs::create_directory(f.folder_ / ".stfolder");
             fs::create_directory(f.folder_ / ".stversions");
             write_file(f.folder_ / ".stignore", {'x'});
             write_file(f.folder_ / (".syncthing." + f.theirs_.path.filename().string() + ".tmp"),
                        {1, 2, 3});
             write_file(f.folder_ / ("~syncthing~" + f.theirs_.path.filename().string() + ".tmp"),
                        {1, 2, 3});
             write_file(f.folder_ / "notes.txt", {'h', 'i'});
         },
         m + d,
         {},
         {"notes.txt: not a document log"},
         false,
         {"stfolder", "stversions", "stignore", "syncthing"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        prepare(temp_.path() / std::to_string(i));
        run(cases[i]);
    }
}

// A sync tool renames another file over our log, or removes it, while we run: an older copy
// of it is completed and used, a removed log is written again, and anything else is left as
// it is while what we wrote is kept beside it.
TEST_F(DamagedFolder, OurLogReplacedWhileRunningLosesNothing) {
    struct Replacement {
        const char* name;
        std::function<Bytes(const DamagedFolder&)> bytes;
        bool new_log;
        const char* report;
    };
    const std::vector<Replacement> replacements = {
        {"an older copy of our log",
         [](const DamagedFolder& f) {
             const Bytes b = read_file(f.ours_.path);
             return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(f.ours_.records[2]));
         },
         false, "removed or replaced by an older copy"},
        {"nothing: our log removed", nullptr, false, "removed or replaced by an older copy"},
        {"a file that is not our log", [](const DamagedFolder&) { return Bytes(100, 0x42); }, true,
         "was replaced by a file that is not this log"},
    };
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        const auto& r = replacements[i];
        SCOPED_TRACE(r.name);
        prepare(temp_.path() / std::to_string(i));
        auto laptop = open_as("laptop");
        ASSERT_TRUE(laptop);
        const fs::path our_log = laptop->log_path();
        const Bytes replacement = r.bytes ? r.bytes(*this) : Bytes{};
        if (r.bytes) {
            write_file(folder_ / "incoming", replacement);
            fs::rename(folder_ / "incoming", our_log);
        } else {
            fs::remove(our_log);
        }

        testing::internal::CaptureStderr();
        write_entry(laptop->document(), "after", "After", 99);
        ASSERT_TRUE(laptop->commit().value());
        laptop->refresh();
        write_entry(laptop->document(), "later", "Later", 98);
        ASSERT_TRUE(laptop->commit().value());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(said, r.report), 1u) << said;
        EXPECT_EQ(laptop->log_path() != our_log, r.new_log);
        if (r.new_log) {
            EXPECT_EQ(read_file(our_log), replacement) << "the file that took its place changed";
        }
        laptop.reset();

        testing::internal::CaptureStderr();
        for (const char* device : {"laptop", "phone"}) {
            auto again = open_as(device);
            ASSERT_TRUE(again);
            for (const auto& e : entries("m") + entries("d") + std::vector<std::string>{"after"})
                EXPECT_TRUE(port_of(again->document(), e).has_value()) << device << ": " << e;
            EXPECT_EQ(port_of(again->document(), "later"), 98) << device;
        }
        (void)testing::internal::GetCapturedStderr();
    }
}

// A huge replica's log is read a slice per refresh, and a record after a long run of zeros
// is found.
TEST_F(DamagedFolder, HugeLogIsReadInSlicesAndNothingAfterDamageIsLost) {
    prepare(temp_.path());
    const Bytes theirs = read_file(theirs_.path);
    const std::size_t zeros = std::size_t{100} << 20;
    {
        // The replica's last record, moved behind 100 MiB of zeros (a sparse file).
        Bytes head(theirs.begin(),
                   theirs.begin() + static_cast<std::ptrdiff_t>(theirs_.records[3]));
        write_file(theirs_.path, head);
        fs::resize_file(theirs_.path, head.size() + zeros);
        std::ofstream out(theirs_.path, std::ios::binary | std::ios::in | std::ios::ate);
        out.write(reinterpret_cast<const char*>(theirs.data() + theirs_.records[3]),
                  static_cast<std::streamsize>(theirs.size() - theirs_.records[3]));
    }
    testing::internal::CaptureStderr();
    auto laptop = open_as("laptop");
    ASSERT_TRUE(laptop);
    EXPECT_TRUE(laptop->more_to_read()) << "the whole log was read at once";
    EXPECT_TRUE(port_of(laptop->document(), "d2").has_value());
    int refreshes = 0;
    while (laptop->more_to_read() && refreshes < 100) {
        laptop->refresh();
        ++refreshes;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(laptop->more_to_read());
    EXPECT_GE(refreshes, 1);
    EXPECT_EQ(port_of(laptop->document(), "d3"), 23);
    EXPECT_EQ(count_of(said, "unreadable bytes"), 1u) << said;
}

// A write that fails (a full file system) keeps the change, says why, retries on refresh and
// writes it when space returns; what is still unsaved at the end is written on close.
TEST_F(DamagedFolder, FailedWriteIsRetriedAndNothingIsLost) {
    prepare(temp_.path());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The file size limit stands in for a full disk: writes past it fail with EFBIG.
        ::signal(SIGXFSZ, SIG_IGN);
        auto r = persist::open({folder_, root_ / "laptop" / "actor", false});
        if (!r.ok())
            ::_exit(10);
        auto& d = *r.value();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = static_cast<rlim_t>(fs::file_size(d.log_path()) + 16);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        write_entry(d.document(), "big", std::string(4000, 'b'), 77);
        if (d.commit().ok())
            ::_exit(11);
        if (d.save_problem() != std::optional<std::string>(std::strerror(EFBIG)) ||
            d.unsaved() != 1)
            ::_exit(12);
        d.refresh();
        if (!d.save_problem() || d.unsaved() != 1)
            ::_exit(13);
        limit.rlim_cur = unlimited;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        d.refresh();
        if (d.save_problem() || d.unsaved() != 0)
            ::_exit(14);
        // Fails again; space returns only before closing.
        limit.rlim_cur = static_cast<rlim_t>(fs::file_size(d.log_path()) + 16);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        write_entry(d.document(), "late", std::string(4000, 'l'), 78);
        if (d.commit().ok())
            ::_exit(15);
        limit.rlim_cur = unlimited;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        r.value().reset();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10 open, 11 write did not fail, 12 no reason, "
                                         "13 retry lost the change, 14 not saved on recovery, "
                                         "15 second write did not fail";
    for (const char* device : {"laptop", "phone"}) {
        auto again = open_as(device);
        ASSERT_TRUE(again);
        EXPECT_EQ(port_of(again->document(), "big"), 77) << device;
        EXPECT_EQ(port_of(again->document(), "late"), 78) << device;
        for (const auto& e : entries("m"))
            EXPECT_TRUE(port_of(again->document(), e).has_value()) << device << ": " << e;
    }
}

}  // namespace
