#include "runtime/ui/persist/persistent_document.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "runtime/ui/doc/change.hpp"
#include "runtime/ui/files.hpp"
#include "runtime/ui/persist/actor_file.hpp"
#include "runtime/ui/persist/log_format.hpp"

namespace orvo_ui::persist {
namespace {

// Bytes of other logs read while opening, and per refresh after that. An honest folder is read
// whole at open; a huge log is read a slice per refresh so the application stays responsive.
constexpr std::size_t kOpenReadBudget = std::size_t{64} << 20;
constexpr std::size_t kRefreshReadBudget = std::size_t{8} << 20;

std::string errno_text(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Reads [offset, size) of an open file.
bool read_range(int fd, std::size_t offset, std::size_t size, std::vector<std::uint8_t>& out) {
    out.resize(size - offset);
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out.resize(done);
            return n == 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all_at(int fd, std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void fsync_dir(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || v[0] != '/')
        return std::nullopt;
    return std::filesystem::path(v);
}

// Files a folder-sync tool keeps in a shared folder: its marker, its settings, its old
// versions and the temporary files it renames into place.
bool sync_tool_file(std::string_view name) {
    return name == ".stfolder" || name == ".stignore" || name == ".stversions" ||
           (name.starts_with(".syncthing.") && name.ends_with(".tmp")) ||
           (name.starts_with("~syncthing~") && name.ends_with(".tmp"));
}

// Files in the folder are opened without following links and without blocking (a named pipe
// would otherwise wait for a writer), and only regular files are used.
enum class OpenFailure { None, Missing, NotRegular, Other };

int open_regular(const std::filesystem::path& path, int flags, OpenFailure& failure,
                 struct stat& st) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        failure = errno == ENOENT                                       ? OpenFailure::Missing
                  : errno == ELOOP || errno == EISDIR || errno == ENXIO ? OpenFailure::NotRegular
                                                                        : OpenFailure::Other;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failure = OpenFailure::NotRegular;
        ::close(fd);
        return -1;
    }
    failure = OpenFailure::None;
    return fd;
}

std::string size_text(std::size_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

// Our own log, locked for writing, with its whole records read.
struct OwnLog {
    doc::ActorId actor;
    int fd = -1;
    std::size_t size = 0;
    std::vector<std::vector<std::uint8_t>> changes;
};

// Busy: another running instance holds the log. Unusable: it cannot be opened or read.
// Damaged: it holds bytes we cannot read, a foreign header or records by another actor; it is
// left as it is and read like any other replica's log.
enum class Claim { Claimed, Busy, Unusable, Damaged };

// What stands in the way of appending to a log whose bytes are `bytes`, or nothing.
std::optional<std::string> damage_of(std::span<const std::uint8_t> bytes, const doc::ActorId& actor,
                                     ScanResult& scan) {
    if (parse_log_header(bytes) != actor)
        return "it is not a document log of this device";
    scan = scan_records(bytes.subspan(kLogHeaderSize), kLogHeaderSize);
    if (!scan.damage.empty()) {
        return "unreadable bytes at offset " + std::to_string(scan.damage.front().offset);
    }
    if (scan.recovered > 0)
        return "a damaged record length";
    for (const auto& r : scan.records) {
        if (doc::change_author(r.change) != actor) {
            return "a record at offset " + std::to_string(r.offset) +
                   " was written by another actor";
        }
    }
    return std::nullopt;
}

// Takes the log of `actor` if no running instance holds it and it is whole. A torn record at
// its end, with nothing readable after it, was never acknowledged as committed and is cut
// off, so that the next append starts on a record boundary. Nothing else is ever cut.
Claim claim_log(const std::filesystem::path& folder, const doc::ActorId& actor, OwnLog& out,
                std::string& why) {
    const auto path = folder / log_name(actor);
    struct stat st {};
    OpenFailure failure = OpenFailure::None;
    int fd = open_regular(path, O_RDWR | O_CREAT, failure, st);
    if (fd < 0) {
        why = failure == OpenFailure::NotRegular ? path.string() + " is not a regular file"
                                                 : errno_text("open " + path.string());
        return Claim::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Claim::Busy;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size > kMaxLogBytes) {
        why = path.string() + " is larger than " + size_text(kMaxLogBytes);
        ::close(fd);
        return Claim::Damaged;
    }
    std::vector<std::uint8_t> bytes;
    if (!read_range(fd, 0, size, bytes)) {
        why = errno_text("read " + path.string());
        ::close(fd);
        return Claim::Unusable;
    }
    const auto header = log_header(actor);
    if (bytes.size() < header.size()) {
        // Empty, or a header cut short by a crash: nothing was ever committed here.
        if (!std::equal(bytes.begin(), bytes.end(), header.begin())) {
            why = path.string() + ": it is not a document log of this device";
            ::close(fd);
            return Claim::Damaged;
        }
        if (::ftruncate(fd, 0) != 0 || !write_all_at(fd, header, 0) || ::fsync(fd) != 0) {
            why = errno_text("write " + path.string());
            ::close(fd);
            return Claim::Unusable;
        }
        fsync_dir(folder);
        out = OwnLog{actor, fd, header.size(), {}};
        return Claim::Claimed;
    }
    ScanResult scan;
    if (auto damage = damage_of(bytes, actor, scan)) {
        why = path.string() + ": " + *damage;
        ::close(fd);
        return Claim::Damaged;
    }
    if (scan.torn && ::ftruncate(fd, static_cast<off_t>(scan.end)) != 0) {
        why = errno_text("truncate " + path.string());
        ::close(fd);
        return Claim::Unusable;
    }
    out = OwnLog{actor, fd, scan.end, {}};
    out.changes.reserve(scan.records.size());
    for (const auto& r : scan.records)
        out.changes.emplace_back(r.change.begin(), r.change.end());
    return Claim::Claimed;
}

// Takes a log under a fresh actor, after damage or while another instance holds ours.
Result<OwnLog> claim_new_log(const std::filesystem::path& folder) {
    std::string why;
    for (int attempt = 0; attempt < 4; ++attempt) {
        OwnLog own;
        if (claim_log(folder, doc::ActorId::random(), own, why) == Claim::Claimed)
            return own;
    }
    return Error{why};
}

void remember_actor(const std::optional<std::filesystem::path>& actor_file,
                    const doc::ActorId& actor,
                    const std::function<void(const std::string&)>& report) {
    if (!actor_file)
        return;
    if (auto stored = files::atomic_replace(*actor_file, actor.to_hex() + "\n", 0600);
        !stored.ok()) {
        report(*stored.error);
    }
}

std::function<void(const std::string&)> reporter(const OpenOptions& options) {
    if (options.report)
        return options.report;
    return [](const std::string& text) { std::fprintf(stderr, "document: %s\n", text.c_str()); };
}

}  // namespace

std::optional<std::filesystem::path> default_folder(const std::filesystem::path& app_folder) {
    if (app_folder.empty() || app_folder.is_absolute())
        return std::nullopt;
    if (auto data = absolute_env("XDG_DATA_HOME"))
        return *data / app_folder / "document";
    if (auto home = absolute_env("HOME")) {
        return *home / ".local" / "share" / app_folder / "document";
    }
    return std::nullopt;
}

Result<std::unique_ptr<PersistentDocument>> open(const OpenOptions& options) {
    auto folder = options.folder ? options.folder : default_folder(options.app_folder);
    if (!folder && options.app_folder.empty())
        return Error{"no document folder: the application names none"};
    if (!folder)
        return Error{"no document folder: neither XDG_DATA_HOME nor HOME is set"};
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec)
        return Error{"create " + folder->string() + ": " + ec.message()};

    auto actor_file =
        options.actor_file ? options.actor_file : default_actor_file(options.app_folder);
    const doc::ActorId device =
        actor_file ? load_or_create_actor(*actor_file) : doc::ActorId::random();
    const auto report = reporter(options);
    OwnLog own;
    std::string why;
    const Claim claim = claim_log(*folder, device, own, why);
    if (claim != Claim::Claimed) {
        // Held by another running instance, or not a log we can append to: this run writes
        // under a fresh actor. A damaged log stays as it is and is read like a replica's.
        auto fresh = claim_new_log(*folder);
        if (!fresh.ok())
            return fresh.error();
        own = std::move(fresh).value();
        if (claim != Claim::Busy) {
            report(why + "; it is kept as it is, and this device continues in a new log, " +
                   log_name(own.actor));
            remember_actor(actor_file, own.actor, report);
        }
    }

    std::unique_ptr<PersistentDocument> pd(
        new PersistentDocument(*folder, own.actor, own.fd, own.size, actor_file, report));
    std::vector<std::vector<std::uint8_t>> changes = std::move(own.changes);
    pd->read_other_logs(changes, kOpenReadBudget);
    bool changed = false;
    pd->merge(changes, changed);
    if (options.watch)
        pd->start_watching();
    return pd;
}

PersistentDocument::PersistentDocument(std::filesystem::path folder, doc::ActorId actor, int log_fd,
                                       std::size_t log_size,
                                       std::optional<std::filesystem::path> actor_file,
                                       std::function<void(const std::string&)> report)
    : doc_(actor),
      folder_(std::move(folder)),
      log_path_(folder_ / log_name(actor)),
      log_name_(log_name(actor)),
      log_fd_(log_fd),
      log_size_(log_size),
      actor_file_(std::move(actor_file)),
      report_(std::move(report)) {}

PersistentDocument::~PersistentDocument() {
    // Changes that could not be written before get one last try.
    if (log_fd_ >= 0 && (doc_.has_uncommitted() || !unsaved_.empty())) {
        if (auto written = commit(); !written.ok())
            report_("not saved: " + written.error().message);
    }
    if (watch_fd_ >= 0)
        ::close(watch_fd_);
    if (log_fd_ >= 0)
        ::close(log_fd_);  // releases the lock
}

std::chrono::milliseconds PersistentDocument::poll_interval() const {
    return std::chrono::milliseconds(watch_fd_ >= 0 ? 2000 : 500);
}

void PersistentDocument::start_watching() {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    const std::uint32_t mask = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE;
    if (::inotify_add_watch(fd, folder_.c_str(), mask) < 0) {
        ::close(fd);
        return;
    }
    watch_fd_ = fd;
}

Result<bool> PersistentDocument::commit() {
    if (auto change = doc_.commit())
        unsaved_.push_back(std::move(change->bytes));
    if (unsaved_.empty())
        return false;
    if (!keep_own_log()) {
        save_problem_ = "the document folder cannot be written";
        return Error{*save_problem_};
    }
    while (!unsaved_.empty()) {
        const auto record = log_record(unsaved_.front());
        if (!write_all_at(log_fd_, record, log_size_) || ::fsync(log_fd_) != 0) {
            save_problem_ = std::strerror(errno);
            const std::string why = "append to " + log_path_.string() + ": " + *save_problem_;
            // Leave the log ending on a record boundary; the change stays queued.
            (void)::ftruncate(log_fd_, static_cast<off_t>(log_size_));
            return Error{why};
        }
        log_size_ += record.size();
        unsaved_.pop_front();
    }
    save_problem_.reset();
    return true;
}

bool PersistentDocument::keep_own_log() {
    struct stat ours {
    }, at_path{};
    const bool same = ::fstat(log_fd_, &ours) == 0 && ::lstat(log_path_.c_str(), &at_path) == 0 &&
                      ours.st_dev == at_path.st_dev && ours.st_ino == at_path.st_ino &&
                      static_cast<std::size_t>(ours.st_size) == log_size_;
    if (same)
        return true;
    // Someone replaced, removed or changed our log: a sync tool bringing an older copy back,
    // or a file that is not ours at all. What we wrote is still in the file we hold open.
    std::vector<std::uint8_t> written;
    if (!read_range(log_fd_, 0, log_size_, written) || written.size() != log_size_) {
        return move_to_new_log(errno_text("read " + log_path_.string()));
    }
    struct stat st {};
    OpenFailure failure = OpenFailure::None;
    int fd = open_regular(log_path_, O_RDWR | O_CREAT, failure, st);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && fd != log_fd_) {
        // A file that holds a start of what we wrote (or nothing) is completed and used.
        std::vector<std::uint8_t> there;
        const auto size = static_cast<std::size_t>(st.st_size);
        if (size <= written.size() && read_range(fd, 0, size, there) && there.size() == size &&
            std::equal(there.begin(), there.end(), written.begin()) &&
            write_all_at(fd, std::span(written).subspan(size), size) && ::fsync(fd) == 0) {
            fsync_dir(folder_);
            ::close(log_fd_);
            log_fd_ = fd;
            if (size < written.size()) {
                report_once(log_name_ + ":restored",
                            log_path_.string() + " was removed or replaced by an older copy; " +
                                "what was missing from it is written again");
            }
            return true;
        }
    }
    if (fd >= 0)
        ::close(fd);
    return move_to_new_log(log_path_.string() + " was replaced by a file that is not this log");
}

bool PersistentDocument::move_to_new_log(const std::string& why) {
    // What we wrote is kept next to the file that took its place, in a log of its own that
    // every replica reads, and this run continues under a fresh actor.
    auto fresh = claim_new_log(folder_);
    if (!fresh.ok()) {
        report_once("new log", why + "; no new log: " + fresh.error().message);
        return false;
    }
    OwnLog own = std::move(fresh).value();
    const std::string kept_text = keep_copy_of_own_log();

    // The document is rebuilt under the new actor from every change it holds.
    doc::Document rebuilt(own.actor);
    (void)rebuilt.apply_changes(doc_.changes_since({}));
    doc_ = std::move(rebuilt);
    unsaved_.clear();
    // Changes that were waiting for others went with the old document: read every log again
    // (what is already applied is recognised and skipped).
    logs_.clear();
    ::close(log_fd_);
    log_fd_ = own.fd;
    log_size_ = own.size;
    log_name_ = log_name(own.actor);
    log_path_ = folder_ / log_name_;
    remember_actor(actor_file_, own.actor, report_);
    report_once("moved:" + log_name_, why + "; what this device wrote is " + kept_text +
                                          ", and it continues in a new log, " + log_name_);
    return true;
}

std::string PersistentDocument::keep_copy_of_own_log() {
    std::vector<std::uint8_t> written;
    (void)read_range(log_fd_, 0, log_size_, written);
    for (const auto& change : unsaved_) {
        const auto record = log_record(change);
        written.insert(written.end(), record.begin(), record.end());
    }
    const auto stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const auto kept = folder_ / kept_log_name(doc_.actor_id(), static_cast<std::uint64_t>(stamp));
    struct stat st {};
    OpenFailure failure = OpenFailure::None;
    int fd = open_regular(kept, O_RDWR | O_CREAT | O_EXCL, failure, st);
    if (fd < 0)
        return "not kept: " + errno_text("create " + kept.string());
    if (!write_all_at(fd, written, 0) || ::fsync(fd) != 0) {
        const std::string text = "not kept: " + errno_text("write " + kept.string());
        ::close(fd);
        ::unlink(kept.c_str());  // our own partial copy
        return text;
    }
    ::close(fd);
    fsync_dir(folder_);
    return "kept in " + kept.filename().string();
}

bool PersistentDocument::refresh() {
    if (doc_.has_uncommitted() || !unsaved_.empty()) {
        (void)commit();
    } else {
        (void)keep_own_log();
    }
    if (watch_fd_ >= 0) {
        alignas(inotify_event) char buf[4096];
        while (::read(watch_fd_, buf, sizeof buf) > 0) {
        }
    }
    std::vector<std::vector<std::uint8_t>> changes;
    read_other_logs(changes, kRefreshReadBudget);
    bool changed = false;
    merge(changes, changed);
    return changed;
}

void PersistentDocument::merge(const std::vector<std::vector<std::uint8_t>>& changes,
                               bool& changed) {
    if (changes.empty())
        return;
    const doc::ApplyReport report = doc_.apply_changes(changes);
    changed = report.applied > 0;
    for (const auto& e : report.rejected)
        report_once("rejected:" + e.message, e.message);
}

void PersistentDocument::read_other_logs(std::vector<std::vector<std::uint8_t>>& out,
                                         std::size_t budget) {
    more_to_read_ = false;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder_, ec);
    if (ec) {
        report_once("folder", "cannot read " + folder_.string() + ": " + ec.message());
        return;
    }
    // Logs with the fewest unread bytes come first, so that one huge log cannot hold back
    // the others while it is read a slice per refresh.
    std::vector<std::pair<std::uintmax_t, std::string>> names;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::string name = it->path().filename().string();
        std::error_code size_ec;
        std::uintmax_t unread = it->is_regular_file(size_ec) ? it->file_size(size_ec) : 0;
        if (size_ec)
            unread = 0;
        if (auto known = logs_.find(name); known != logs_.end())
            unread -= std::min<std::uintmax_t>(unread, known->second.offset);
        names.emplace_back(unread, std::move(name));
    }
    std::sort(names.begin(), names.end());
    for (const auto& [unread, name] : names) {
        if (name == log_name_ || sync_tool_file(name))
            continue;
        const auto actor = actor_of_log_name(name);
        if (!actor) {
            report_once(name, (folder_ / name).string() + ": not a document log, skipped");
            continue;
        }
        try {
            read_log(name, *actor, out, budget);
        } catch (const std::bad_alloc&) {
            LogState& log = logs_[name];
            log.skipped = true;
            report_once(name + ":memory",
                        (folder_ / name).string() + ": not enough memory to read it, skipped");
        }
    }
}

void PersistentDocument::read_log(const std::string& name, const doc::ActorId& actor,
                                  std::vector<std::vector<std::uint8_t>>& out,
                                  std::size_t& budget) {
    const auto path = folder_ / name;
    struct stat st {};
    OpenFailure failure = OpenFailure::None;
    int fd = open_regular(path, O_RDONLY, failure, st);
    if (fd < 0) {
        if (failure == OpenFailure::Missing) {
            logs_.erase(name);
        } else if (failure == OpenFailure::NotRegular) {
            report_once(name, path.string() + ": not a regular file, skipped");
        } else {
            report_once(name, errno_text("open " + path.string()));
        }
        return;
    }
    LogState& log = logs_[name];
    if (st.st_ino != log.inode || st.st_dev != log.device ||
        static_cast<std::size_t>(st.st_size) < log.offset) {
        // Replaced (a sync tool writes a new file and renames it) or cut: read it anew;
        // changes already applied are recognised and skipped.
        log = LogState{st.st_dev, st.st_ino, -1, 0, false};
    }
    const bool unchanged = st.st_size == log.seen_size;
    if (unchanged || log.skipped) {
        ::close(fd);
        return;
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxLogBytes) {
        ::close(fd);
        log.skipped = true;
        report_once(name + ":size",
                    path.string() + ": larger than " + size_text(kMaxLogBytes) + ", skipped");
        return;
    }
    if (budget == 0) {
        ::close(fd);
        more_to_read_ = true;
        return;
    }
    read_log_slice(fd, path, st.st_size, actor, log, out, budget);
    ::close(fd);
}

// Reads one slice of a log: at most `budget` bytes past its offset, plus what the record
// there needs to be whole.
void PersistentDocument::read_log_slice(int fd, const std::filesystem::path& path, off_t size,
                                        const doc::ActorId& actor, LogState& log,
                                        std::vector<std::vector<std::uint8_t>>& out,
                                        std::size_t& budget) {
    const std::string name = path.filename().string();
    const auto file_size = static_cast<std::size_t>(size);
    const std::size_t reach = budget + kRecordHeaderSize + doc::kMaxChangeBytes;
    const std::size_t slice_end = file_size - log.offset > reach ? log.offset + reach : file_size;
    const bool at_eof = slice_end == file_size;
    std::vector<std::uint8_t> bytes;
    if (!read_range(fd, log.offset, slice_end, bytes) || bytes.size() != slice_end - log.offset) {
        report_once(name, errno_text("read " + path.string()));
        return;
    }
    budget -= std::min(budget, bytes.size());
    std::span<const std::uint8_t> body(bytes);
    std::size_t base = log.offset;
    if (log.offset == 0) {
        if (bytes.size() < kLogHeaderSize) {
            return;  // still being created; look again later
        }
        if (parse_log_header(bytes) != actor) {
            log.skipped = true;
            report_once(name, path.string() + ": not a document log, skipped");
            return;
        }
        body = body.subspan(kLogHeaderSize);
        base = kLogHeaderSize;
    }
    const ScanResult scan = scan_records(body, base, at_eof);
    if (!scan.damage.empty()) {
        const Damage& d = scan.damage.front();
        report_once(name + ":damage", path.string() + ": unreadable bytes at offset " +
                                          std::to_string(d.offset) +
                                          " are skipped; records after them are read");
    }
    if (scan.recovered > 0) {
        report_once(name + ":lengths",
                    path.string() + ": damaged record lengths; the records are read anyway");
    }
    for (const auto& r : scan.records) {
        // Bytes that are no change at all are left to the engine, which refuses them.
        const auto author = doc::change_author(r.change);
        if (!author || *author == actor) {
            out.emplace_back(r.change.begin(), r.change.end());
        } else {
            report_once(name + ":author", path.string() +
                                              ": holds records written by another actor; they are "
                                              "refused");
        }
    }
    log.offset = scan.end;
    if (at_eof) {
        log.seen_size = size;
    } else {
        more_to_read_ = true;
    }
}

void PersistentDocument::report_once(const std::string& key, const std::string& text) {
    if (reported_.insert(key).second)
        report_(text);
}

}  // namespace orvo_ui::persist
