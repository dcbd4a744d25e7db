#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "runtime/ui/persist/actor_file.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using orvo_ui::doc::ActorId;
using orvo_ui::persist::load_or_create_actor;

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Whatever stands where the actor file should be, the start goes on: a readable id is kept,
// anything else gets a fresh id stored as a private regular file, and a link's target is
// never touched.
TEST(ActorFile, KeepsAReadableIdAndReplacesAnythingElseWithoutBlocking) {
    const ActorId known = ActorId::random();
    struct Case {
        const char* name;
        std::function<void(const fs::path& actor, const fs::path& dir)> prepare;
        bool keeps_known;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&, const fs::path&) {}, false},
        {"the id with a newline",
         [&](const fs::path& actor, const fs::path&) { write_file(actor, known.to_hex() + "\n"); },
         true},
        {"garbage", [](const fs::path& actor, const fs::path&) { write_file(actor, "not an id"); },
         false},
        {"a named pipe",
         [](const fs::path& actor, const fs::path&) {
             ASSERT_EQ(::mkfifo(actor.c_str(), 0600), 0);
         },
         false},
        {"a link to a file holding an id",
         [&](const fs::path& actor, const fs::path& dir) {
             write_file(dir / "target", known.to_hex());
             fs::create_symlink(dir / "target", actor);
         },
         false},
        {"a huge sparse file starting with the id",
         [&](const fs::path& actor, const fs::path&) {
             write_file(actor, known.to_hex());
             fs::resize_file(actor, std::uintmax_t{1} << 30);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir temp("actor-file");
        const fs::path dir = temp.path() / "state";
        fs::create_directories(dir);
        const fs::path actor = dir / "actor";
        c.prepare(actor, dir);

        const ActorId first = load_or_create_actor(actor);
        EXPECT_EQ(first == known, c.keeps_known);
        EXPECT_EQ(load_or_create_actor(actor), first) << "the id is kept for the next start";
        struct stat st {};
        ASSERT_EQ(::lstat(actor.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        if (!c.keeps_known) {
            EXPECT_EQ(st.st_mode & 0777, 0600U) << "a new id is stored privately";
        }
        if (fs::exists(dir / "target")) {
            std::ifstream in(dir / "target");
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, known.to_hex()) << "a link's target is never written";
        }
    }
}

}  // namespace
