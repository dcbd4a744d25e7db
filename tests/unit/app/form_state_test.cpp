#include "app/form_state.hpp"

#include <gtest/gtest.h>

#include "profile/endpoint_id.hpp"
#include "profile/validation.hpp"

namespace remote {
namespace {

// A valid endpoint id: the public key of a fixed seed.
std::string valid_endpoint() {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(7);
    return EndpointId::from_secret_seed(seed).to_string();
}

FormState form(std::string name, std::string host, std::string port, ConnectionKind kind,
               AuthMethod auth, std::string user = "") {
    FormState f;
    f.name = std::move(name);
    f.host = std::move(host);
    f.port = std::move(port);
    f.kind = kind;
    f.auth = auth;
    f.user = std::move(user);
    return f;
}

using Kind = ConnectionKind;
using Auth = AuthMethod;

struct FormCase {
    const char* label;
    FormState input;
    std::vector<std::string> problems;
};

TEST(ValidateForm, CollectsEveryProblemInOrder) {
    const std::string endpoint = valid_endpoint();
    std::string upper = endpoint;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(ch));
    const std::vector<FormCase> cases = {
        {"empty name and host",
         form("", "", "22", Kind::Ssh, Auth::Password),
         {"Name is required", "Host is required"}},
        {"blank name is empty",
         form(" \t\u00a0", "h", "22", Kind::Ssh, Auth::Password),
         {"Name is required"}},
        {"orvo with empty host",
         form("Dev", "", "", Kind::Orvo, Auth::DeviceIdentity),
         {"Host is required"}},
        {"orvo with spaces around a valid id",
         form("Dev", "  " + endpoint + "\u3000", "", Kind::Orvo, Auth::DeviceIdentity),
         {}},
        {"orvo id in upper case", form("Dev", upper, "", Kind::Orvo, Auth::DeviceIdentity), {}},
        {"orvo with password gives only the auth message",
         form("Dev", "not-an-id", "", Kind::Orvo, Auth::Password),
         {"Orvo device profiles must use Orvo device identity."}},
        {"orvo with a host that is no endpoint",
         form("Dev", "studio.local", "", Kind::Orvo, Auth::DeviceIdentity),
         {"Orvo device node must be an exact certified endpoint id."}},
        {"orvo with 64 hex digits that are no curve point",
         form("Dev", std::string(64, 'f'), "", Kind::Orvo, Auth::DeviceIdentity),
         {"Orvo device node must be an exact certified endpoint id."}},
        {"ssh with device identity",
         form("A", "h", "22", Kind::Ssh, Auth::DeviceIdentity),
         {"SSH profiles support password or public-key authentication."}},
        {"vnc with public key",
         form("A", "h", "5900", Kind::Vnc, Auth::PublicKey),
         {"VNC profiles support password authentication only."}},
        {"rdp with public key",
         form("A", "h", "3389", Kind::Rdp, Auth::PublicKey),
         {"RDP profiles support password authentication only."}},
        {"everything wrong",
         form("", "", "0", Kind::Vnc, Auth::DeviceIdentity),
         {"Name is required", "Host is required", "Port must be 1–65535",
          "VNC profiles support password authentication only."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validate_form(c.input), c.problems) << c.label;
    }
}

TEST(ValidateForm, PortTexts) {
    struct Case {
        const char* port;
        bool valid;
    };
    const Case cases[] = {
        {"22", true},
        {" 22 ", true},
        {"+22", true},
        {"65535", true},
        {"022", true},
        {"00000000001", true},
        {"1", true},
        {"0", false},
        {"65536", false},
        {"", false},
        {"-1", false},
        {"+", false},
        {"++22", false},
        {"2 2", false},
        {"22a", false},
        {"٢٢", false},  // Arabic-Indic digits are not ASCII digits
        {"99999999999999999999", false},
    };
    for (const auto& c : cases) {
        const auto problems = validate_form(form("A", "h", c.port, Kind::Ssh, Auth::Password));
        const bool has_port_problem =
            std::find(problems.begin(), problems.end(), "Port must be 1–65535") != problems.end();
        EXPECT_EQ(!has_port_problem, c.valid) << "port text '" << c.port << "'";
    }
}

TEST(ValidateForm, AnyPortTextPassesForOrvoAndSavesZero) {
    const std::string endpoint = valid_endpoint();
    for (const char* port : {"", "0", "-1", "abc", "70000"}) {
        const auto f = form("Dev", endpoint, port, Kind::Orvo, Auth::DeviceIdentity);
        EXPECT_TRUE(validate_form(f).empty()) << port;
        EXPECT_EQ(profile_from_form(f, Uuid::random_v4()).port, 0) << port;
    }
}

TEST(ProfileFromForm, TrimsAndDropsUserWhereTheKindKeepsNone) {
    struct Case {
        Kind kind;
        Auth auth;
        const char* port;
        std::uint16_t saved_port;
        const char* saved_user;
    };
    const Case cases[] = {
        {Kind::Ssh, Auth::PublicKey, " +2222 ", 2222, "alice"},
        {Kind::Rdp, Auth::Password, "3389", 3389, "alice"},
        {Kind::Vnc, Auth::Password, "5901", 5901, ""},
        {Kind::Ssh, Auth::Password, "not a port", 22, "alice"},
        {Kind::Vnc, Auth::Password, "", 5900, ""},
    };
    const Uuid id = Uuid::random_v4();
    for (const auto& c : cases) {
        FormState f = form("  Box\n", " host.example ", c.port, c.kind, c.auth, " alice ");
        f.group = "\tlab ";
        const ConnectionProfile p = profile_from_form(f, id);
        EXPECT_EQ(p.id, id);
        EXPECT_EQ(p.name, "Box");
        EXPECT_EQ(p.host, "host.example");
        EXPECT_EQ(p.group, "lab");
        EXPECT_EQ(p.port, c.saved_port) << kind_label(c.kind);
        EXPECT_EQ(p.user, c.saved_user) << kind_label(c.kind);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.auth, c.auth);
        EXPECT_FALSE(p.favorite);
        EXPECT_EQ(p.last_used, "Never");
        EXPECT_EQ(p.presence, Presence::Unknown);
    }
}

// A sequence of kind choices from a starting form, and what the form holds afterwards.
TEST(WithKind, PortAndAuthenticationFollowTheKind) {
    struct Case {
        const char* name;
        FormState start;
        std::vector<Kind> choices;
        std::string port;
        Auth auth;
    };
    const FormState fresh;
    FormState public_key = fresh;
    public_key.auth = Auth::PublicKey;
    FormState custom_port = fresh;
    custom_port.port = "2222";
    FormState zero_port = fresh;
    zero_port.port = " 0 ";
    const Case cases[] = {
        {"a fresh form's SSH port becomes the VNC port",
         fresh,
         {Kind::Vnc},
         "5900",
         Auth::Password},
        {"each kind's default gives way to the next",
         fresh,
         {Kind::Vnc, Kind::Rdp, Kind::Ssh},
         "22",
         Auth::Password},
        {"VNC keeps a chosen port", custom_port, {Kind::Vnc}, "2222", Auth::Password},
        {"through Orvo the port is emptied, then refilled with the default",
         fresh,
         {Kind::Orvo, Kind::Vnc},
         "5900",
         Auth::Password},
        {"Orvo empties the port and takes the device identity",
         custom_port,
         {Kind::Orvo},
         "",
         Auth::DeviceIdentity},
        {"public key is not allowed for VNC", public_key, {Kind::Vnc}, "5900", Auth::Password},
        {"public key stays allowed for SSH", public_key, {Kind::Ssh}, "22", Auth::PublicKey},
        {"RDP keeps a chosen port", custom_port, {Kind::Rdp}, "2222", Auth::Password},
        {"a zero port becomes the default", zero_port, {Kind::Rdp}, "3389", Auth::Password},
        {"back from Orvo to SSH", fresh, {Kind::Orvo, Kind::Ssh}, "22", Auth::Password},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormState f = c.start;
        f.name = "kept";
        for (Kind k : c.choices) {
            f = with_kind(f, k);
        }
        EXPECT_EQ(f.kind, c.choices.back());
        EXPECT_EQ(f.port, c.port);
        EXPECT_EQ(f.auth, c.auth);
        EXPECT_EQ(f.name, "kept");
    }
}

TEST(WithDevice, TakesNameAndEndpointAndBecomesOrvo) {
    FormState f = form("old", "old-host", "2222", Kind::Ssh, Auth::PublicKey, "ann");
    const DeviceEntry device{"Studio Node", valid_endpoint(), true};
    f = with_device(f, device);
    EXPECT_EQ(f.name, "Studio Node");
    EXPECT_EQ(f.host, device.endpoint_id);
    EXPECT_EQ(f.kind, Kind::Orvo);
    EXPECT_EQ(f.auth, Auth::DeviceIdentity);
    EXPECT_EQ(f.port, "");
    EXPECT_TRUE(validate_form(f).empty());
}

TEST(PortDigits, KeepsAsciiDigitsOnly) {
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"8a0b1", "801"},
        {"", ""},
        {"+22", "22"},
        {" 2 2 ", "22"},
        {"٢٢", ""},
        {"1234567", "1234567"},
        {"-1", "1"},
        {"a\xff"
         "b9",
         "9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(port_digits(c.typed), c.kept) << "typed '" << c.typed << "'";
    }
}

// Which problems of a form show for a given touch state.
TEST(VisibleProblems, EachFieldShowsItsOwnOnceLeftAndAllAfterASave) {
    const std::string endpoint_problem = "Orvo device node must be an exact certified endpoint id.";
    const std::string ssh_auth_problem =
        "SSH profiles support password or public-key authentication.";
    const FormState empty_ssh = form("", "", "0", Kind::Ssh, Auth::DeviceIdentity);
    const FormState bad_orvo = form("", "not-an-id", "", Kind::Orvo, Auth::DeviceIdentity);
    struct Case {
        const char* name;
        FormState input;
        FormTouch touch;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"nothing touched shows nothing", empty_ssh, {}, {}},
        {"name left", empty_ssh, {.name = true}, {"Name is required"}},
        {"host left", empty_ssh, {.host = true}, {"Host is required"}},
        {"port left", empty_ssh, {.port = true}, {"Port must be 1–65535"}},
        {"all fields left: the authentication problem still waits",
         empty_ssh,
         {.name = true, .host = true, .port = true},
         {"Name is required", "Host is required", "Port must be 1–65535"}},
        {"a save attempt shows everything",
         empty_ssh,
         {.submit_attempted = true},
         {"Name is required", "Host is required", "Port must be 1–65535", ssh_auth_problem}},
        {"the endpoint problem belongs to the host", bad_orvo, {.host = true}, {endpoint_problem}},
        {"the endpoint problem waits for the host", bad_orvo, {.name = true}, {"Name is required"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visible_problems(validate_form(c.input), c.touch), c.shown);
    }
}

TEST(FieldToMend, FirstEmptyFieldThenTheOrvoHost) {
    const std::string endpoint = valid_endpoint();
    struct Case {
        const char* name;
        FormState input;
        std::optional<FieldId> field;
    };
    const Case cases[] = {
        {"blank name first", form(" ", "", "", Kind::Ssh, Auth::Password), FieldId::Name},
        {"then an empty host", form("A", " ", "", Kind::Ssh, Auth::Password), FieldId::Host},
        {"an Orvo host that is no endpoint id", form("A", "nope", "", Kind::Orvo, Auth::Password),
         FieldId::Host},
        {"then an empty port", form("A", "h", "  ", Kind::Vnc, Auth::Password), FieldId::Port},
        {"a port out of range leaves focus", form("A", "h", "70000", Kind::Ssh, Auth::Password),
         std::nullopt},
        {"an authentication problem leaves focus", form("A", "h", "22", Kind::Vnc, Auth::PublicKey),
         std::nullopt},
        {"an Orvo form with an empty host", form("A", "", "", Kind::Orvo, Auth::DeviceIdentity),
         FieldId::Host},
        {"a valid Orvo form still names the host",
         form("A", endpoint, "", Kind::Orvo, Auth::DeviceIdentity), FieldId::Host},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(field_to_mend(c.input), c.field);
    }
}

TEST(TabOrder, WalksProtocolTheKindsFieldsAndAuthenticationAndWraps) {
    using Stop = FormStop;
    const Stop protocol = FormChoice::Protocol;
    const Stop auth = FormChoice::Authentication;
    struct Case {
        Kind kind;
        std::optional<Stop> from;
        Stop to;
    };
    const Case cases[] = {
        {Kind::Ssh, std::nullopt, FieldId::Name},
        {Kind::Ssh, protocol, FieldId::Name},
        {Kind::Ssh, FieldId::Name, FieldId::Host},
        {Kind::Ssh, FieldId::Host, FieldId::Port},
        {Kind::Ssh, FieldId::Port, FieldId::User},
        {Kind::Ssh, FieldId::User, FieldId::Group},
        {Kind::Ssh, FieldId::Group, auth},
        {Kind::Ssh, auth, protocol},
        {Kind::Rdp, FieldId::Port, FieldId::User},
        {Kind::Rdp, FieldId::Group, auth},
        {Kind::Vnc, FieldId::Port, FieldId::Group},
        {Kind::Vnc, FieldId::Group, auth},
        {Kind::Vnc, auth, protocol},
        {Kind::Vnc, FieldId::User, FieldId::Host},
        {Kind::Orvo, protocol, FieldId::Name},
        {Kind::Orvo, FieldId::Name, FieldId::Host},
        {Kind::Orvo, FieldId::Host, protocol},
        {Kind::Orvo, auth, FieldId::Host},
        {Kind::Orvo, FieldId::Port, FieldId::Host},
        {Kind::Orvo, FieldId::Search, FieldId::Host},
        {Kind::Ssh, FieldId::Search, FieldId::Host},
        {Kind::Orvo, std::nullopt, FieldId::Name},
    };
    const auto name = [](const std::optional<Stop>& stop) -> std::string {
        if (!stop)
            return "nothing";
        if (const auto* f = std::get_if<FieldId>(&*stop))
            return "field " + std::to_string(static_cast<int>(*f));
        return std::get<FormChoice>(*stop) == FormChoice::Protocol ? "protocol" : "authentication";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kind_label(c.kind)) + " from " + name(c.from));
        EXPECT_EQ(name(next_tab_stop(c.kind, c.from)), name(c.to));
    }
}

TEST(StepChoice, ArrowsAndSpaceWrapAndAnUnofferedValueStartsAtAnEnd) {
    const std::vector<Kind> kinds(std::begin(kOfferedKinds), std::end(kOfferedKinds));
    struct Case {
        const char* name;
        Kind from;
        int step;
        Kind to;
    };
    const Case cases[] = {
        {"right", Kind::Ssh, 1, Kind::Vnc},        {"left", Kind::Vnc, -1, Kind::Ssh},
        {"right wraps", Kind::Orvo, 1, Kind::Ssh}, {"left wraps", Kind::Ssh, -1, Kind::Orvo},
        {"RDP forward", Kind::Rdp, 1, Kind::Ssh},  {"RDP back", Kind::Rdp, -1, Kind::Orvo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(step_choice(std::span<const Kind>(kinds), c.from, c.step), c.to);
    }
    const std::vector<Auth> one{Auth::Password};
    EXPECT_EQ(step_choice(std::span<const Auth>(one), Auth::Password, 1), Auth::Password);
}

}  // namespace
}  // namespace remote
