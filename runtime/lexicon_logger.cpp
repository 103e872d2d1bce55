/*
 * Writes one trace record to standard error at the moment its logger is destroyed. The destructor
 * passes the gathered entries to a single writer, which prefers a message over an action and lets
 * the action's text choose the layout.
 */
#include "runtime/lexicon_logger.hpp"

#include <iostream>
#include <string>

namespace nox {

namespace {

using log::inline_logger::print_variable;

// The entry `key`, or null.
boost::any const* entry(std::map<std::string, boost::any> const& entries, char const* key)
{
    auto const found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second;
}

bool holds_text(boost::any const& value)
{
    // The type match is exact, so both forms callers store are tested: "msg" arrives as a
    // std::string, "action" as a char const*.
    return value.type() == typeid(std::string) || value.type() == typeid(char const*);
}

// A text value as a std::string; a null C text reads as empty.
std::string text_of(boost::any const& value)
{
    if (auto const* text = boost::any_cast<std::string>(&value)) {
        return *text;
    }
    if (auto const* c_text = boost::any_cast<char const*>(&value); c_text != nullptr && *c_text != nullptr) {
        return *c_text;
    }
    return {};
}

void write_record(std::map<std::string, boost::any> const& entries)
{
    std::ostream& out = std::cerr;
    if (auto const* message = entry(entries, "msg"); message != nullptr && holds_text(*message)) {
        print_variable(out, *message);
        // Only the key's presence counts: "endl" stored as false still ends the line.
        if (entry(entries, "endl") != nullptr) {
            out << std::endl;
        }
        return;
    }
    auto const* action = entry(entries, "action");
    if (action == nullptr) {
        return;
    }
    auto const value = [&](char const* key) -> boost::any const& {
        // Static because the lambda returns a reference, which must outlive the call when the key
        // is absent.
        static boost::any const none;
        auto const* found = entry(entries, key);
        return found == nullptr ? none : *found;
    };
    std::string const kind = text_of(*action);
    if (kind == "lookup") {
        out << '[';
        print_variable(out, value("input")) << "]:";
        print_variable(out, value("word")) << std::endl;
    } else if (kind == "result") {
        out << "[result]:" << std::endl;
        print_variable(out << " - length    :", value("end_match_offset")) << std::endl;
        print_variable(out << " - uri       :", value("uri")) << std::endl;
        print_variable(out << " - total     :", value("total")) << std::endl;
    } else {
        // Map order, not insertion order: keys "b", "action", "a" print as a, action, b.
        for (auto const& [key, item] : entries) {
            print_variable(out << ' ' << key << ':', item) << std::endl;
        }
    }
}

} // namespace

// Closing the record's scope triggers the write, so insert_outputs emits its lookup line before
// that position's results.
LexiconLogger::~LexiconLogger()
{
    // A failing write must not leave a destructor.
    try {
        write_record(entries);
    } catch (...) {}
}

} // namespace nox
