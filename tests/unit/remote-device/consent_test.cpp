#include "consent.hpp"

#include <gtest/gtest.h>

#include "scenes/sample_data.hpp"

namespace remote::device_agent {
namespace {

EndpointKey key_of(int demo) {
    return EndpointId::from_secret_seed(demo_device_seed(demo)).key;
}

TEST(Consent, TerminalLinesReadAsAnswers) {
    struct Case {
        const char* line;
        TerminalAnswer answer;
    };
    const Case cases[] = {
        {"y", TerminalAnswer::Yes},        {" YES \n", TerminalAnswer::Yes},
        {"n", TerminalAnswer::No},         {"", TerminalAnswer::No},
        {"no", TerminalAnswer::No},        {"revoke", TerminalAnswer::Revoke},
        {"yess", TerminalAnswer::Unclear}, {"sure", TerminalAnswer::Unclear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(read_answer(c.line), c.answer);
    }
}

// Policies and answers, one stream each: what state the stream is in after the terminal said
// its piece (an empty answer list means nobody typed anything).
TEST(Consent, PolicyAndTerminalDecideEachStream) {
    struct Case {
        const char* name;
        ConsentPolicy policy;
        std::vector<const char*> typed;
        ConsentState expected;
    };
    const Case cases[] = {
        {"listed controller", {{key_of(1)}, false}, {}, ConsentState::Granted},
        {"unlisted, no asking", {{key_of(2)}, false}, {}, ConsentState::Refused},
        {"nobody listed, no asking", {{}, false}, {"y"}, ConsentState::Refused},
        {"asking, no answer yet", {{}, true}, {}, ConsentState::Asking},
        {"asking, unclear answer", {{}, true}, {"maybe"}, ConsentState::Asking},
        {"asking, yes", {{}, true}, {"maybe", "y"}, ConsentState::Granted},
        {"asking, empty line", {{}, true}, {""}, ConsentState::Refused},
        {"asking, yes then revoke", {{}, true}, {"yes", "revoke"}, ConsentState::Revoked},
        {"listed, then revoke", {{key_of(1)}, true}, {"revoke"}, ConsentState::Revoked},
        {"asking, revoke before the answer", {{}, true}, {"revoke"}, ConsentState::Asking},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsentDesk desk(c.policy);
        const auto ticket = desk.open(key_of(1));
        for (const char* line : c.typed) {
            desk.answer(line);
        }
        EXPECT_EQ(desk.state(ticket), c.expected);
    }
}

TEST(Consent, QuestionsComeOneAtATimeInArrivalOrder) {
    ConsentDesk desk({{}, true});
    const auto first = desk.open(key_of(1));
    const auto second = desk.open(key_of(2));
    const auto third = desk.open(key_of(3));
    EXPECT_EQ(desk.current_question()->controller, key_of(1));
    EXPECT_EQ(desk.answer("y"), std::string("Sharing. ") + kRevokeHint);
    EXPECT_EQ(desk.current_question()->controller, key_of(2));
    // A stream that goes away while asked about takes its question with it.
    desk.close(second);
    EXPECT_EQ(desk.current_question()->controller, key_of(3));
    EXPECT_EQ(desk.answer("n"), "Refused.");
    EXPECT_EQ(desk.current_question(), std::nullopt);
    EXPECT_EQ(desk.state(first), ConsentState::Granted);
    EXPECT_EQ(desk.state(second), ConsentState::Unknown);
    EXPECT_EQ(desk.state(third), ConsentState::Refused);
    EXPECT_EQ(desk.answer("revoke"), "Sharing stopped.");
    EXPECT_EQ(desk.state(first), ConsentState::Revoked);
    EXPECT_EQ(desk.answer("revoke"), "Nothing is shared.");
}

TEST(Consent, TheQuestionNamesTheControllersEndpointId) {
    const std::string question = consent_question(key_of(2));
    EXPECT_NE(question.find(demo_device_endpoint(2)), std::string::npos) << question;
}

}  // namespace
}  // namespace remote::device_agent
