#pragma once
// Names the calling thread for ps and debuggers. The kernel keeps 15 bytes of a name; longer
// names are cut there instead of being refused.

#include <pthread.h>

#include <string>
#include <string_view>

namespace orvo_callstream::link {

inline void name_this_thread(std::string_view name) {
    const std::string kept(name.substr(0, 15));
    pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace orvo_callstream::link
