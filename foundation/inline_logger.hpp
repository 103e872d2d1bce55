#pragma once
// Inline loggers: a record is one logger object that its caller fills with
// key/value entries and that writes itself when its life ends. A caller that
// takes its logger as a template argument gets no logging code at all with
// CodeNotThere.

#include <boost/any.hpp>

#include <map>
#include <ostream>
#include <string>
#include <type_traits>

namespace nox::log::inline_logger {

class BaseLogger {
public:
    BaseLogger() = default;
    BaseLogger(BaseLogger const&) = delete;
    BaseLogger& operator=(BaseLogger const&) = delete;
    // Writes nothing: the derived record decides what and where.
    virtual ~BaseLogger();

    // Sets (or replaces) the entry `key`.
    BaseLogger& operator()(std::string const& key, boost::any value)
    {
        entries[key] = std::move(value);
        return *this;
    }

    // Keys in ascending byte order.
    std::map<std::string, boost::any> entries;
};

// The policy without records.
struct CodeNotThere {};

// Whether a logging policy writes records at all.
template <typename Logger>
inline constexpr bool writes_records = !std::is_same_v<Logger, CodeNotThere>;

// Writes the value by its held type: std::string as it is, char const* as a
// C text (null sets the stream's bad bit), int, unsigned int and unsigned
// long in decimal; any other type (a boolean, an empty value) writes nothing.
std::ostream& print_variable(std::ostream& out, boost::any const& value);

} // namespace nox::log::inline_logger
