#pragma once
// The process-wide logger list. A logger is a callback registered for one
// logger id at one level; a log site formats its message only when some
// logger of its id has a level at or above the message's, and hands it to
// every such logger. The list takes no lock: loggers are added or changed
// only while no other call into the library runs.

#include <cstdint>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace nox::wlog {

// Level values, compared as numbers: error < info < warning < debug < trace.
enum Level : std::uint16_t {
    error = 1,
    info = 2,
    warning = 4,
    debug = 8,
    trace = 16,
};

constexpr std::uint16_t runtime_logger_id = 256;
constexpr std::uint16_t compiler_logger_id = 4096;

using Callback = std::function<void(std::uint16_t level, char const* message)>;

struct Logger {
    std::uint16_t id;
    std::uint16_t level;
    Callback callback; // never empty
};

// The list in registration order; empty at load.
std::vector<Logger>& loggers();

bool has_logger(std::uint16_t id);
// The first logger of `id`, or null.
Logger* get_logger(std::uint16_t id);

// Stores the value of one of the five level words (lower case, exact) and
// returns true; any other word returns false and leaves `level` unchanged.
bool to_value(char const* word, std::uint16_t& level);
// The name of the first of the bits 16, 8, 2, 1, 4 that is set; "" for none.
char const* level_name(std::uint16_t const& level);
// Sets the level of the first logger of `id` from a level word; false when
// there is no such logger or the word is no level word.
bool set_level(std::uint16_t id, char const* word);
void add_logger(Logger logger);

// Writes "[HH:MM:SS.nnnnnnnnn]:LEVEL:message" and a newline to standard
// output (local time) and flushes.
void default_logger(std::uint16_t level, char const* message);

// Reads VELMOR_LOG_LEVEL once per process (whoever calls first) and adds one
// standard-output logger for the runtime id at the widest level it names.
void set_environment_logger();
// The set-up itself: the value is lower-cased and split at '|'; "fatal",
// "plugin" and empty pieces add nothing; any other unknown piece prints a
// warning on standard error.
void set_environment_logger_once();
extern std::once_flag environment_logger_flag;

// A log site: calls `format(std::ostream&)` at most once, and only when a
// logger of `id` accepts `level`; every such logger receives the message.
template <typename Format>
void log(std::uint16_t id, std::uint16_t level, Format&& format)
{
    std::string message;
    bool formatted = false;
    for (Logger const& logger : loggers()) {
        if (logger.id != id || logger.level < level) {
            continue;
        }
        if (!formatted) {
            std::ostringstream text;
            format(static_cast<std::ostream&>(text));
            message = text.str();
            formatted = true;
        }
        logger.callback(level, message.c_str());
    }
}

} // namespace nox::wlog

// NOX_LOG(nox::wlog::runtime_logger_id, nox::wlog::debug, "loaded " << name);
#define NOX_LOG(id, level, stream_expression)                                                                          \
    ::nox::wlog::log((id), (level), [&](std::ostream& nox_log_stream_) { nox_log_stream_ << stream_expression; })
