#include "compiler/driver/results.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace nox::compiler::results {

thread_local std::string api_error_info_buffer;

namespace {

using MessageType = DiagnosticsInfo::MessageType;

Sinks& current_sinks()
{
    Blackboard* const blackboard = gr_ctx.blackboard();
    if (blackboard == nullptr) {
        throw std::logic_error("No compilation runs on this thread: its grammar context has no Blackboard.");
    }
    return blackboard->results->sinks();
}

std::uint32_t errors_in(Sinks const& sinks)
{
    std::uint32_t count = 0;
    for (auto const& [name, entries] : sinks) {
        count +=
            static_cast<std::uint32_t>(std::count_if(entries.begin(), entries.end(), [](DiagnosticsInfo const& info) {
                return info.type == MessageType::error;
            }));
    }
    return count;
}

} // namespace

void ApiErrorInfo::reset()
{
    api_error_info_buffer.clear();
    sinks_.clear();
}

Sinks& sinks()
{
    return current_sinks();
}

std::vector<DiagnosticsInfo>& sink(std::string const& name)
{
    return current_sinks()[name];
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
            entry["msg"] = info.message;
            entry["type"] = diagnostic_type_to_string(info);
            if (info.code != 0) {
                entry["code"] = info.code;
            }
            list.push_back(std::move(entry));
        }
        formatted[name] = std::move(list);
    }
    return formatted;
}

char const* to_string(Blackboard const& blackboard)
{
    Sinks const& sinks = blackboard.results->sinks();
    nlohmann::json answer = nlohmann::json::object();
    answer["return"] = errors_in(sinks) == 0;
    answer["sink"] = format_results(sinks);
    std::string text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    api_error_info_buffer.swap(text);
    return api_error_info_buffer.c_str();
}

} // namespace nox::compiler::results
