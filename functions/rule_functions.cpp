/*
 * Decides when a rule-language function runs and carries it out. apply_function() looks the
 * context's name up in the table and either runs the call through run() or puts it on the
 * document's queue, which apply_delayed_functions() later empties in rounds, sorted by concept
 * position. Both paths end in run(), so an error is labelled with its rule in one place. The queue
 * belongs to the Blackboard and is created with the first delayed call.
 */
#include "functions/rule_functions.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "functions/anaphora.hpp"
#include "functions/attribute_pushing.hpp"
#include "functions/filter.hpp"
#include "functions/memento.hpp"
#include "functions/metadata.hpp"
#include "functions/plugin_calls.hpp"
#include "functions/token_rewriting.hpp"
#include "runtime/add_concept.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string_view>

namespace nox {

namespace function_names {
std::string const anaphora = "qel::anaphora";
std::string const filter = "qel::filter";
std::string const remove = "qel::delete";
std::string const rewrite = "qel::rewrite";
std::string const push_att = "qel::push_att";
std::string const inherit = "qel::inherit";
std::string const set_document_date = "qel::set_document_date";
std::string const resolve_date = "qel::resolve_date";
std::string const set_memento = "qel::set_memento";
std::string const has_memento = "qel::has_memento";
std::string const set_metadata = "qel::set_metadata";
std::string const empty;
} // namespace function_names

namespace {

// One handler type serves both filter and delete; the name that was called reaches it only through
// the context.
RuleFunctionTable make_table()
{
    using fn = execution_time;
    namespace names = function_names;
    return RuleFunctionTable{
        {names::anaphora, {fn::delayed, anaphora::Handler()}},
        {names::filter, {fn::immediate, FilterHandler()}},
        {names::remove, {fn::immediate, FilterHandler()}},
        {names::rewrite, {fn::immediate, RewriteHandler()}},
        {names::push_att, {fn::delayed, PushAttHandler()}},
        {names::inherit, {fn::delayed, InheritAttHandler()}},
        {names::set_document_date, {fn::immediate, SetDocumentDateAttHandler()}},
        {names::resolve_date, {fn::delayed, ResolveDateAttHandler()}},
        {names::set_memento, {fn::immediate, SetMementoHandler()}},
        {names::has_memento, {fn::immediate, HasMementoHandler()}},
        {names::set_metadata, {fn::delayed, SetMetaDataHandler()}},
    };
}

bool starts_with(std::string const& text, std::string_view prefix)
{
    // compare() cuts the count to the text's length, so a text shorter than the prefix is unequal
    // instead of an error: ":" does not start with "::".
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Runs one call; an error leaving it names the call's rule.
template <typename Function>
void run(Function const& function, runtime::Context const& context)
{
    try {
        function(context);
    } catch (nlohmann::json::exception const& error) {
        std::string message = error.what();
        // A message that already names a rule, as after a nested call, passes unchanged, so the
        // label is not added twice.
        if (context.rule_id.empty() || message.find(" [rule ") != std::string::npos) {
            throw;
        }
        message += " [rule ";
        message += context.rule_id;
        message += ']';
        throw FunctionError(std::move(message));
    } catch (...) {
        if (context.rule_id.empty()) {
            throw;
        }
        // Only the id is passed, so this has to be called inside the handler, where the error is
        // still the current exception.
        rethrow_with_rule_id(std::string(context.rule_id));
    }
}

void enqueue(Blackboard& blackboard, RuleFunction function, runtime::Context const& context)
{
    if (blackboard.delayed_functions == nullptr) {
        blackboard.delayed_functions = std::make_shared<runtime::DelayedFunctions>();
    }
    blackboard.delayed_functions->push(std::move(function), context);
}

// Empties the document's queue when a run ends, however it ends.
class QueueReset {
public:
    explicit QueueReset(Blackboard& blackboard) : blackboard_(blackboard) {}
    ~QueueReset()
    {
        // The calls returned by take() are dropped here, which is what clears the queue after a
        // throw.
        if (blackboard_.delayed_functions != nullptr) {
            blackboard_.delayed_functions->take();
        }
    }
    QueueReset(QueueReset const&) = delete;
    QueueReset& operator=(QueueReset const&) = delete;

private:
    Blackboard& blackboard_;
};

} // namespace

// Built from the name strings above; within one source file such objects are initialised in order
// of definition, so the table has to stay below them.
RuleFunctionTable const rule_function_table = make_table();

bool is_function(std::string const& name)
{
    return starts_with(name, "qel::") || starts_with(name, "::");
}

void apply_function(Blackboard& blackboard, runtime::Context const& context)
{
    if (auto const found = rule_function_table.find(context.name); found != rule_function_table.end()) {
        auto const& [when, function] = found->second;
        if (when == execution_time::delayed) {
            enqueue(blackboard, function, context);
        } else {
            run(function, context);
        }
        return;
    }
    // The exact name was already found in the table; this catches longer ones such as
    // "qel::filter_x".
    if (starts_with(context.name, function_names::filter)) {
        run(FilterHandler(), context);
    } else if (starts_with(context.name, "::")) {
        enqueue(blackboard, plugins::PluginHandler(), context);
    }
}

void apply_delayed_functions(Blackboard& blackboard)
{
    if (blackboard.delayed_functions == nullptr || blackboard.delayed_functions->empty()) {
        return;
    }
    QueueReset const reset(blackboard);
    for (unsigned round = 0; blackboard.delayed_functions != nullptr && !blackboard.delayed_functions->empty();
         ++round) {
        // Rounds 0 to 63 run; calls still queued after them raise the error before a 65th round
        // starts. The loop condition has just shown the queue to be non-empty, so front() has an
        // element.
        if (round == max_nesting_depth) {
            runtime::Context const& next = blackboard.delayed_functions->calls().front().second;
            std::ostringstream message;
            message << "Queued function calls keep queueing calls, " << max_nesting_depth << " rounds deep (at '"
                    << next.name << "'): a definition's or a plug-in's calls keep adding concepts";
            if (!next.rule_id.empty()) {
                message << " [rule " << next.rule_id << ']';
            }
            throw Exception(message);
        }
        // Moved out first: the calls run from this copy, so whatever they
        // queue cannot disturb the walk (it makes the next round), and a
        // throwing call leaves nothing behind to be repeated by the next run.
        auto calls = blackboard.delayed_functions->take();
        if (calls.size() > 1) {
            std::stable_sort(calls.begin(), calls.end(), [](auto const& left, auto const& right) {
                Concept const* a = left.second.concept;
                Concept const* b = right.second.concept;
                // Calls without a concept come first and count as equal among themselves, which
                // keeps the ordering consistent for the sort. Spans (5,9), (0,4), (5,7) run as
                // (0,4), (5,7), (5,9).
                if (a == nullptr || b == nullptr) {
                    return a == nullptr && b != nullptr;
                }
                return *a < *b;
            });
        }
        for (auto const& [function, context] : calls) {
            run(function, context);
        }
    }
}

bool operator<(Concept const& left, Concept const& right)
{
    // After the cast 0xFFFFFFFF counts as -1 and sorts ahead of 0.
    auto const lb = static_cast<std::int32_t>(left.begin);
    auto const rb = static_cast<std::int32_t>(right.begin);
    if (lb != rb) {
        return lb < rb;
    }
    return static_cast<std::int32_t>(left.end) < static_cast<std::int32_t>(right.end);
}

} // namespace nox
