// Feeds whole document folders: three logs (ours and two replicas') damaged as the input says,
// plus stray files, are opened and refreshed; the log we write may be replaced under us.
// Whatever the damage, opening succeeds, every change of ours that was readable (and whose own
// history was readable) is in the document, no byte of the folder is destroyed, and what we
// write afterwards survives a restart.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "runtime/ui/doc/change.hpp"
#include "runtime/ui/doc/document.hpp"
#include "runtime/ui/persist/log_format.hpp"
#include "runtime/ui/persist/persistent_document.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvo_ui;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_folder: %s\n", what);
    std::abort();
}

doc::ActorId actor_of(std::uint8_t fill) {
    doc::ActorId a;
    a.bytes.fill(fill);
    return a;
}

const doc::ActorId kOurs = actor_of(0x11);
const doc::ActorId kDesktop = actor_of(0x22);
const doc::ActorId kPhone = actor_of(0x33);

struct Logs {
    Bytes ours, desktop, phone;
};

Bytes log_of(const doc::ActorId& actor, const std::vector<Bytes>& changes) {
    Bytes out = persist::log_header(actor);
    for (const auto& c : changes) {
        const auto r = persist::log_record(c);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

void entry(doc::Document& d, doc::ObjId conns, const std::string& key, std::int64_t port) {
    auto e = d.put_object(conns, key, doc::ObjType::Map).value();
    auto name = d.put_object(e, "name", doc::ObjType::Text).value();
    (void)d.splice(name, 0, 0, "name " + key);
    (void)d.put(e, "port", port);
}

// Our device writes six changes; the desktop builds on our first three, the phone on nothing.
const Logs& honest_logs() {
    static const Logs logs = [] {
        doc::Document ours(kOurs), desktop(kDesktop), phone(kPhone);
        std::vector<Bytes> o, d, p;
        auto conns = ours.put_object(doc::kRoot, "connections", doc::ObjType::Map).value();
        o.push_back(ours.commit()->bytes);
        for (int i = 0; i < 5; ++i) {
            entry(ours, conns, "m" + std::to_string(i), i);
            o.push_back(ours.commit()->bytes);
            if (i == 1) {
                desktop.apply_changes(o);
                for (int k = 0; k < 3; ++k) {
                    entry(desktop, conns, "d" + std::to_string(k), 20 + k);
                    d.push_back(desktop.commit()->bytes);
                }
            }
        }
        auto other = phone.put_object(doc::kRoot, "phone", doc::ObjType::Map).value();
        for (int k = 0; k < 3; ++k) {
            entry(phone, other, "p" + std::to_string(k), 30 + k);
            p.push_back(phone.commit()->bytes);
        }
        return Logs{log_of(kOurs, o), log_of(kDesktop, d), log_of(kPhone, p)};
    }();
    return logs;
}

class Input {
  public:
    explicit Input(std::span<const std::uint8_t> b) : b_(b) {}
    bool empty() const { return at_ >= b_.size(); }
    std::uint8_t byte() { return empty() ? 0 : b_[at_++]; }
    std::uint32_t u16() { return std::uint32_t{byte()} | std::uint32_t{byte()} << 8; }
    std::uint32_t u32() { return u16() | u16() << 16; }
    Bytes bytes(std::size_t n) {
        n = std::min(n, b_.size() - std::min(at_, b_.size()));
        Bytes out(b_.begin() + static_cast<std::ptrdiff_t>(at_),
                  b_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return out;
    }

  private:
    std::span<const std::uint8_t> b_;
    std::size_t at_ = 0;
};

// One damage step on `file`, as a failing disk, an interrupted sync or a hostile replica does.
void damage(Bytes& file, const Logs& logs, Input& in) {
    const std::uint8_t op = in.byte() % 8;
    const std::size_t at = file.empty() ? 0 : in.u16() % (file.size() + 1);
    switch (op) {
        case 0:  // flip bits
            if (at < file.size())
                file[at] ^= static_cast<std::uint8_t>(in.byte() | 1);
            break;
        case 1: {  // overwrite four bytes (a length or a check value)
            const std::uint32_t v = in.u32();
            for (std::size_t i = 0; i < 4 && at + i < file.size(); ++i)
                file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
            break;
        }
        case 2: {  // insert input bytes
            const Bytes b = in.bytes(in.byte());
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), b.begin(), b.end());
            break;
        }
        case 3:  // cut
            file.resize(at);
            break;
        case 4:  // a run of zeros
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), in.byte(), 0);
            break;
        case 5: {  // remove a range
            const std::size_t n = std::min<std::size_t>(in.byte(), file.size() - at);
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        case 6: {  // append records of another log, written by another actor
            const Bytes& from = (in.byte() & 1) ? logs.ours : logs.phone;
            file.insert(file.end(), from.begin() + persist::kLogHeaderSize, from.end());
            break;
        }
        default: {  // append a record around input bytes, with a valid check value
            const auto r = persist::log_record(in.bytes(in.byte()));
            file.insert(file.end(), r.begin(), r.end());
            break;
        }
    }
}

Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A folder of its own for this process, removed at exit.
char root_name[4096];

const fs::path& root() {
    static const fs::path dir = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const std::string pattern = (base / "fuzz-folder-XXXXXX").string();
        if (pattern.size() >= sizeof root_name)
            std::abort();
        std::copy(pattern.begin(), pattern.end(), root_name);
        if (::mkdtemp(root_name) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::path(root_name), ec);
        });
        return fs::path(root_name);
    }();
    return dir;
}

// The changes of ours that a replica holding only our log, as it was, could apply.
std::set<doc::ChangeHash> readable_of_ours(const Bytes& ours) {
    std::set<doc::ChangeHash> out;
    if (persist::parse_log_header(ours) != kOurs)
        return out;
    const auto scan =
        persist::scan_records(std::span<const std::uint8_t>(ours).subspan(persist::kLogHeaderSize),
                              persist::kLogHeaderSize);
    std::vector<Bytes> mine;
    for (const auto& r : scan.records) {
        if (doc::change_author(r.change) == kOurs)
            mine.emplace_back(r.change.begin(), r.change.end());
    }
    doc::Document reference(actor_of(0x77));
    reference.apply_changes(mine);
    for (const auto& c : reference.changes_since({}))
        out.insert(doc::hash_change(c));
    return out;
}

std::set<doc::ChangeHash> held(const doc::Document& d) {
    std::set<doc::ChangeHash> out;
    for (const auto& c : d.changes_since({}))
        out.insert(doc::hash_change(c));
    return out;
}

std::unique_ptr<persist::PersistentDocument> open_folder(const fs::path& folder,
                                                         const fs::path& actor_file) {
    persist::OpenOptions options{folder, actor_file, false};
    options.report = [](const std::string&) {};
    auto opened = persist::open(options);
    if (!opened.ok())
        fail(("open failed: " + opened.error().message).c_str());
    auto d = std::move(opened).value();
    for (int i = 0; i < 8 && d->more_to_read(); ++i)
        d->refresh();
    return d;
}

// Every file keeps its bytes; only our own log may lose a torn tail with nothing readable in
// it, before what we append.
void check_kept(const std::map<std::string, Bytes>& before, const fs::path& folder,
                const std::string& own_name) {
    for (const auto& [name, old] : before) {
        const Bytes now = read_file(folder / name);
        const auto kept = static_cast<std::size_t>(
            std::mismatch(old.begin(), old.end(), now.begin(), now.end()).first - old.begin());
        if (kept == old.size())
            continue;  // unchanged, or appended to
        if (name != own_name)
            fail(("bytes destroyed in " + name).c_str());
        // The torn tail starts after the last whole record; nothing readable may follow it.
        const auto body = std::span<const std::uint8_t>(old).subspan(
            std::min(old.size(), persist::kLogHeaderSize));
        const auto scan = persist::scan_records(body, persist::kLogHeaderSize);
        if (!scan.torn || !scan.damage.empty() || kept < scan.end)
            fail("a tail with readable bytes was cut from our log");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    const Logs& logs = honest_logs();
    Input in({data, size});
    const std::uint8_t layout = in.byte();
    const std::size_t cut = in.u16();  // where a replaced log of ours ends, or which file
    Logs damaged = logs;
    for (int steps = 0; steps < 12 && !in.empty(); ++steps) {
        const std::uint8_t which = in.byte() % 3;
        damage(which == 0 ? damaged.ours : which == 1 ? damaged.desktop : damaged.phone, logs, in);
    }

    std::error_code ec;
    fs::remove_all(root(), ec);
    const fs::path folder = root() / "document";
    const fs::path actor_file = root() / "actor";
    fs::create_directories(folder);
    const std::string own_name = persist::log_name(kOurs);
    const std::string actor_text = kOurs.to_hex() + "\n";
    write_file(actor_file, Bytes(actor_text.begin(), actor_text.end()));
    if (!(layout & 1))
        write_file(folder / own_name, damaged.ours);
    if (!(layout & 2))
        write_file(folder / persist::log_name(kDesktop), damaged.desktop);
    if (!(layout & 4))
        write_file(folder / persist::log_name(kPhone), damaged.phone);
    if (layout & 8)
        ::mkfifo((folder / persist::log_name(actor_of(0x44))).c_str(), 0600);
    if (layout & 16)
        fs::create_symlink(folder / own_name, folder / persist::log_name(actor_of(0x55)), ec);
    if (layout & 32)
        fs::create_directory(folder / ".stfolder");
    if (layout & 64)
        write_file(folder / ("~syncthing~" + own_name + ".tmp"), logs.ours);

    std::map<std::string, Bytes> before;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.is_regular_file() && !e.is_symlink())
            before[e.path().filename().string()] = read_file(e.path());
    }
    const auto expected =
        (layout & 1) ? std::set<doc::ChangeHash>{} : readable_of_ours(damaged.ours);

    {
        auto d = open_folder(folder, actor_file);
        const auto got = held(d->document());
        if (!std::includes(got.begin(), got.end(), expected.begin(), expected.end()))
            fail("a readable change of ours is missing after open");
        (void)d->document().put(doc::kRoot, "before", std::string("kept"));
        if (!d->commit().ok())
            fail("commit failed");
        if (layout & 128) {
            // A sync tool renames a file over the log we write: an older copy of it, or
            // another replica's log.
            const Bytes ours = read_file(d->log_path());
            const Bytes replacement =
                (cut & 1)
                    ? damaged.phone
                    : Bytes(ours.begin(),
                            ours.begin() + static_cast<std::ptrdiff_t>(cut % (ours.size() + 1)));
            write_file(folder / "incoming", replacement);
            fs::rename(folder / "incoming", d->log_path());
            if (fs::path(d->log_path()).filename() != own_name)
                before[fs::path(d->log_path()).filename().string()] = replacement;
        }
        (void)d->document().put(doc::kRoot, "after", std::string("kept"));
        if (!d->commit().ok())
            fail("commit failed");
        d->refresh();
    }
    if (layout & 128)
        before.erase(own_name);  // replaced by the input itself
    check_kept(before, folder, own_name);

    auto again = open_folder(folder, actor_file);
    const auto got = held(again->document());
    if (!std::includes(got.begin(), got.end(), expected.begin(), expected.end()))
        fail("a readable change of ours is missing after reopening");
    for (const char* key : {"before", "after"}) {
        auto value = again->document().get(doc::kRoot, key);
        if (!value.ok() || !value.value() || !std::holds_alternative<doc::Scalar>(*value.value()) ||
            std::get<doc::Scalar>(*value.value()) != doc::Scalar(std::string("kept")))
            fail("what was written after opening is lost");
    }
    return 0;
}
