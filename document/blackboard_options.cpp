/*
 * Answers option queries for a document by asking its own options first and the analyzer's second,
 * and reads the flags that are tested often once, at construction. Lookups go through the analyzer
 * guard, so they keep working after release_analyzer and do not follow a later set_analyzer; str
 * alone reads the current analyzer. BlackboardOptions builds on the same lookups, which is why the
 * document's guard and options must exist before it is made.
 */
#include "document/blackboard_options.hpp"

#include "document/blackboard.hpp"

namespace nox {

IOptions const* OptionAnywhere::document_options() const
{
    return blackboard_->document_options.get();
}

IOptions const* OptionAnywhere::analyzer_options() const
{
    // The null checks let a lookup fall through to the caller's default when there is no analyzer
    // to ask.
    auto const& guard = blackboard_->analyzer_guard;
    if (guard == nullptr || guard->analyzer == nullptr) {
        return nullptr;
    }
    return guard->analyzer->options.get();
}

std::string OptionAnywhere::get(char const* key) const
{
    // A key present with an empty text ends the search here: the empty text is the answer and the
    // analyzer is not asked.
    if (IOptions const* document = document_options(); document != nullptr && document->has(key)) {
        return document->get(key);
    }
    if (IOptions const* analyzer = analyzer_options(); analyzer != nullptr) {
        return analyzer->get(key);
    }
    return std::string();
}

std::string OptionAnywhere::get(char const* key, std::string default_value) const
{
    if (IOptions const* document = document_options(); document != nullptr && document->has(key)) {
        return document->get(key, std::move(default_value));
    }
    if (IOptions const* analyzer = analyzer_options(); analyzer != nullptr) {
        // No has() test is needed for the last source: the default goes along, and the analyzer's
        // options decide what a missing key gives.
        return analyzer->get(key, std::move(default_value));
    }
    return default_value;
}

bool OptionAnywhere::get_bool(char const* key, bool default_value) const
{
    // If the document says false and the analyzer true, the answer is false; the default plays no
    // part in that choice.
    if (IOptions const* document = document_options(); document != nullptr && document->has(key)) {
        return document->get_bool(key, default_value);
    }
    if (IOptions const* analyzer = analyzer_options(); analyzer != nullptr) {
        return analyzer->get_bool(key, default_value);
    }
    return default_value;
}

std::string OptionAnywhere::str() const
{
    auto const& analyzer = blackboard_->analyzer;
    if (analyzer == nullptr || analyzer->options == nullptr) {
        return std::string();
    }
    return analyzer->options->str();
}

bool OptionAnywhere::has(char const* key) const
{
    IOptions const* document = document_options();
    if (document != nullptr && document->has(key)) {
        return true;
    }
    IOptions const* analyzer = analyzer_options();
    return analyzer != nullptr && analyzer->has(key);
}

BlackboardOptions::BlackboardOptions(Blackboard const& blackboard)
    : OptionAnywhere(blackboard), detect_headers(get_bool("detect_headers", true)),
      initial_lower_casing(get_bool("initial_lower_casing", true)),
      rule_trigger(blackboard.dbg_options["rule_trigger"]), rule_info(blackboard.dbg_options["rule_info"]),
      rule_info_short(blackboard.dbg_options["rule_info_short"])
{
    // With only rule_info_short set, rule_info turns from false to true, so code that tests
    // rule_info alone covers both forms.
    rule_info = rule_info || rule_info_short;
    // The result writer maps offsets to code points for a text document
    // only, when the result JSON is fetched: a value that is no flag is
    // refused here, with the other options, rather than then.
    if (has("unicode_offset")) {
        // A missing input type counts as text; for another type the flag is not checked at all.
        std::string const input_type = get("input_type");
        if (input_type.empty() || input_type == "text") {
            // The result is dropped on purpose: the call is made for the exception it throws on a
            // value that is no flag.
            get_bool("unicode_offset", false);
        }
    }
}

} // namespace nox
