#include "terminal.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

namespace remote::device_agent {
namespace {

constexpr int kPollMilliseconds = 100;
// A line longer than this is not an answer; it is dropped rather than kept growing.
constexpr std::size_t kMaxLine = 256;

void say(std::FILE* output, const std::string& text, bool newline) {
    std::fputs(text.c_str(), output);
    if (newline) {
        std::fputc('\n', output);
    }
    std::fflush(output);
}

}  // namespace

void run_terminal(ConsentDesk& desk, int input, std::FILE* output, const std::atomic<bool>& stop) {
    std::optional<ConsentDesk::Ticket> shown;
    std::string line;
    bool overlong = false;
    // A question is always shown before any line can answer it.
    const auto show_new_question = [&] {
        const auto question = desk.current_question();
        if (question && question->ticket != shown) {
            say(output, consent_question(question->controller), false);
            shown = question->ticket;
        }
    };
    while (!stop) {
        show_new_question();
        pollfd wait{input, POLLIN, 0};
        const int ready = ::poll(&wait, 1, kPollMilliseconds);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            if (ready < 0) {
                break;
            }
            continue;
        }
        char buffer[256];
        const ssize_t got = ::read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        show_new_question();
        if (got <= 0) {
            break;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                overlong = overlong || line.size() >= kMaxLine;
                if (!overlong) {
                    line.push_back(buffer[i]);
                }
                continue;
            }
            const std::string reply =
                overlong ? "That line was too long; nothing changed." : desk.answer(line);
            if (!reply.empty()) {
                say(output, reply, true);
            }
            line.clear();
            overlong = false;
        }
    }
    if (!stop) {
        if (desk.terminal_closed() > 0) {
            say(output, "Refused: the terminal's input ended.", true);
        }
    }
}

}  // namespace remote::device_agent
