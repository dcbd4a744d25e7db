#pragma once
// The saved connections the list and accessibility benchmarks run on: SSH, VNC and RDP, groups,
// every seventh a favourite, presences and last-use texts mixed, names in reverse order so that
// the list has to sort them.

#include <string>
#include <vector>

#include "profile/profile.hpp"

namespace bench {

inline std::vector<remote::ConnectionProfile> make_profiles(int count) {
    using remote::ConnectionKind;
    const ConnectionKind kinds[] = {ConnectionKind::Ssh, ConnectionKind::Vnc, ConnectionKind::Rdp,
                                    ConnectionKind::Ssh};
    const char* groups[] = {"lab", "prod", "", "home"};
    std::vector<remote::ConnectionProfile> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        remote::ConnectionProfile p;
        p.id = remote::Uuid::random_v4();
        p.kind = kinds[i % 4];
        p.name = "Machine " + std::to_string(count - i);
        p.host = "host-" + std::to_string(i) + ".example.internal";
        p.port = remote::default_port(p.kind);
        p.user = p.kind == ConnectionKind::Ssh ? "admin" : "";
        p.group = groups[i % 4];
        p.favorite = i % 7 == 0;
        p.presence = static_cast<remote::Presence>(i % 3);
        p.last_used = i % 2 ? "3d ago" : "Never";
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace bench
