#pragma once
// Calls into plug-ins by function URI ("::" plug-in "::" module "::"
// function; the URI is split at every ':' with empty pieces dropped and must
// give three names), and the per-thread match context they are called for.
//
// Every call clears an error record (and the thread's callback error), calls
// the plug-in, copies a non-null answer up to its first NUL and hands it back
// to free_string, then raises a callback's error or else the exception of the
// record's code (velmor::common::handle_exception). A
// malformed URI or a missing plug-in is logged and answers the empty text.

#include "functions/call_context.hpp"
#include "nox_exception.h"
#include "velmor_plugin.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nox {
class Blackboard;
class EngineInterface;
} // namespace nox

namespace nox::plugins {

using DataObjects = std::vector<velmor::plugins::DataObject>;

// One of the plug-in operations open_document, close_document, call and
// trigger.
using Entry = char* (velmor::plugins::API::*)(char const*, char const*, DataObjects const&, nox_exception*) noexcept;

// A record with code 0 and an empty message.
inline nox_exception cleared_error()
{
    nox_exception error;
    error.code = 0;
    error.message[0] = '\0';
    return error;
}

// The calling thread's record of a failure inside a plug-in callback. The
// callbacks never throw into a plug-in (its operations are noexcept): the
// first callback that fails during an operation records its error here and
// answers its neutral value. The call routes clear the record before each
// operation and raise it, naming the function URI, once the operation has
// returned.
nox_exception& callback_error();

// The calling thread's match context (empty on a thread's first use).
runtime::Context& get_match_context();
// Overwrites the thread's document, name, sentence, concept and capture with
// those of `context`; its arguments are never taken.
void set_match_context(runtime::Context const& context);

// Passes the thread's match context to the plug-in's set_context.
void set_plugin_context(velmor::plugins::API& plugin);

// The route of open_document, close_document and trigger: the plug-in of the
// URI is told the thread's match context right before `entry` is called. A
// null engine has no plug-in.
std::string call_function_context(EngineInterface const* engine, Entry entry, std::string const& uri,
                                  DataObjects const& data);

std::string open_document(EngineInterface const* engine, std::string const& uri, DataObjects const& data);
std::string close_document(EngineInterface const* engine, std::string const& uri, DataObjects const& data);

// The plug-in's trigger entry with the thread's match context, through the
// document's engine; the empty text without any call when the document does
// not allow plug-ins.
std::string trigger(Blackboard& document, std::string const& uri, DataObjects const& data);

// The handler of a function concept whose URI names a plug-in function: makes
// the call context the thread's match context and triggers the URI without
// arguments.
struct PluginHandler {
    std::string operator()(runtime::Context const& context) const;
};

// The answer of the plug-in function `uri` when it is valid UTF-8, as
// everything the result JSON holds must be; otherwise std::invalid_argument
// naming the function and, when known, the rule the call came from.
std::string const& checked_answer(std::string const& answer, std::string const& uri, std::string_view rule_id);

// The plain call: the plug-in's call entry, without match context.
std::string call(EngineInterface const* engine, std::string const& uri, DataObjects const& data);
std::string call(EngineInterface const* engine, std::string const& uri);

} // namespace nox::plugins
