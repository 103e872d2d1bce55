/*
 * Reaches plug-in functions by a three-name URI and turns their C-style answers and error records
 * into strings and exceptions. A call splits the URI, gets the plug-in from the engine, clears
 * both error records, calls the entry point, and lets take_answer copy and free the answer before
 * an error is raised. The routes through call_function_context first send the plug-in the thread's
 * match context, so set_match_context has to run before them; call sends none. The match context
 * and the callback error record are kept per thread, so calls on different threads do not mix
 * them.
 */
#include "functions/plugin_calls.hpp"

#include "document/blackboard.hpp"
#include "engine/engine_interface.hpp"
#include "foundation/logger.hpp"
#include "foundation/unicode.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace nox::plugins {

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// The three names of a function URI.
struct UriParts {
    std::string plugin;
    std::string module;
    std::string function;
};

// False unless splitting at ':' without empty pieces leaves exactly three.
bool split_uri(std::string const& uri, UriParts& parts)
{
    // Views into uri, copied into parts only on success; parts stays untouched for a malformed
    // URI.
    std::array<std::string_view, 3> pieces;
    std::size_t count = 0;
    std::string_view rest(uri);
    // "::python::mod::run" leaves python, mod and run, since the empty pieces are skipped. "a:b:c"
    // passes as well, "::a::b" fails with two pieces, and a fourth name fails at once.
    while (!rest.empty()) {
        std::size_t const colon = rest.find(':');
        std::string_view const piece = rest.substr(0, colon);
        if (!piece.empty()) {
            if (count == pieces.size()) {
                return false;
            }
            pieces[count++] = piece;
        }
        // npos + 1 wraps to 0, so without this break nothing would be removed and the last piece
        // would be read again, until the count overran and the URI was refused.
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    if (count != pieces.size()) {
        return false;
    }
    parts.plugin.assign(pieces[0]);
    parts.module.assign(pieces[1]);
    parts.function.assign(pieces[2]);
    return true;
}

void log_malformed(std::string const& uri)
{
    NOX_LOG(log_id, wlog::error,
            "[PLUGIN]:"
                << "Uri name does not match the plugin format call ::(.+)::(.+)::(.+) '" << uri << "'");
}

void log_not_loaded(std::string const& uri)
{
    NOX_LOG(log_id, wlog::info,
            "Either plugin not loaded or uri name does not start with :: from annotation '" << uri << "'");
}

// The two call paths log a plug-in they cannot get differently: the routes
// with a match context name the annotation when the engine has no such
// plug-in; the direct call names the plug-in only when the lookup fails.
enum class Route { with_context, direct };

// The plug-in a URI names, with the URI's module and function in `parts`;
// null, after the route's log lines, for a malformed URI or a plug-in the
// engine cannot give.
std::shared_ptr<velmor::plugins::API> find_plugin(EngineInterface const* engine, std::string const& uri, Route route,
                                                  UriParts& parts)
{
    if (!split_uri(uri, parts)) {
        log_malformed(uri);
        return nullptr;
    }
    std::shared_ptr<velmor::plugins::API> plugin;
    try {
        if (engine != nullptr) {
            plugin = engine->get_plugin(parts.plugin);
        }
    } catch (std::out_of_range const&) {
        if (route == Route::direct) {
            NOX_LOG(log_id, wlog::error, "Error cannot find plugin:" << parts.plugin);
        }
        log_not_loaded(uri);
        return nullptr;
    }
    if (plugin == nullptr && route == Route::with_context) {
        NOX_LOG(log_id, wlog::error, "Error cannot find plugin:" << parts.plugin << " from annotation " << uri);
    }
    return plugin;
}

// Raises what a callback recorded during the operation on `uri`, with its
// code and the URI in its message, and clears it.
void raise_callback_error(std::string const& uri)
{
    nox_exception& recorded = callback_error();
    if (recorded.code == 0) {
        return;
    }
    std::string const message =
        "A plug-in callback failed during " + uri + ": " + velmor::common::error_message(recorded);
    nox_exception raised = cleared_error();
    raised.code = recorded.code;
    // Cleared before raising, so a thrown exception leaves no old error behind in the thread's
    // record.
    recorded = cleared_error();
    // copy writes no terminator. In a buffer of 8, a message of 20 characters is cut to 7 with the
    // zero at index 7; one of 3 characters ends at index 3.
    message.copy(raised.message, sizeof raised.message - 1);
    raised.message[std::min(message.size(), sizeof raised.message - 1)] = '\0';
    velmor::common::handle_exception(raised);
}

// Copies the answer, gives it back to the plug-in, then raises a callback's
// error, else the record's: an answer that comes with an error is freed and
// dropped.
std::string take_answer(velmor::plugins::API& plugin, char* answer, nox_exception const& error, std::string const& uri)
{
    std::string result;
    if (answer == nullptr) {
        NOX_LOG(log_id, wlog::debug,
                "[PLUGIN]:"
                    << "[RETURN]"
                    << "NULLPTR");
    } else {
        // The copy may throw for lack of memory; the plug-in's string must then still be given
        // back.
        try {
            result = answer;
        } catch (...) {
            plugin.free_string(answer);
            throw;
        }
        NOX_LOG(log_id, wlog::debug,
                "[PLUGIN]:"
                    << "[RETURN][" << result << "]");
        plugin.free_string(answer);
    }
    // The answer is already freed, so neither raise can leak it. The callback's error comes first
    // and hides the record's if both are set.
    raise_callback_error(uri);
    velmor::common::handle_exception(error);
    return result;
}

} // namespace

nox_exception& callback_error()
{
    static thread_local nox_exception recorded = cleared_error();
    return recorded;
}

runtime::Context& get_match_context()
{
    static thread_local runtime::Context context;
    return context;
}

// Copies these five members and no others: rule_id, for one, is not carried over. The context
// stays in place after a call, so it has to be set afresh for another match.
void set_match_context(runtime::Context const& context)
{
    runtime::Context& current = get_match_context();
    current.blackboard = context.blackboard;
    current.name = context.name;
    current.sentence = context.sentence;
    current.concept = context.concept;
    current.capture = context.capture;
}

void set_plugin_context(velmor::plugins::API& plugin)
{
    runtime::Context const& current = get_match_context();
    // The record lives only until this function returns, so its address is good just for the
    // length of set_context.
    velmor::plugins::MatchContext const record{current.blackboard, current.sentence, current.capture, current.concept};
    plugin.set_context(&record);
}

// entry is a pointer to a member function, which lets opening, closing and triggering share one
// path.
std::string call_function_context(EngineInterface const* engine, Entry entry, std::string const& uri,
                                  DataObjects const& data)
{
    NOX_LOG(log_id, wlog::debug,
            "[PLUGIN]:"
                << "call_function " << uri);
    UriParts parts;
    // This shared pointer keeps the plug-in alive until take_answer has freed the answer through
    // it.
    std::shared_ptr<velmor::plugins::API> const plugin = find_plugin(engine, uri, Route::with_context, parts);
    if (plugin == nullptr) {
        return {};
    }
    NOX_LOG(log_id, wlog::debug,
            "[PLUGIN]:"
                << "before set_plugin_context " << uri);
    set_plugin_context(*plugin);
    NOX_LOG(log_id, wlog::debug,
            "[PLUGIN]:"
                << "afther set_plugin_context " << uri);
    nox_exception error = cleared_error();
    // Without this, an error left by an earlier operation on the thread would be raised as this
    // one's.
    callback_error() = cleared_error();
    char* const answer = ((*plugin).*entry)(parts.module.c_str(), parts.function.c_str(), data, &error);
    return take_answer(*plugin, answer, error, uri);
}

std::string open_document(EngineInterface const* engine, std::string const& uri, DataObjects const& data)
{
    return call_function_context(engine, &velmor::plugins::API::open_document, uri, data);
}

std::string close_document(EngineInterface const* engine, std::string const& uri, DataObjects const& data)
{
    return call_function_context(engine, &velmor::plugins::API::close_document, uri, data);
}

std::string trigger(Blackboard& document, std::string const& uri, DataObjects const& data)
{
    // A document that forbids plug-ins gets the same empty text as a plug-in that cannot be found,
    // so callers cannot tell the two apart by the answer.
    if (!document.allow_plugins()) {
        return {};
    }
    return call_function_context(document.engine(), &velmor::plugins::API::trigger, uri, data);
}

// context.name serves as the URI of the function to run.
std::string PluginHandler::operator()(runtime::Context const& context) const
{
    set_match_context(context);
    if (context.blackboard == nullptr) {
        return {};
    }
    return trigger(*context.blackboard, context.name, DataObjects());
}

// Returns the argument itself, so a caller that passes a temporary must not keep the reference
// beyond that statement.
std::string const& checked_answer(std::string const& answer, std::string const& uri, std::string_view rule_id)
{
    if (string::unicode::is_utf8(answer)) {
        return answer;
    }
    std::string message = "The plug-in function " + uri + " answered a text that is not valid UTF-8.";
    if (!rule_id.empty()) {
        message += " [rule ";
        message += rule_id;
        message += ']';
    }
    throw std::invalid_argument(message);
}

std::string call(EngineInterface const* engine, std::string const& uri, DataObjects const& data)
{
    NOX_LOG(log_id, wlog::debug, "call " << uri);
    UriParts parts;
    std::shared_ptr<velmor::plugins::API> const plugin = find_plugin(engine, uri, Route::direct, parts);
    if (plugin == nullptr) {
        return {};
    }
    nox_exception error = cleared_error();
    callback_error() = cleared_error();
    char* const answer = plugin->call(parts.module.c_str(), parts.function.c_str(), data, &error);
    return take_answer(*plugin, answer, error, uri);
}

std::string call(EngineInterface const* engine, std::string const& uri)
{
    return call(engine, uri, DataObjects());
}

} // namespace nox::plugins
