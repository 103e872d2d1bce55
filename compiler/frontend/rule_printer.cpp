/*
 * Writes rules and their elements as text in two forms. The id form comes from StreamRule and the
 * stream operators; make_id builds on it for tokens and whole rules and then replaces the quotes.
 * The display form comes from PrintRule, print_attributes and print_qel_token, and spaces its
 * parts for reading. For a whole rule, ast::visit drives either pass, whose enter and leave
 * methods write the opening and closing text around the children, so each pair must agree on what
 * it opened.
 */
#include "compiler/frontend/rule_printer.hpp"

#include "compiler/frontend/visitor.hpp"
#include "foundation/exception.hpp"

#include <iostream>
#include <sstream>

namespace nox::compiler {

namespace node = ast::node;

namespace {

// Operator texts by type; the display text adds one space except for
// adjacency, which is one space.
char const* const id_operator_texts[] = {">>", "..", "|", "%", "%%", "%%%", ".?", "..."};
// Both tables are indexed by the numeric value of RuleOperator::Type and must keep its order.
char const* const display_operator_texts[] = {" ", ".. ", "| ", "% ", "%% ", "%%% ", ".? ", "... "};
// The last index of both tables; a new operator needs an entry in each and a higher value here.
constexpr std::uint32_t max_operator_type = 7;

// Guards the table lookups against reading out of bounds. The unsigned cast turns a negative value
// into a huge one, so a single comparison refuses both ends.
std::uint32_t checked_operator_type(node::RuleOperator const& op)
{
    auto const type = static_cast<std::uint32_t>(op.type);
    if (type > max_operator_type) {
        std::ostringstream message;
        message << "Velmorian Parser: invalid operator.[" << type << "]";
        throw nox::Exception(message);
    }
    return type;
}

// Writes the parts given to it joined by one separator.
class Joiner {
public:
    Joiner(std::ostream& out, char separator) : out_(out), separator_(separator) {}

    // Writes the separator before every part but the first, so optional parts need no bookkeeping.
    // Call it only when a part follows at once, or a stray separator is left behind.
    std::ostream& next()
    {
        if (!first_) {
            out_ << separator_;
        }
        first_ = false;
        return out_;
    }
    // True until next() is first called.
    bool empty() const { return first_; }

private:
    std::ostream& out_;
    char separator_;
    bool first_ = true;
};

void print_patterns(std::ostream& out, node::TextSet const& patterns)
{
    Joiner joined(out, ';');
    for (auto const& pattern : patterns) {
        joined.next() << "c'" << pattern << '\'';
    }
}

// Numbers go through to_string: the stored texts must not follow the
// stream's locale.
void print_length(std::ostream& out, node::TokenLength const& length)
{
    // A minimum of 2 gives "len(2)"; with a maximum of 5 it gives "len(2,5)".
    out << "len(" << std::to_string(length.minimum);
    if (length.maximum) {
        out << ',' << std::to_string(*length.maximum);
    }
    out << ')';
}

// Swaps byte for byte, so the length stays the same. The two letters differ to keep a literal and
// a stem apart: "run" in double quotes becomes lrunl, in single quotes sruns. Quotes within the
// text are replaced too.
std::string replace_quotes(std::string text)
{
    for (auto& c : text) {
        if (c == '\'') {
            c = 's';
        } else if (c == '"') {
            c = 'l';
        }
    }
    return text;
}

template <typename Node>
std::string quote_replaced_id(Node const& node)
{
    std::ostringstream out;
    // A new stream takes the global locale, whose digit grouping could otherwise change an id from
    // one process to another.
    out.imbue(std::locale::classic());
    out << node;
    return replace_quotes(out.str());
}

} // namespace

// The id form leaves the pairs to the inserter of the attribute type, while print_attributes
// writes them itself. Empty attributes print nothing, not "@()".
std::ostream& operator<<(std::ostream& out, attribute_printer const& printer)
{
    if (!printer.attributes.empty()) {
        out << "@(" << printer.attributes << ')';
    }
    return out;
}

// Two pairs come out as "@(a=1,b=2)".
void print_attributes(std::ostream& out, nox::AttributePairs const& attributes)
{
    if (attributes.empty()) {
        return;
    }
    out << "@(";
    Joiner joined(out, ',');
    for (auto const& pair : attributes) {
        joined.next() << pair.first << '=' << pair.second;
    }
    out << ')';
}

// Id form.

void StreamRule::enter_rule(node::Rule const& rule)
{
    auto const& target = rule.capture.assignment;
    out_ << "rule:" << target.uri() << attribute_printer(target.attributes()) << '{';
}

bool StreamRule::enter(node::RuleCapture const& capture)
{
    out_ << capture.assignment.uri() << attribute_printer(capture.assignment.attributes()) << '{';
    return true;
}

void StreamRule::leave(node::RuleCapture const&)
{
    out_ << '}';
}

bool StreamRule::enter(node::RuleToken const& token)
{
    out_ << token;
    return true;
}

bool StreamRule::enter(node::RuleConcept const& concept_ref)
{
    out_ << concept_ref;
    // Brackets appear only around existing elements; leave() repeats this test, and the two must
    // stay the same for the brackets to balance.
    if (!concept_ref.elements.empty()) {
        out_ << '[';
    }
    return true;
}

void StreamRule::leave(node::RuleConcept const& concept_ref)
{
    if (!concept_ref.elements.empty()) {
        out_ << ']';
    }
}

bool StreamRule::enter(node::RuleGroup const& group)
{
    if (group.negated) {
        out_ << '!';
    }
    out_ << '(';
    return true;
}

void StreamRule::leave(node::RuleGroup const& group)
{
    out_ << ')';
    auto const& closure = group.closure;
    if (closure.empty()) {
        return;
    }
    // Only a closure that is exactly one of these signs is written bare; "2,5" becomes "[2,5]" and
    // "+?" becomes "[+?]".
    if (closure == "+" || closure == "*" || closure == "?") {
        out_ << closure;
    } else {
        out_ << '[' << closure << ']';
    }
}

bool StreamRule::enter(node::RuleOperator const& op)
{
    out_ << id_operator_texts[checked_operator_type(op)];
    return true;
}

// Display form.

bool PrintRule::enter(node::RuleCapture const&)
{
    out_ << "{ ";
    return true;
}

// The display form names the target after the contents, as in "{ ... }= geo::City", whereas the id
// form puts it in front.
void PrintRule::leave(node::RuleCapture const& capture)
{
    out_ << "}= " << capture.assignment.uri();
    print_attributes(out_, capture.assignment.attributes());
    out_ << ' ';
}

bool PrintRule::enter(node::RuleToken const& token)
{
    print_qel_token(out_, token);
    out_ << ' ';
    return true;
}

bool PrintRule::enter(node::RuleConcept const& concept_ref)
{
    out_ << concept_ref.uri;
    print_attributes(out_, concept_ref.attributes);
    // Has to match the test in leave(), which writes the closing bracket.
    if (!concept_ref.elements.empty()) {
        out_ << '[';
    }
    out_ << ' ';
    return true;
}

void PrintRule::leave(node::RuleConcept const& concept_ref)
{
    if (!concept_ref.elements.empty()) {
        out_ << ']';
    }
    out_ << ' ';
}

bool PrintRule::enter(node::RuleGroup const& group)
{
    if (group.negated) {
        out_ << '!';
    }
    out_ << "( ";
    return true;
}

void PrintRule::leave(node::RuleGroup const& group)
{
    out_ << ')';
    auto const& closure = group.closure;
    // The test for empty comes first because front() needs at least one character. Only that first
    // character decides here, so "+?" stays bare while "2,5" becomes "{2,5}".
    if (!closure.empty()) {
        auto const first = closure.front();
        if (first == '*' || first == '+' || first == '?') {
            out_ << closure;
        } else {
            out_ << '{' << closure << '}';
        }
    }
    out_ << ' ';
}

bool PrintRule::enter(node::RuleOperator const& op)
{
    out_ << display_operator_texts[checked_operator_type(op)];
    return true;
}

// Whole rules and single elements.

std::ostream& node::operator<<(std::ostream& out, node::Rule const& rule)
{
    StreamRule pass(out);
    ast::visit(pass, rule);
    return out;
}

// The id form of a token writes only the fields that are set, in a fixed order on which stable ids
// depend. h_text takes no part, so tokens that differ only in it share an id, and a token with no
// fields set prints nothing.
std::ostream& node::operator<<(std::ostream& out, node::RuleToken const& token)
{
    Joiner joined(out, ',');
    if (token.length) {
        print_length(joined.next(), *token.length);
    }
    if (token.literal) {
        joined.next() << '"' << *token.literal << '"';
    }
    if (token.stem) {
        joined.next() << '\'' << *token.stem << '\'';
    }
    if (token.pos) {
        joined.next() << *token.pos;
    }
    if (!token.properties.empty()) {
        // The properties form one part of the comma list, joined among themselves by ";". The
        // check for empty keeps next() from writing a comma with nothing after it.
        Joiner properties(joined.next(), ';');
        for (auto const& property : token.properties) {
            properties.next() << property;
        }
    }
    if (!token.character_patterns.empty()) {
        print_patterns(joined.next(), token.character_patterns);
    }
    return out;
}

std::ostream& node::operator<<(std::ostream& out, node::RuleConcept const& concept_ref)
{
    return out << concept_ref.uri << attribute_printer(concept_ref.attributes);
}

std::ostream& node::operator<<(std::ostream& out, node::RuleCapture const& capture)
{
    return out << capture.assignment.uri();
}

std::ostream& ast_print(std::ostream& out, node::Rule const& rule)
{
    PrintRule pass(out);
    ast::visit(pass, rule);
    return out;
}

// The display form gives each property a "+" and its own place in the comma list, and shows h_text
// but not the length.
void print_qel_token(std::ostream& out, node::RuleToken const& token)
{
    Joiner joined(out, ',');
    if (token.literal) {
        joined.next() << '"' << *token.literal << '"';
    }
    if (token.stem) {
        joined.next() << '\'' << *token.stem << '\'';
    }
    if (token.pos) {
        joined.next() << *token.pos;
    }
    for (auto const& property : token.properties) {
        joined.next() << '+' << property;
    }
    if (!token.character_patterns.empty()) {
        print_patterns(joined.next(), token.character_patterns);
    }
    if (token.h_text) {
        joined.next() << "h'" << *token.h_text << '\'';
    }
    // Nothing was printed, so "<>" keeps the token visible in the text.
    if (joined.empty()) {
        out << "<>";
    }
}

std::string make_id(node::RuleToken const& token)
{
    return quote_replaced_id(token);
}

std::string make_id(node::Rule const& rule)
{
    return quote_replaced_id(rule);
}

// The uri alone is the id: references that differ only in attributes or elements share it,
// although the stream operator prints the attributes.
std::string make_id(node::RuleConcept const& concept_ref)
{
    return concept_ref.uri;
}

std::string make_id(node::RuleCapture const& capture)
{
    return capture.assignment.uri();
}

void tab(int count)
{
    // A negative count cast to size_t would ask for an enormous string; zero or less prints
    // nothing.
    if (count > 0) {
        std::cout << std::string(static_cast<std::size_t>(count), ' ');
    }
}

} // namespace nox::compiler
