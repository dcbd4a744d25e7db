#pragma once
// Small helpers for tests of the document folder: raw file access and profile-like entries.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ui/doc/document.hpp"
#include "runtime/ui/doc/text_diff.hpp"

namespace persist_test {

namespace fs = std::filesystem;
using namespace orvo_ui;
using doc::kRoot;
using doc::ObjId;
using doc::ObjType;
using Bytes = std::vector<std::uint8_t>;

inline Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline ObjId ensure_map(doc::Document& d, ObjId parent, const std::string& key) {
    auto v = d.get(parent, key).value();
    if (v && std::holds_alternative<doc::ObjRef>(*v))
        return std::get<doc::ObjRef>(*v).id;
    return d.put_object(parent, key, ObjType::Map).value();
}

// A profile-like entry: a map with a text name and a few scalars.
inline void write_entry(doc::Document& d, const std::string& id, const std::string& name,
                        std::int64_t port) {
    ObjId e = ensure_map(d, ensure_map(d, kRoot, "connections"), id);
    auto v = d.get(e, "name").value();
    ObjId text = v ? std::get<doc::ObjRef>(*v).id : d.put_object(e, "name", ObjType::Text).value();
    ASSERT_TRUE(doc::splice_text_diffed(d, text, name).ok());
    ASSERT_TRUE(d.put(e, "host", std::string("host-") + id).ok());
    ASSERT_TRUE(d.put(e, "port", port).ok());
    ASSERT_TRUE(d.put(e, "favorite", port % 2 == 0).ok());
}

inline std::optional<std::int64_t> port_of(const doc::Document& d, const std::string& id) {
    auto conns = d.get(kRoot, "connections");
    if (!conns.ok() || !conns.value())
        return std::nullopt;
    auto e = d.get(std::get<doc::ObjRef>(*conns.value()).id, id);
    if (!e.ok() || !e.value())
        return std::nullopt;
    auto p = d.get(std::get<doc::ObjRef>(*e.value()).id, "port");
    if (!p.ok() || !p.value())
        return std::nullopt;
    return std::get<std::int64_t>(std::get<doc::Scalar>(*p.value()));
}

}  // namespace persist_test
