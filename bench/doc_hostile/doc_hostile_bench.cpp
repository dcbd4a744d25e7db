// Opening a document folder that a hostile replica wrote into: besides an honest log, one peer
// log holding a record of up to 16 MiB crafted against one structure of the document engine
// (actor tables, op and predecessor counts, concurrent values at a key, texts, dependencies that
// never come...). Each case is opened with persist::open in a fresh process of its own, so that
// its peak memory (VmHWM of the exec'ed process, read at its end) is its own and nothing
// else's.
// Goals on this machine: every case opens in under 1 s and peaks under 256 MiB.
//
// Reported per case: the time persist::open took in the child (manual time), peak_MiB (the
// child's whole peak, program and libraries included), start_MiB (the child's peak before it
// opened anything), changes (in the document after opening) and messages (lines the child
// wrote to stderr: what it reported refusing).

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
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

constexpr std::size_t kRecordBytes = 16u << 20;

// What the honest log holds: a connections map with one profile whose name is a text.
struct Seed {
    doc::ActorId actor;
    doc::ChangeHash hash{};
    std::uint64_t connections = 0;  // op counters of the seed's objects
    std::uint64_t name = 0;
};

std::mt19937_64& rng() {
    static std::mt19937_64 r(20261213);
    return r;
}

doc::ActorId random_actor() {
    doc::ActorId a;
    for (auto& b : a.bytes)
        b = static_cast<std::uint8_t>(rng()());
    return a;
}

std::string padded(std::size_t n, std::size_t width) {
    std::string s = std::to_string(n);
    return std::string(width > s.size() ? width - s.size() : 0, 'k') + s;
}

// A change by the hostile actor on top of the seed, with the seed's actor at index 1.
doc::Change on_seed(const Seed& seed, const doc::ActorId& author) {
    doc::Change c;
    c.actors = {author, seed.actor};
    c.seq = 1;
    c.start_op = 1000;
    c.time_ms = 0;
    c.deps = {seed.hash};
    return c;
}

doc::Op put(doc::OpRef obj, std::string key, doc::Scalar value) {
    doc::Op op;
    op.kind = doc::OpKind::Put;
    op.obj = obj;
    op.key = std::move(key);
    op.value = std::move(value);
    return op;
}

doc::Op insert(doc::OpRef text, doc::OpRef after, std::string scalars, std::uint32_t width) {
    doc::Op op;
    op.kind = doc::OpKind::Insert;
    op.obj = text;
    op.ref = after;
    op.text = std::move(scalars);
    op.width = width;
    return op;
}

std::size_t varint_size(std::uint64_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7)
        ++n;
    return n;
}

using Build = std::function<std::vector<Bytes>(const Seed&, const doc::ActorId&)>;

struct Case {
    const char* name;
    Build build;
};

const doc::OpRef kRootRef{0, 0};

std::vector<Bytes> one(const doc::Change& c) {
    return {doc::encode_change(c)};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"honest_seed_only", [](const Seed&, const doc::ActorId&) { return std::vector<Bytes>{}; }},
        {"actors_1M_listed",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             while (c.actors.size() < 1'040'000)
                 c.actors.push_back(random_actor());
             c.ops.push_back(put(kRootRef, "k", std::int64_t{1}));
             return one(c);
         }},
        {"actors_65536_one_repeated",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             while (c.actors.size() + 1 < doc::kMaxChangeActors)
                 c.actors.push_back(random_actor());
             c.actors.push_back(c.actors[c.actors.size() / 2]);
             c.ops.push_back(put(kRootRef, "k", std::int64_t{1}));
             return one(c);
         }},
        {"actors_65536_distinct",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             while (c.actors.size() < doc::kMaxChangeActors)
                 c.actors.push_back(random_actor());
             c.ops.push_back(put(kRootRef, "k", std::int64_t{1}));
             return one(c);
         }},
        {"ops_count_claims_5M",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             c.ops.push_back(put(kRootRef, "k", std::int64_t{1}));
             Bytes b = doc::encode_change(c);
             // The op count follows the dependencies; make it claim five million.
             const std::size_t at = 3 + varint_size(c.actors.size()) + 16 * c.actors.size() +
                                    varint_size(c.seq) + varint_size(c.start_op) + 1 +
                                    varint_size(c.deps.size()) + 32 * c.deps.size();
             const Bytes claim = {0xc0, 0x96, 0xb1, 0x02};  // 5,000,000
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), claim.begin(), claim.end());
             return std::vector<Bytes>{b};
         }},
        {"ops_4M_deletes",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             doc::Op del;
             del.kind = doc::OpKind::DeleteKey;
             c.ops.assign((kRecordBytes - 200) / 4, del);
             return one(c);
         }},
        {"ops_131072_puts_distinct_keys",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             for (std::size_t i = 0; i < doc::kMaxChangeOps; ++i)
                 c.ops.push_back(put(kRootRef, padded(i, 110), std::string("value ") + "12"));
             return one(c);
         }},
        {"keys_131072_sharing_a_prefix",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             const std::string prefix(104, 'p');
             for (std::size_t i = 0; i < doc::kMaxChangeOps; ++i) {
                 std::string key = prefix;
                 for (int b = 0; b < 3; ++b)
                     key.push_back(static_cast<char>('a' + (i >> (6 * b)) % 64 % 26));
                 key += std::to_string(i % 10);
                 c.ops.push_back(put(kRootRef, key, true));
             }
             return one(c);
         }},
        {"preds_8M_on_one_put",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             auto op = put(kRootRef, "connections", true);
             op.pred.assign((kRecordBytes - 200) / 2, doc::OpRef{s.connections, 1});
             c.ops.push_back(std::move(op));
             return one(c);
         }},
        {"preds_131072_on_one_put",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             auto op = put(kRootRef, "connections", true);
             op.pred.assign(doc::kMaxChangePreds, doc::OpRef{s.connections, 1});
             c.ops.push_back(std::move(op));
             return one(c);
         }},
        {"concurrent_131072_values_at_one_key",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             for (std::size_t i = 0; i < doc::kMaxChangeOps; ++i)
                 c.ops.push_back(put(kRootRef, "k", padded(i, 118)));
             return one(c);
         }},
        {"text_one_16MiB_insertion",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             const std::uint32_t n = kRecordBytes - 200;
             c.ops.push_back(insert({s.name, 1}, {0, 0}, std::string(n, 'a'), n));
             return one(c);
         }},
        {"text_131072_insertions_at_the_start",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             for (std::size_t i = 0; i < doc::kMaxChangeOps; ++i)
                 c.ops.push_back(
                     insert({s.name, 1}, {0, 0}, "\U0001F600\U0001F601\U0001F602\U0001F603", 4));
             return one(c);
         }},
        {"text_512k_scalars_in_random_splices",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             // Runs of four 4-byte scalars after random earlier scalars, then removals of
             // random ones: the op id budget of one change, spent on one text.
             std::vector<std::uint64_t> runs;
             std::uint64_t id = c.start_op;
             const std::string run = "\U0001F600\U0001F601\U0001F602\U0001F603";
             while (id - c.start_op + 4 <= doc::kMaxChangeOpIds - 20'000) {
                 doc::OpRef after{0, 0};
                 if (!runs.empty())
                     after = {runs[rng()() % runs.size()] + rng()() % 4, 0};
                 c.ops.push_back(insert({s.name, 1}, after, run, 4));
                 runs.push_back(id);
                 id += 4;
             }
             while (c.ops.size() < doc::kMaxChangeOps && id - c.start_op < doc::kMaxChangeOpIds) {
                 doc::Op rm;
                 rm.kind = doc::OpKind::Remove;
                 rm.obj = {s.name, 1};
                 rm.ref = {runs[rng()() % runs.size()] + rng()() % 4, 0};
                 c.ops.push_back(rm);
                 ++id;
             }
             return one(c);
         }},
        {"objects_131072_maps",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             for (std::size_t i = 0; i < doc::kMaxChangeOps; ++i) {
                 doc::Op op;
                 op.kind = doc::OpKind::MakeMap;
                 op.key = padded(i, 118);
                 c.ops.push_back(op);
             }
             return one(c);
         }},
        {"deps_524000_missing",
         [](const Seed& s, const doc::ActorId& x) {
             auto c = on_seed(s, x);
             c.deps.clear();
             for (std::size_t i = 0; i < 524'000; ++i) {
                 doc::ChangeHash h;
                 for (auto& b : h)
                     b = static_cast<std::uint8_t>(rng()());
                 c.deps.push_back(h);
             }
             std::sort(c.deps.begin(), c.deps.end());
             c.ops.push_back(put(kRootRef, "k", std::int64_t{1}));
             return one(c);
         }},
        {"waiting_16MiB_of_changes_on_a_missing_one",
         [](const Seed& s, const doc::ActorId& x) {
             std::vector<Bytes> out;
             doc::ChangeHash missing;
             missing.fill(0x5a);
             std::size_t total = 0;
             for (std::uint64_t seq = 1; total < kRecordBytes; ++seq) {
                 auto c = on_seed(s, x);
                 c.seq = seq;
                 c.start_op = 1000 + seq;
                 c.deps = {missing};
                 c.ops.push_back(put(kRootRef, padded(seq, 40), std::string(40, 'v')));
                 out.push_back(doc::encode_change(c));
                 total += out.back().size() + persist::kRecordHeaderSize;
             }
             return out;
         }},
    };
    return all;
}

// The folder for one case: the honest seed log, and the hostile actor's log.
fs::path make_folder(const Case& c) {
    const fs::path root =
        fs::temp_directory_path() / ("remote-bench-hostile-" + std::to_string(::getpid())) / c.name;
    fs::remove_all(root);
    const fs::path folder = root / "document";
    Seed seed;
    {
        auto opened = persist::open({folder, root / "seed-actor", false});
        if (!opened.ok())
            std::abort();
        auto& d = opened.value()->document();
        const auto conns = d.put_object(doc::kRoot, "connections", doc::ObjType::Map).value();
        const auto entry =
            d.put_object(conns, "00000000-0000-4000-8000-000000000001", doc::ObjType::Map).value();
        const auto name = d.put_object(entry, "name", doc::ObjType::Text).value();
        (void)d.splice(name, 0, 0, "Server");
        if (!opened.value()->commit().ok())
            std::abort();
        seed.actor = d.actor_id();
        seed.hash = d.heads().at(0);
        seed.connections = conns.counter;
        seed.name = name.counter;
    }
    const doc::ActorId hostile = random_actor();
    Bytes log = persist::log_header(hostile);
    for (const Bytes& change : c.build(seed, hostile)) {
        const Bytes record = persist::log_record(change);
        log.insert(log.end(), record.begin(), record.end());
    }
    std::ofstream(folder / persist::log_name(hostile), std::ios::binary)
        .write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
    return root;
}

long peak_kib_so_far() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// The child: open the folder, read what a profile list reads, report on stdout.
int open_in_child(const fs::path& root) {
    const long start_kib = peak_kib_so_far();
    const auto t0 = std::chrono::steady_clock::now();
    auto opened = persist::open({root / "document", root / "reader-actor", false});
    const auto t1 = std::chrono::steady_clock::now();
    if (!opened.ok()) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 1;
    }
    auto& d = opened.value()->document();
    std::size_t keys = d.keys(doc::kRoot).value().size();
    // The peak of this process image alone: exec started it afresh, where ru_maxrss would also
    // count the parent's memory at the fork.
    std::printf("%.6f %zu %ld %zu %ld\n", std::chrono::duration<double>(t1 - t0).count(),
                d.change_count(), start_kib, keys, peak_kib_so_far());
    return 0;
}

struct ChildRun {
    double open_seconds = 0;
    double peak_mib = 0;
    double start_mib = 0;
    double changes = 0;
    double messages = 0;
    bool ok = false;
};

ChildRun run_child(const fs::path& root) {
    ChildRun run;
    int out[2];
    if (::pipe(out) != 0)
        return run;
    // What the child reports goes to a file, which never fills up and blocks it.
    const fs::path messages = root / "messages.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        if (std::freopen(messages.c_str(), "w", stderr) == nullptr)
            ::_exit(126);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string folder = root.string();
        ::execl(self.c_str(), self.c_str(), "--open", folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string stdout_text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        stdout_text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return run;
    std::ifstream reported(messages);
    std::string line;
    while (std::getline(reported, line)) {
        ++run.messages;
        if (std::getenv("HOSTILE_BENCH_VERBOSE") != nullptr)
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    double open_s = 0, changes = 0;
    long start_kib = 0, peak_kib = 0;
    std::size_t keys = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(stdout_text.c_str(), "%lf %lf %ld %zu %ld", &open_s, &changes, &start_kib,
                    &keys, &peak_kib) == 5) {
        run.open_seconds = open_s;
        run.changes = changes;
        run.start_mib = static_cast<double>(start_kib) / 1024.0;
        run.peak_mib = static_cast<double>(peak_kib) / 1024.0;
        run.ok = true;
    }
    return run;
}

void OpenHostileFolder(benchmark::State& state, const Case* c) {
    const fs::path root = make_folder(*c);
    ChildRun worst;
    for (auto _ : state) {
        const ChildRun run = run_child(root);
        if (!run.ok) {
            state.SkipWithError("the child failed to open the folder");
            break;
        }
        state.SetIterationTime(run.open_seconds);
        worst.peak_mib = std::max(worst.peak_mib, run.peak_mib);
        worst.start_mib = std::max(worst.start_mib, run.start_mib);
        worst.changes = run.changes;
        worst.messages = run.messages;
    }
    state.counters["peak_MiB"] = worst.peak_mib;
    state.counters["start_MiB"] = worst.start_mib;
    state.counters["changes"] = worst.changes;
    state.counters["messages"] = worst.messages;
    fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return open_in_child(argv[2]);
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark(c.name, OpenHostileFolder, &c)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(fs::temp_directory_path() /
                   ("remote-bench-hostile-" + std::to_string(::getpid())));
    return 0;
}
