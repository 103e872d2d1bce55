#pragma once
// The rule-language functions a matched concept can name instead of a concept:
// the process-wide table of built-in "qel::" functions, the dispatcher that
// runs a call at once or queues it on the document, and the runner of that
// queue. Plug-in functions ("::plugin::module::function") are always queued.

#include "functions/call_context.hpp"

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nox {

class Blackboard;
class Concept;

enum class execution_time : int {
    immediate = 0, // runs while the match is being inserted
    delayed = 1,   // queued on the document, runs with apply_delayed_functions
};

// A function's answer is dropped: functions act through the document.
using RuleFunction = std::function<std::string(runtime::Context const&)>;
using RuleFunctionTable = std::map<std::string, std::pair<execution_time, RuleFunction>>;

// The names of the built-in functions, and the empty text they answer.
namespace function_names {
extern std::string const anaphora;
extern std::string const filter;
extern std::string const remove; // "qel::delete"
extern std::string const rewrite;
extern std::string const push_att;
extern std::string const inherit;
extern std::string const set_document_date;
extern std::string const resolve_date;
extern std::string const set_memento;
extern std::string const has_memento;
extern std::string const set_metadata;
extern std::string const empty;
} // namespace function_names

// An error of the JSON library that left a rule function, its message naming
// the rule. A plain std::exception, as the library's own errors are, so the
// C interface reports it with the same code.
class FunctionError : public std::exception {
public:
    explicit FunctionError(std::string message) : message_(std::move(message)) {}
    char const* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Built once when the library is loaded; never changed afterwards.
extern RuleFunctionTable const rule_function_table;

// True for a built-in ("qel::...") or plug-in ("::...") function name.
bool is_function(std::string const& name);

// Runs or queues the call the context names: a table entry by its execution
// time; any other name beginning with "qel::filter" runs the filter at once;
// a "::" name queues the plug-in call; any other name does nothing.
// An error leaving a function (immediate or queued) carries
// " [rule <rule id>]" when its context knows the rule: an error of the JSON
// library as a FunctionError, any other keeping its kind
// (rethrow_with_rule_id).
void apply_function(Blackboard& blackboard, runtime::Context const& context);

// How deep work done in turn may nest before it counts as rule text going on
// without end: concepts that functions and definitions add in turn, and
// rounds of queued calls that queue further calls.
constexpr unsigned max_nesting_depth = 64;

// Runs the document's queued calls in the order of their function concepts
// (begin, then end; calls on equal spans keep their queued order), then the
// calls those queued (a plug-in adding a concept whose definition calls a
// function), round after round, until the queue is empty; a round beyond
// max_nesting_depth raises nox::Exception. The queue is left empty, also
// when a call throws: the calls not run yet are dropped with the rest, so a
// later run never repeats a call.
void apply_delayed_functions(Blackboard& blackboard);

// Position order of concepts: begin, then end, compared as signed 32-bit
// numbers.
bool operator<(Concept const& left, Concept const& right);

namespace runtime {

// The document's queue of delayed calls, in the order queued.
class DelayedFunctions {
public:
    using Call = std::pair<RuleFunction, Context>;

    // The queued call's rule id views the queue's own copy of the text: the
    // call may run after its maker's text is gone.
    void push(RuleFunction function, Context const& context)
    {
        Call& call = calls_.emplace_back(std::move(function), context);
        call.second.rule_id = *rule_ids_.emplace(context.rule_id).first;
    }
    bool empty() const { return calls_.empty(); }
    std::size_t size() const { return calls_.size(); }
    std::vector<Call> const& calls() const { return calls_; }
    // Hands the queued calls over, leaving the queue empty.
    std::vector<Call> take()
    {
        std::vector<Call> taken;
        taken.swap(calls_);
        return taken;
    }

private:
    std::vector<Call> calls_;
    std::unordered_set<std::string> rule_ids_; // a set's texts stay where they are
};

} // namespace runtime
} // namespace nox
