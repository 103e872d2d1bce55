/*
 * Keeps the error text of each grammar rule in a map and looks it up by rule name. The local
 * checked() turns a null text into an exception before a std::string could be built from it, and
 * check_entry compares a message with the stored one without changing the table.
 */
#include "compiler/driver/parser_diagnostics.hpp"

#include <iostream>
#include <stdexcept>

namespace nox::compiler {

namespace {

char const* checked(char const* text, char const* what)
{
    if (text == nullptr) {
        throw std::invalid_argument(std::string("grammar diagnostics: null ") + what);
    }
    return text;
}

} // namespace

void Diagnostics::add(char const* name, char const* message)
{
    // emplace leaves an existing entry alone, so a second message under the same name has no
    // effect.
    table_.emplace(checked(name, "rule name"), checked(message, "message"));
}

char const* Diagnostics::operator[](char const* name) const
{
    auto const found = table_.find(checked(name, "rule name"));
    return found == table_.end() ? nullptr : found->second.c_str();
}

bool check_entry(std::map<std::string, std::string> const& table, char const* name, char const* message)
{
    checked(message, "message");
    auto const found = table.find(checked(name, "rule name"));
    if (found == table.end() || found->second == message) {
        return true;
    }
    std::cerr << "grammar error: [" << name << "] already in the error messages with another message: [" << message
              << "] and [" << found->second << "]";
    return false;
}

} // namespace nox::compiler
