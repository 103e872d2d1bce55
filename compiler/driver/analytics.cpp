/*
 * Walks one source's tree, warns about texts that split into several tokens, and passes stems to a
 * checker chosen by the lexicon's input type. The switch is state of the walk: a decorator affects
 * the nodes visited after it. Split warnings are given before the switch is looked at, so it does
 * not silence them.
 */
#include "compiler/driver/analytics.hpp"

#include "compiler/builder/input_stream.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/lexicon_checkers.hpp"
#include "compiler/driver/lexicon_entry_text.hpp"
#include "compiler/driver/token_split_check.hpp"
#include "compiler/frontend/visitor.hpp"
#include "foundation/attribute_pairs.hpp"
#include "foundation/stream_type.hpp"

#include <memory>

namespace nox::compiler::analytics {

namespace {

int line_of(SourceIterator const& position)
{
    return static_cast<int>(position.position());
}

// The walk over one source's statements.
class StemCheckerVisitor {
public:
    explicit StemCheckerVisitor(Blackboard& blackboard) : blackboard_(blackboard) {}

    bool enter(ast::node::StatementDecorator const& decorator)
    {
        // Other keywords leave the switch alone. The value is compared exactly, so "On" switches
        // the checks off.
        if (decorator.keyword == "stem") {
            check_ = decorator.value == "on";
        }
        return false;
    }

    bool enter(ast::node::Lexicon const& lexicon)
    {
        // Entries are compared token by token whatever the lexicon's input.
        for (auto const& entry : lexicon.entries) {
            if (!is_raw_lexicon_entry(entry.text)) {
                warn_split_tokens(*blackboard_.analyzer, entry.text, false, line_of(entry.location));
            }
        }
        if (!check_) {
            return false;
        }
        auto const type = nox::get_stream_type(nox::get_attribute(lexicon.attributes, "input"));
        if (type == nox::text_stream_type::stem) {
            lexicon_checker_ = std::make_shared<CheckLexiconStem>(blackboard_);
        } else if (type == nox::text_stream_type::normalized_stem) {
            lexicon_checker_ = std::make_shared<CheckLexiconNormalizedStem>(blackboard_);
        } else {
            // Other input types get a checker as well, so the loop below can call it without a
            // null test.
            lexicon_checker_ = std::make_shared<CheckLexiconNone>();
        }
        // The normalised text is that of the entry normalisation; the same
        // field holds a raw entry's text after ":" and nothing else here.
        bool const normalised = input_stream::to_normalize_casing(type) || input_stream::to_lower_casing(type);
        for (auto const& entry : lexicon.entries) {
            // Without a usable normalised text the checker receives the written text twice. The
            // test for a present value also guards the dereference below.
            bool const has_normalised = normalised && entry.canonical && !is_raw_lexicon_entry(entry.text);
            (*lexicon_checker_)(entry.location, entry.text, has_normalised ? *entry.canonical : entry.text);
        }
        return false;
    }

    bool enter(ast::node::RuleToken const& token)
    {
        if (token.literal) {
            warn_split_tokens(*blackboard_.analyzer, *token.literal, true, line_of(token.location));
        }
        if (!check_) {
            return false;
        }
        // Made at the first token met with the checks on, then kept for the rest of the walk,
        // unlike the lexicon checker, which is replaced for each lexicon.
        if (!token_checker_) {
            token_checker_ = std::make_shared<CheckLexiconStem>(blackboard_, CheckLexiconStem::Written::token_stem);
        }
        if (token.stem) {
            (*token_checker_)(token.location, *token.stem, *token.stem);
        }
        return false;
    }

private:
    std::shared_ptr<ILexiconChecker> token_checker_;
    std::shared_ptr<ILexiconChecker> lexicon_checker_;
    bool check_ = true;
    Blackboard& blackboard_;
};

} // namespace

void visit(Blackboard& blackboard, ast::node::Root const& root)
{
    // The visitor dereferences the analyzer without testing it, so this check has to come first.
    if (!blackboard.analyzer) {
        return;
    }
    // A new visitor for each call keeps an "off" from one source out of the next.
    StemCheckerVisitor checker(blackboard);
    ast::visit(checker, root);
}

} // namespace nox::compiler::analytics
