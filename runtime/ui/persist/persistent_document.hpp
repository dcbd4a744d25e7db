#pragma once
// The document kept on disk: a folder holding one append-only log per actor.
//
// Each replica appends its own changes to its own log and never writes another's; it reads
// everybody's logs. Another instance on this machine, or a file-sync tool carrying the folder
// between machines, adds to other logs, and refresh() merges what they appended.
//
// The folder is shared with tools we do not control, so every file in it may be damaged or
// hostile:
// - A log speaks only for its actor: a record authored by anyone else is refused.
// - Bytes we cannot read are never destroyed. Damage inside a log is skipped, and records
//   after it are still read. When our own log is damaged, has a foreign header or is replaced
//   under us, it is left as it is and this device continues in a new log.
// - Reading costs bounded time and memory: only regular files are opened, without following
//   links or blocking; a log larger than kMaxLogBytes is skipped; each refresh reads at most
//   a budget of bytes, and more_to_read() tells that another refresh should follow soon.
// Every such problem is reported once per file on stderr; none is fatal.
//
// The launcher integrates it into its event loop without threads: it watches watch_fd() for
// readability (when not -1) and also calls refresh() every poll_interval(), since watching
// misses what network and FUSE file systems change.

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/ui/doc/document.hpp"
#include "runtime/ui/doc/result.hpp"

namespace orvo_ui::persist {

struct Error {
    std::string message;
};

template <typename T>
using Result = doc::Result<T, Error>;

// Far above honest use (a log of tens of thousands of edits is a few MiB); a larger file is
// skipped with a report instead of read.
inline constexpr std::size_t kMaxLogBytes = std::size_t{256} << 20;

struct OpenOptions {
    // Default: $XDG_DATA_HOME/<app_folder>/document, else ~/.local/share/<app_folder>/document.
    std::optional<std::filesystem::path> folder;
    // Where this device keeps its actor id. Default: <XDG state dir>/<app_folder>/actor; with
    // no state dir (or no app_folder) the actor is fresh on every start.
    std::optional<std::filesystem::path> actor_file;
    bool watch = true;
    // Where problems with files in the folder are told, one line each; stderr by default.
    std::function<void(const std::string&)> report = {};
    // The application's own folder below the XDG data and state folders ("orvo/remote"), from
    // its launch descriptor; the defaults above are made from it.
    std::filesystem::path app_folder = {};
};

class PersistentDocument {
  public:
    PersistentDocument(const PersistentDocument&) = delete;
    PersistentDocument& operator=(const PersistentDocument&) = delete;
    // Writes what is still unsaved, best effort.
    ~PersistentDocument();

    doc::Document& document() { return doc_; }
    const doc::Document& document() const { return doc_; }

    // Seals the document's local edits into a change, appends it (and whatever earlier
    // commits could not write) to our log and fsyncs. True when something was written. When
    // writing fails the changes are kept in memory, save_problem() tells why, and the next
    // commit or refresh tries again.
    Result<bool> commit();

    // Merges what other actors appended since the last look (writing our own pending edits
    // first); true when the document changed.
    bool refresh();
    // True when the last refresh left unread bytes (a large log is read a slice per refresh):
    // refresh again soon.
    bool more_to_read() const { return more_to_read_; }

    // Why our latest changes are not on disk yet (the system's error text); nothing when all
    // is saved.
    const std::optional<std::string>& save_problem() const { return save_problem_; }

    // Readable when the folder changed; -1 when the folder is not watched.
    int watch_fd() const { return watch_fd_; }
    // How often to call refresh() besides watching.
    std::chrono::milliseconds poll_interval() const;

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& log_path() const { return log_path_; }
    // Changes committed but not yet on disk.
    std::size_t unsaved() const { return unsaved_.size(); }

  private:
    friend Result<std::unique_ptr<PersistentDocument>> open(const OpenOptions& options);

    struct LogState {
        dev_t device = 0;
        ino_t inode = 0;
        off_t seen_size = -1;    // size when last read to its end; unchanged means nothing new
        std::size_t offset = 0;  // next unread byte: after the last whole record or damage
        bool skipped = false;    // not a log, or unreadable as a whole: only a new file counts
    };

    PersistentDocument(std::filesystem::path folder, doc::ActorId actor, int log_fd,
                       std::size_t log_size, std::optional<std::filesystem::path> actor_file,
                       std::function<void(const std::string&)> report);

    void read_other_logs(std::vector<std::vector<std::uint8_t>>& out, std::size_t budget);
    void read_log(const std::string& name, const doc::ActorId& actor,
                  std::vector<std::vector<std::uint8_t>>& out, std::size_t& budget);
    void read_log_slice(int fd, const std::filesystem::path& path, off_t size,
                        const doc::ActorId& actor, LogState& log,
                        std::vector<std::vector<std::uint8_t>>& out, std::size_t& budget);
    void merge(const std::vector<std::vector<std::uint8_t>>& changes, bool& changed);
    void report_once(const std::string& key, const std::string& text);
    void start_watching();
    // Checks that our log is still the file at its path, holding what we wrote; puts it back
    // when it is not. False when this run had to move to a new log and could not.
    bool keep_own_log();
    // Keeps what we wrote beside the file that took its place and continues under a fresh
    // actor; false when no new log could be made.
    bool move_to_new_log(const std::string& why);
    // Writes what our log holds, and what is still unsaved, to a kept copy; says where.
    std::string keep_copy_of_own_log();

    doc::Document doc_;
    std::filesystem::path folder_;
    std::filesystem::path log_path_;
    std::string log_name_;
    int log_fd_ = -1;
    std::size_t log_size_ = 0;
    int watch_fd_ = -1;
    std::optional<std::filesystem::path> actor_file_;
    std::function<void(const std::string&)> report_;
    std::deque<std::vector<std::uint8_t>> unsaved_;
    std::optional<std::string> save_problem_;
    std::map<std::string, LogState> logs_;
    std::set<std::string> reported_;
    bool more_to_read_ = false;
};

// Opens (creating when needed) the document folder, reads every log into the document and
// takes this device's actor, or a fresh one when another running instance holds its log.
Result<std::unique_ptr<PersistentDocument>> open(const OpenOptions& options = {});

// The folder used when OpenOptions names none, or nothing without XDG_DATA_HOME and HOME.
std::optional<std::filesystem::path> default_folder(const std::filesystem::path& app_folder);

}  // namespace orvo_ui::persist
