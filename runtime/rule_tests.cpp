/*
 * Turns the attribute and property labels on a rule automaton's arcs into prepared tests and runs
 * them against concepts and tokens. RuleTests walks the network once at construction and parses
 * each distinct symbol once, so later lookups by label are plain vector reads. At match time, a
 * subject is first chosen from the remembered concept or the state stack, then the condition or
 * property name is checked on it; having no subject means the test fails.
 */
#include "runtime/rule_tests.hpp"

#include "core-afst/src/afst.hpp"
#include "document/annotation_text.hpp"
#include "foundation/exception.hpp"
#include "foundation/regex_cache.hpp"
#include "runtime/attribute_parser.hpp"

#include <fst/fst.h>

#include <sstream>
#include <stdexcept>

namespace nox::matcher {

namespace {

// `text` with every character a Perl pattern gives a meaning escaped, so the
// pattern matches the text itself.
std::string escaped(std::string const& text)
{
    static std::string const special = "\\^$.|?*+()[]{}/";
    std::string out;
    // Twice the length covers the worst case, where every character needs a backslash.
    out.reserve(text.size() * 2);
    for (char const c : text) {
        if (special.find(c) != std::string::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

} // namespace

AttributeCondition::AttributeCondition(std::string const& text)
{
    auto const at = text.find('@');
    if (at == std::string::npos) {
        return; // no attribute string: an empty list, which never passes
    }
    auto parsed = parse_attributes_matcher_checked(text.substr(at));
    if (!parsed) {
        std::ostringstream message;
        message << "The attribute test \"" << text << "\" is malformed.";
        throw Exception(message);
    }
    pairs_ = std::move(*parsed);
    // "_contains" takes precedence over "_match", and once either is present the other pairs in
    // the list no longer affect the result.
    if (has(pairs_, "_contains")) {
        kind_ = Kind::contains;
        auto const& value = get_value(pairs_, "_contains");
        // The value's first character is a marker and is dropped. With a leading quote the rest is
        // literal: "3.5 becomes the pattern .*3\.5.*, whereas under another marker the dot stays a
        // wildcard.
        std::string const rest = value.empty() ? value : value.substr(1);
        // An exact (quote-marked) value stands for itself.
        bool const exact = !value.empty() && value.front() == '"';
        regex_ = RegexFactory::get_regex(".*" + (exact ? escaped(rest) : rest) + ".*", true);
    } else if (has(pairs_, "_match")) {
        kind_ = Kind::match;
        auto const& value = get_value(pairs_, "_match");
        regex_ = RegexFactory::get_regex(value.empty() ? value : value.substr(1), false);
    }
}

bool AttributeCondition::test(Concept const& concept_) const
{
    switch (kind_) {
    case Kind::contains: {
        std::string const canonical = get_canonical(&concept_);
        if (regex_.regex_match(canonical)) {
            return true;
        }
        // The real string is built only after the canonical form has failed, and it is matched
        // only if it differs, since the same text would fail again.
        std::string const real = get_annotation_real_string(AnnotationPosition(const_cast<Concept*>(&concept_)),
                                                            AnnotationPosition(concept_.end_marker));
        return real != canonical && regex_.regex_match(real);
    }
    case Kind::match:
        return regex_.regex_match(get_canonical(&concept_));
    case Kind::pairs:
        break;
    }
    // Without this check the loop below would run zero times and an empty list would pass.
    if (pairs_.empty()) {
        return false;
    }
    for (auto const& pair : pairs_.entries) {
        if (!concept_.match(pair)) {
            return false;
        }
    }
    return true;
}

// A remembered concept wins over the stack. Otherwise the top entry's position supplies the
// subject, and it must hold a concept; an empty stack, a null annotation or another annotation
// type gives null.
Concept const* attribute_subject(Concept const* remembered, StateStack const& stack)
{
    if (remembered != nullptr) {
        return remembered;
    }
    if (stack.items.empty()) {
        return nullptr;
    }
    Annotation const* const saved = *stack.items.back().position;
    if (saved == nullptr || saved->type != annotation_concept) {
        return nullptr;
    }
    return static_cast<Concept const*>(saved);
}

bool attribute_test(AttributeCondition const& condition, Concept const* remembered, StateStack const& stack)
{
    Concept const* const subject = attribute_subject(remembered, stack);
    return subject != nullptr && condition.test(*subject);
}

Token const* property_subject(StateStack const& stack, Position const& last)
{
    auto const& items = stack.items;
    if (items.empty()) {
        return nullptr;
    }
    // Steps back over top entries that sit at the last position, to reach the one before it. For
    // positions A, B, B with last B, the index goes 2, 1, 0 and A is used. Index 0 is kept even
    // when it equals last.
    std::size_t index = items.size() - 1;
    while (index > 0 && items[index].position == last) {
        --index;
    }
    // Follows the next links from that position to the first token, passing over annotations of
    // other types.
    for (Annotation const* a = *items[index].position; a != nullptr; a = a->next) {
        if (a->type == annotation_token) {
            return static_cast<Token const*>(a);
        }
    }
    return nullptr;
}

bool property_test(std::string const& name, StateStack const& stack, Position const& last)
{
    Token const* const token = property_subject(stack, last);
    return token != nullptr && has_property(*token, name);
}

// Cuts at the first '+', so "a+b+c" gives "b+c"; text without a '+' is returned whole.
std::string property_name(std::string const& text)
{
    auto const plus = text.find('+');
    return plus == std::string::npos ? text : text.substr(plus + 1);
}

// The slot vectors are indexed by symbol and hold a position plus one, leaving 0 to mean no test.
// If the first attribute symbol met is 7, attribute_slots_ grows to 8 entries and slot 7 becomes
// 1, pointing at attributes_[0].
RuleTests::RuleTests(::nox::afst::AFst const& automaton, std::string const& rule_id)
{
    auto const& network = *automaton.network;
    for (fst::StateIterator<::nox::afst::Network> states(network); !states.Done(); states.Next()) {
        for (fst::ArcIterator<::nox::afst::Network> arcs(network, states.Value()); !arcs.Done(); arcs.Next()) {
            std::uint32_t const label = ::nox::afst::label_bits(arcs.Value().ilabel);
            std::uint32_t const kind = labels::kind_of(label);
            if (kind != labels::ATT && kind != labels::PROP) {
                continue;
            }
            std::uint32_t const symbol = labels::index_of(label);
            std::string const& text = automaton.input_texts.at(symbol);
            auto& slots = kind == labels::ATT ? attribute_slots_ : property_slots_;
            if (slots.size() <= symbol) {
                slots.resize(symbol + 1, 0);
            }
            // The same symbol may label many arcs; it is parsed on the first one only.
            if (slots[symbol] != 0) {
                continue;
            }
            if (kind == labels::PROP) {
                properties_.push_back(property_name(text));
                slots[symbol] = static_cast<std::uint32_t>(properties_.size());
                continue;
            }
            try {
                attributes_.emplace_back(text);
            } catch (std::exception const& error) {
                // The condition does not know its rule, so the id is appended here to make the
                // error traceable.
                std::ostringstream message;
                message << error.what() << " [rule " << rule_id << "]";
                throw Exception(message);
            }
            slots[symbol] = static_cast<std::uint32_t>(attributes_.size());
        }
    }
}

// Only the symbol index of the label is used, so the caller must pick this or property() by the
// label's kind. A symbol that had no attribute arc in the network throws.
AttributeCondition const& RuleTests::attribute(std::uint32_t label) const
{
    std::uint32_t const symbol = labels::index_of(label);
    if (symbol >= attribute_slots_.size() || attribute_slots_[symbol] == 0) {
        throw std::out_of_range("no attribute test for symbol " + std::to_string(symbol));
    }
    return attributes_[attribute_slots_[symbol] - 1];
}

std::string const& RuleTests::property(std::uint32_t label) const
{
    std::uint32_t const symbol = labels::index_of(label);
    // The size check must come first: the vector reaches only as far as the highest property
    // symbol seen.
    if (symbol >= property_slots_.size() || property_slots_[symbol] == 0) {
        throw std::out_of_range("no property test for symbol " + std::to_string(symbol));
    }
    return properties_[property_slots_[symbol] - 1];
}

} // namespace nox::matcher
