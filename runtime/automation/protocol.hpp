#pragma once
// The automation protocol: one JSON object per line each way.
//   {"request":"resources"}
//   {"request":"invoke","resource":ID,"action":ID,"args":{NAME:TEXT,...}}
// Every reply has "ok"; a failed one carries "error" (and "code" where there is one).

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/actions/resource.hpp"

namespace orvo_automation {

nlohmann::json describe_resources(const std::vector<orvo_actions::resource::Resource>& roots);

nlohmann::json error_reply(const std::string& message, const std::string& code = "");
nlohmann::json ok_reply();

// Where an application's endpoint listens: $XDG_RUNTIME_DIR/<socket_name> (the name from its
// launch descriptor), or none without a runtime dir.
std::string default_socket_path(std::string_view socket_name);

}  // namespace orvo_automation
