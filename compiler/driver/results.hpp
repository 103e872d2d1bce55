#pragma once
// The results of one compilation (the diagnostics recorded per source) and
// the compile answer built from them: compact JSON
// {"return":<no error recorded>,"sink":{<source>:[{"code","column","line",
// "msg","type"}...]}} written into a per-thread buffer. A warning reported
// again at its position with its code and text is listed once, its "msg"
// followed by " (reported N times)"; reading a source again (the rule tests
// parse it after the build) does not add to N.
//
// The free functions read the results of the Blackboard the calling thread's
// grammar context points at. `sink` runs inside the diagnostics mutex; the
// others run where no worker thread records (between passes, at the end).

#include "compiler/driver/diagnostics_info.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace nox::compiler {

class Blackboard;

namespace results {

// Source name -> its diagnostics in recording order; ordered by name.
using Sinks = std::map<std::string, std::vector<DiagnosticsInfo>>;

class ApiErrorInfo {
public:
    Sinks& sinks() { return sinks_; }
    Sinks const& sinks() const { return sinks_; }
    // Empties the calling thread's answer buffer and removes every sink.
    void reset();

    // When `info` is a warning that the list of `source` holds already (same
    // line, column, code and text): counts it there once more (by its own
    // count) and answers true; else false, and nothing changes. A warning
    // that an earlier reading of the source listed counts by the most times
    // one reading reported it: a source parsed again reports its warnings
    // again, which are no repetitions.
    bool count_again(std::string const& source, DiagnosticsInfo const& info);
    // Appends `info` to the list of `source` (made when new).
    void append(std::string const& source, DiagnosticsInfo info);
    // Starts another reading of `source` (a parse of it); until the first,
    // all its warnings count as one reading's.
    void begin_reading(std::string const& source);

private:
    // A warning appended: its place in its source's list, and how often the
    // reading of the source that last reported it did so.
    struct WarningPlace {
        std::size_t index;
        std::uint64_t reading;
        std::uint32_t count;
    };

    std::uint64_t reading_of(std::string const& source) const;

    Sinks sinks_;
    // The place of each warning appended, by the hash of its source,
    // position, code and text: a rule can report one warning hundreds of
    // thousands of times. A place is confirmed by the entry it names (the
    // lists are open to change through sinks()).
    std::unordered_multimap<std::size_t, WarningPlace> warnings_;
    // The current reading of each source begun.
    std::map<std::string, std::uint64_t, std::less<>> readings_;
};

// The answer of the last compilation run on this thread.
extern thread_local std::string api_error_info_buffer;

// The current compilation's sinks; throws std::logic_error without a Blackboard.
Sinks& sinks();
// The list for `name`, made empty when new; throws std::logic_error without a Blackboard.
std::vector<DiagnosticsInfo>& sink(std::string const& name);
// ApiErrorInfo::count_again and ApiErrorInfo::append of the current
// compilation; throw std::logic_error without a Blackboard.
bool count_again(std::string const& source, DiagnosticsInfo const& info);
void append(std::string const& source, DiagnosticsInfo info);
// Whether, and how many, diagnostics of type error are recorded; none without a Blackboard.
bool has_errors();
std::uint32_t count_errors();

// The value of "sink": one array per source; "line" and "column" only when
// the line is not -1, "code" only when not 0; "msg" as shown_message.
nlohmann::json format_results(Sinks const& sinks);

// Writes the answer of `blackboard` (the compilation the calling thread's
// context points at) into this thread's buffer and returns its text, valid
// until the buffer changes on this thread. Texts that are not valid UTF-8
// (an application message, a source name) come out with U+FFFD in place of
// the bad bytes.
char const* to_string(Blackboard const& blackboard);

} // namespace results
} // namespace nox::compiler
