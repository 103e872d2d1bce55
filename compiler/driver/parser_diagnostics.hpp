#pragma once
// The messages the grammars give for their rules: grammar rule name -> the
// message reported when that rule (or the element it names) is missing. Each
// thread's grammar context holds one table; grammars fill it every time they
// are built, and the first message registered under a name stays.

#include <map>
#include <string>

namespace nox::compiler {

class Diagnostics {
public:
    using Table = std::map<std::string, std::string>;

    // Registers `message` under `name` unless the name has one already.
    // Null texts throw std::invalid_argument.
    void add(char const* name, char const* message);

    // The message registered under `name`, or null. The text stays valid for
    // the life of the table. A null name throws std::invalid_argument.
    char const* operator[](char const* name) const;

    Table const& table() const { return table_; }

private:
    Table table_;
};

// True when `name` is free in `table` or registered there with `message`;
// otherwise writes the conflict to standard error (no line break) and answers
// false. Null texts throw std::invalid_argument.
bool check_entry(std::map<std::string, std::string> const& table, char const* name, char const* message);

} // namespace nox::compiler
