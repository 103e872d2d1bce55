/*
 * Keeps the diagnostics of a compilation in lists by source and turns them into the JSON compile
 * answer. The free functions find the ApiErrorInfo through the calling thread's Blackboard and
 * forward to it. A diagnostic is first offered to count_again, which looks its hash up among the
 * warnings appended so far, and goes to append only when that answers false. begin_reading
 * separates the parses of a source, so that a second parse does not inflate the counts. At the end
 * to_string formats the lists into a buffer owned by the thread.
 */
#include "compiler/driver/results.hpp"

#include "compiler/builder/debug_id.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

namespace nox::compiler::results {

thread_local std::string api_error_info_buffer;

namespace {

using MessageType = DiagnosticsInfo::MessageType;

ApiErrorInfo& current_results()
{
    Blackboard* const blackboard = gr_ctx.blackboard();
    if (blackboard == nullptr) {
        throw std::logic_error("No compilation runs on this thread: its grammar context has no Blackboard.");
    }
    return *blackboard->results;
}

Sinks& current_sinks()
{
    return current_results().sinks();
}

std::size_t warning_hash(std::string const& source, DiagnosticsInfo const& info)
{
    std::size_t hash = std::hash<std::string>{}(source);
    for (std::size_t const part : {std::hash<std::string>{}(info.message), static_cast<std::size_t>(info.code),
                                   static_cast<std::size_t>(static_cast<std::uint32_t>(info.line)),
                                   static_cast<std::size_t>(static_cast<std::uint32_t>(info.column))}) {
        hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
}

// The type of `info` is not tested, since count_again has turned away all but warnings. The counts
// may differ, because they are what gets added up.
bool same_warning(DiagnosticsInfo const& listed, DiagnosticsInfo const& info)
{
    return listed.type == MessageType::warning && listed.line == info.line && listed.column == info.column &&
           listed.code == info.code && listed.message == info.message;
}

std::uint32_t errors_in(Sinks const& sinks)
{
    std::uint32_t count = 0;
    for (auto const& [name, entries] : sinks) {
        count +=
            static_cast<std::uint32_t>(std::count_if(entries.begin(), entries.end(), [](DiagnosticsInfo const& info) {
                // Each entry counts as one, whatever its own count; markers, notes and warnings do
                // not make a compilation fail.
                return info.type == MessageType::error;
            }));
    }
    return count;
}

} // namespace

void ApiErrorInfo::reset()
{
    // This empties the buffer of the calling thread, not something the object owns, so a text that
    // to_string returned on this thread is lost here.
    api_error_info_buffer.clear();
    sinks_.clear();
    // The places are indexes into the lists just removed, so they have to go with them.
    warnings_.clear();
    readings_.clear();
}

bool ApiErrorInfo::count_again(std::string const& source, DiagnosticsInfo const& info)
{
    if (info.type != MessageType::warning || warnings_.empty()) {
        return false;
    }
    auto const list = sinks_.find(source);
    if (list == sinks_.end()) {
        return false;
    }
    std::uint64_t const reading = reading_of(source);
    auto const [first, stop] = warnings_.equal_range(warning_hash(source, info));
    for (auto place = first; place != stop; ++place) {
        WarningPlace& at = place->second;
        // The lists can be changed through sinks(), so the index may lie past the end or name
        // another entry by now.
        if (at.index < list->second.size() && same_warning(list->second[at.index], info)) {
            // The first report in a new reading starts again from 0. If one reading reports a
            // warning 3 times and the next 2 times, at.count goes 3, 1, 2 while the entry stays at
            // 3; a third reading with 5 reports raises it to 5.
            if (at.reading != reading) {
                at.reading = reading;
                at.count = 0;
            }
            // The sum stops at the largest value instead of wrapping. With at.count 4294967290
            // only 5 more fit, so adding 10 gives 4294967295.
            at.count = info.count > std::numeric_limits<std::uint32_t>::max() - at.count
                           ? std::numeric_limits<std::uint32_t>::max()
                           : at.count + info.count;
            std::uint32_t& count = list->second[at.index].count;
            count = std::max(count, at.count);
            return true;
        }
    }
    return false;
}

void ApiErrorInfo::append(std::string const& source, DiagnosticsInfo info)
{
    std::vector<DiagnosticsInfo>& list = sinks_[source];
    if (info.type == MessageType::warning) {
        // The place is taken before push_back, while list.size() is still the index the new entry
        // will get and `info` has not been moved from.
        warnings_.emplace(warning_hash(source, info), WarningPlace{list.size(), reading_of(source), info.count});
    }
    list.push_back(std::move(info));
}

void ApiErrorInfo::begin_reading(std::string const& source)
{
    // A source not begun yet starts at 0, so its first call makes this 1; warnings recorded
    // earlier keep reading 0.
    ++readings_[source];
}

std::uint64_t ApiErrorInfo::reading_of(std::string const& source) const
{
    auto const found = readings_.find(source);
    return found == readings_.end() ? 0 : found->second;
}

Sinks& sinks()
{
    return current_sinks();
}

std::vector<DiagnosticsInfo>& sink(std::string const& name)
{
    // Asking for a name creates its list, which then shows up in the answer as an empty array even
    // if nothing is recorded.
    return current_sinks()[name];
}

bool count_again(std::string const& source, DiagnosticsInfo const& info)
{
    return current_results().count_again(source, info);
}

void append(std::string const& source, DiagnosticsInfo info)
{
    current_results().append(source, std::move(info));
}

bool has_errors()
{
    return count_errors() != 0;
}

std::uint32_t count_errors()
{
    Blackboard const* const blackboard = gr_ctx.blackboard();
    return blackboard == nullptr ? 0 : errors_in(blackboard->results->sinks());
}

// The JSON object sorts its keys by name, so the order of the assignments below does not affect
// the output.
nlohmann::json format_results(Sinks const& sinks)
{
    nlohmann::json formatted = nlohmann::json::object();
    for (auto const& [name, entries] : sinks) {
        nlohmann::json list = nlohmann::json::array();
        for (DiagnosticsInfo const& info : entries) {
            nlohmann::json entry = nlohmann::json::object();
            if (info.line != -1) {
                entry["line"] = info.line;
                entry["column"] = info.column;
            }
            entry["msg"] = shown_message(info);
            entry["type"] = diagnostic_type_to_string(info);
            if (info.code != 0) {
                entry["code"] = info.code;
            }
            list.push_back(std::move(entry));
        }
        // A source named in another encoding than UTF-8 is named with its
        // bad bytes as "\xE9": readable, and apart from a name differing in
        // them.
        formatted[shown_name(name)] = std::move(list);
    }
    return formatted;
}

char const* to_string(Blackboard const& blackboard)
{
    Sinks const& sinks = blackboard.results->sinks();
    nlohmann::json answer = nlohmann::json::object();
    answer["return"] = errors_in(sinks) == 0;
    answer["sink"] = format_results(sinks);
    // An indent of -1 gives compact output. The replace handler is needed because dump would
    // otherwise throw on text that is not valid UTF-8.
    std::string text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The previous answer moves into the local `text` and dies with it on return, so a pointer
    // from an earlier call on this thread must not be used any more.
    api_error_info_buffer.swap(text);
    return api_error_info_buffer.c_str();
}

} // namespace nox::compiler::results
