/*
 * Keeps the registered log callbacks in one list and fills it from two sources.
 * set_environment_logger turns the level words of VELMOR_LOG_LEVEL into a single logger that
 * prints through default_logger, while the C functions at the end add a caller's callback or
 * change a level. Both sources read level words with to_value and end in the same list, which log
 * sites then walk.
 */
#include "foundation/logger.hpp"

#include "foundation/case_folding.hpp"
#include "foundation/static_init.hpp"
#include "foundation/string_utils.hpp"

#include "nox_api_logging.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string_view>

namespace nox::wlog {

// std::once_flag has a constexpr constructor, so the flag is usable before any dynamic initialiser
// runs.
VELMOR_CONSTINIT std::once_flag environment_logger_flag;

std::vector<Logger>& loggers()
{
    static std::vector<Logger> _loggers;
    return _loggers;
}

bool has_logger(std::uint16_t id)
{
    return get_logger(id) != nullptr;
}

// The pointer leads into the vector, so a later add_logger may reallocate and leave it dangling;
// use it at once and do not store it.
Logger* get_logger(std::uint16_t id)
{
    for (Logger& logger : loggers()) {
        if (logger.id == id) {
            return &logger;
        }
    }
    return nullptr;
}

bool to_value(char const* word, std::uint16_t& level)
{
    struct Entry {
        std::string_view word;
        Level value;
    };
    static constexpr Entry words[] = {
        {"error", error}, {"info", info}, {"warning", warning}, {"debug", debug}, {"trace", trace}};
    if (word == nullptr) {
        return false;
    }
    for (Entry const& entry : words) {
        // string_view compares the characters, not the addresses.
        if (entry.word == word) {
            // Written only on a match; set_level relies on this, as it passes the logger's own
            // level field.
            level = entry.value;
            return true;
        }
    }
    return false;
}

// Tests bits rather than comparing values, so a combined value gets the name tested first: 24
// gives "TRACE", and 6 gives "INFO" although warning is the higher bit.
char const* level_name(std::uint16_t const& level)
{
    if (level & trace) {
        return "TRACE";
    }
    if (level & debug) {
        return "DEBUG";
    }
    if (level & info) {
        return "INFO";
    }
    if (level & error) {
        return "ERROR";
    }
    if (level & warning) {
        return "WARNING";
    }
    return "";
}

bool set_level(std::uint16_t id, char const* word)
{
    Logger* logger = get_logger(id);
    return logger != nullptr && to_value(word, logger->level);
}

void add_logger(Logger logger)
{
    loggers().push_back(std::move(logger));
}

void default_logger(std::uint16_t level, char const* message)
{
    auto const now = std::chrono::system_clock::now().time_since_epoch();
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
    auto const nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds);
    std::time_t const time = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&time, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%T", &local);
    // One write per line keeps lines from several threads mostly whole.
    std::ostringstream line;
    line << '[' << clock << '.';
    // The width holds for the next output only, so it is set after the dot; 5 ms then prints as
    // 005000000.
    line.width(9);
    line.fill('0');
    line << nanoseconds.count() << "]:" << level_name(level) << ':' << message << '\n';
    std::cout << line.str() << std::flush;
}

void set_environment_logger()
{
    // Concurrent callers wait until the first has finished. If the set-up throws, the flag stays
    // unset and the next call tries again.
    std::call_once(environment_logger_flag, set_environment_logger_once);
}

void set_environment_logger_once()
{
    char const* value = std::getenv("VELMOR_LOG_LEVEL");
    if (value == nullptr) {
        return;
    }
    // One logger at the widest level named: a logger per level word would
    // print every line once per word that admits it.
    std::uint16_t widest = 0;
    // Split before lower-casing ('|' is never part of a multi-byte
    // character), so a piece that is not UTF-8 spoils only itself.
    for (std::string piece : nox::string::split_vector(value, '|', false)) {
        try {
            piece = nox::string::to_lower(piece);
        } catch (std::exception const&) {
            // Kept as it is: no level word, so it gets its warning.
        }
        std::uint16_t level = 0;
        if (to_value(piece.c_str(), level)) {
            // "Info|DEBUG" gives 2, then 8, so the one logger gets level 8 and accepts everything
            // but trace.
            widest = std::max(widest, level);
        } else if (piece != "fatal" && piece != "plugin" && !piece.empty()) {
            std::cerr << "Warning: Invalid VELMOR_LOG_LEVEL level [" << piece
                      << "], valid values: trace,debug,info,warning,error,fatal" << std::endl;
        }
    }
    if (widest != 0) {
        add_logger(Logger{runtime_logger_id, widest, default_logger});
    }
}

} // namespace nox::wlog

extern "C" {

VELMOR_API bool nox_api_add_logger(int id, const char* level, nox_logger_callback callback)
{
    std::uint16_t value = 0;
    // A null callback is refused: log sites call every logger unconditionally.
    if (callback == nullptr || !nox::wlog::to_value(level, value)) {
        return false;
    }
    // Copying the callback or growing the list may throw, and an exception must not leave a
    // function called from C.
    try {
        nox::wlog::add_logger(nox::wlog::Logger{static_cast<std::uint16_t>(id), value, callback});
    } catch (...) {
        return false;
    }
    return true;
}

VELMOR_API bool nox_api_set_logger(int id, const char* level)
{
    // The id is cut to 16 bits, so 65792 reaches the same loggers as 256. An unknown id or a null
    // word gives false.
    return nox::wlog::set_level(static_cast<std::uint16_t>(id), level);
}

VELMOR_API const char* nox_api_level_name(const unsigned short* level)
{
    // Points to a string literal, so the caller must not free it.
    return level == nullptr ? "" : nox::wlog::level_name(*level);
}

} // extern "C"
