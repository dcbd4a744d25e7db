#pragma once
// Who the application is, as the framework shows and files it. The launch descriptor hands
// these to the framework; remote-ctl finds the automation socket by the same name.

namespace remote {

inline constexpr const char* kApplicationId = "io.orvo.remote";
inline constexpr const char* kDisplayName = "Remote";
inline constexpr const char* kProgramName = "remote";
// Below the XDG data and state folders: the document and the device's actor id.
inline constexpr const char* kAppFolder = "orvo/remote";
// Below $XDG_RUNTIME_DIR: the automation endpoint.
inline constexpr const char* kSocketName = "orvo/remote.sock";

}  // namespace remote
