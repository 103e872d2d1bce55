#include "compiler/driver/rule_warnings.hpp"

#include "compiler/driver/recording.hpp"
#include "compiler/frontend/visitor.hpp"

#include <boost/variant/get.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace nox::compiler::warnings {

namespace {

namespace node = ast::node;

constexpr long on_statement_code = 4;
constexpr long reduce_or_code = 8;

// A quote character not yet chosen.
constexpr char no_quote = '\0';

bool has_extra_features(node::RuleToken const& token)
{
    return token.pos || !token.properties.empty() || !token.closure.empty() || !token.character_patterns.empty() ||
           token.h_text || token.length;
}

// Counts the tokens of a group that alternate with single "|", and whether
// they are all plain literals or all plain stems. Tokens and "|" of nested
// captures, groups and concept patterns count too. Any other operator joins
// what stands on either side into one alternative, as adjacency does: ".."
// or "%" makes no alternative the writer could fold into one token.
class TokenCounter {
public:
    void visit(node::RuleOperator const& op, ast::Visitor<TokenCounter>& /*walk*/)
    {
        if (op.type == node::RuleOperator::alternative) {
            ++seen_operators;
        }
    }

    void visit(node::RuleToken const& token, ast::Visitor<TokenCounter>& /*walk*/)
    {
        if (counted_tokens == 0) {
            if (token.literal) {
                token_quote = '"';
            }
            if (token.stem) {
                token_quote = '\'';
            }
            mixed_tokens = has_extra_features(token);
            counted_tokens = 1;
            return;
        }
        // A token is the next alternative only when each counted token has
        // been followed by exactly one "|" so far.
        if (seen_operators != counted_tokens) {
            return;
        }
        ++counted_tokens;
        if (token_quote == no_quote) {
            return;
        }
        if ((token_quote == '"' && token.stem) || (token_quote == '\'' && token.literal) || has_extra_features(token)) {
            mixed_tokens = true;
        }
    }

    // Captures, groups and concept patterns: their elements, through the
    // visitor's own walk.

    bool warns() const
    {
        return counted_tokens > 2 && !mixed_tokens && token_quote != no_quote && seen_operators == counted_tokens - 1;
    }

    int counted_tokens = 0;
    int seen_operators = 0; // "|" only
    char token_quote = no_quote;
    bool mixed_tokens = false;
};

std::string reduce_or_message(char quote)
{
    std::string const q(1, quote);
    return " Try reducing the or statement in the literal or stem. ex: " + q + "(w1|w2|w3)" + q + " instead of (" + q +
           "w1" + q + "|" + q + "w2" + q + "|" + q + "w3" + q + ")";
}

// Walks one rule: counts its concept references and the elements that make
// an "on" statement impossible, gathers its named captures, and tests every
// group for alternatives that fit in one token.
class Collector {
public:
    explicit Collector(int line) : rule_line(line) {}

    void leave(node::RuleCapture const& capture)
    {
        if (counts_as_capture(capture.assignment)) {
            capture_refs.push_back(&capture.assignment);
        }
    }

    void visit(node::RuleToken const& /*token*/, ast::Visitor<Collector>& /*walk*/) { ++token_count; }
    void visit(node::RuleOperator const& /*op*/, ast::Visitor<Collector>& /*walk*/) { ++token_count; }

    // The nested pattern is not walked: it only makes the reference count
    // twice.
    void visit(node::RuleConcept const& concept, ast::Visitor<Collector>& /*walk*/)
    {
        concept_refs.push_back(&concept);
        ++concept_count;
        if (!concept.elements.empty()) {
            ++concept_count;
        }
    }

    // Only an or the source holds is tested, and reported at its own "(": a
    // group of "%", "%%", "%%%" or gaps is no or (an or inside it is tested
    // on its own), nor is a group that was not read from a source.
    bool enter(node::RuleGroup const& group)
    {
        ++token_count;
        if (group.elements.size() > 2 && group.line > 0 && is_or(group)) {
            TokenCounter counter;
            ast::visit(counter, group.elements);
            if (counter.warns()) {
                compiler_warning(reduce_or_message(counter.token_quote), group.line, group.column, reduce_or_code);
            }
        }
        return true;
    }

    // The rule's own target, after its elements.
    void finish(node::AssignCaptureGroup const& target)
    {
        if (counts_as_capture(target)) {
            capture_refs.push_back(&target);
        }
    }

    // An "on" statement does the same at the top level: one plain concept
    // reference mapped to one target.
    void check_on_statement(std::vector<std::string> const& namespaces) const
    {
        if (namespaces.empty() && concept_count == 1 && token_count == 0 && concept_refs.size() == 1 &&
            capture_refs.size() == 1) {
            compiler_warning(" Use a 'on' statement:  'on " + concept_refs.front()->uri + ":{ map = [ " +
                                 capture_refs.front()->uri() + " ]};'",
                             rule_line, 0, on_statement_code);
        }
    }

    int concept_count = 0;
    std::vector<node::RuleConcept const*> concept_refs;
    // Targets of the captures and of the rule whose uri does not start with
    // "$" (the compiler's own names), in the order their walk finished.
    std::vector<node::AssignCaptureGroup const*> capture_refs;
    int token_count = 0;
    int rule_line;

private:
    static bool is_or(node::RuleGroup const& group)
    {
        return std::any_of(group.elements.begin(), group.elements.end(), [](node::RuleElement const& element) {
            auto const* op = boost::get<node::RuleOperator>(&element);
            return op != nullptr && op->type == node::RuleOperator::alternative;
        });
    }

    static bool counts_as_capture(node::AssignCaptureGroup const& target)
    {
        return target.uri().empty() || target.uri().front() != '$';
    }
};

} // namespace

void check_for_warning(node::Rule const& rule, std::vector<std::string> const& namespaces)
{
    Collector collector(rule.line);
    ast::visit(collector, rule.capture.elements);
    collector.finish(rule.capture.assignment);
    collector.check_on_statement(namespaces);
}

} // namespace nox::compiler::warnings
