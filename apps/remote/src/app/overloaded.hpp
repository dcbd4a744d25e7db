#pragma once
// One visitor from a set of lambdas: std::visit(Overloaded{[](const A&) {…}, …}, value).
// Without a generic lambda among them, an alternative nobody handles does not compile.

namespace remote {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace remote
