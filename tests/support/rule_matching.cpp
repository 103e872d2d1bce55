/*
 * Compiles rule text and builds matching sentences by hand, so that matchers can be run without a
 * full analysis. RuleDomain puts a vocabulary rule before the given rules and reads the compiled
 * token and concept ids back from its states. RuleSentence then stamps those ids on its tokens and
 * concepts and records them in the sentence's id set. BothForms runs the two forms of one rule
 * over such a sentence, and render turns the matches into text that tests can compare.
 */
#include "support/rule_matching.hpp"

#include "core-afst/src/files_store.hpp"
#include "foundation/attribute_pairs.hpp"
#include "runtime/id_stream.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace velmor_test {

namespace {

namespace labels = nox::matcher::labels;

// The source line a rule row was compiled from ("debug_info=<id>:<line>").
std::size_t line_of(std::string const& attributes)
{
    std::string const debug = nox::get_attribute(nox::string2attributes(attributes), "debug_info");
    // The last ':' is used, so "a:b:12" gives 12. Without a ':' npos + 1 wraps to 0 and the whole
    // text is parsed; std::stoul throws if it does not start with a number.
    return static_cast<std::size_t>(std::stoul(debug.substr(debug.rfind(':') + 1)));
}

} // namespace

RuleDomain::RuleDomain(std::string const& rules, std::string const& vocabulary)
{
    // Line 1 names the vocabulary; the rules follow from line 2.
    std::ostringstream source;
    source << "rule:{";
    std::vector<std::string> words;
    std::istringstream split(vocabulary);
    for (std::string word; split >> word;) {
        words.push_back(word);
        // The first letter alone decides the kind: "a Person" becomes rule:{ <"a"> Person } =
        // Vocabulary; and so a token literal starting with a capital A to Z cannot be listed.
        bool const is_concept = word[0] >= 'A' && word[0] <= 'Z';
        source << ' ' << (is_concept ? word : "<\"" + word + "\">");
    }
    source << " } = Vocabulary;\n" << rules << '\n';
    db_ = compile_rules(sources_, source.str());

    std::vector<std::pair<std::size_t, std::pair<std::string, std::string>>> lines;
    for (auto& row : rule_rows(db_)) {
        lines.emplace_back(line_of(row.second), std::move(row));
    }
    // Sorting by source line brings the vocabulary rule to the front and makes rule numbers
    // independent of the order in which the rows are read.
    std::sort(lines.begin(), lines.end());
    if (lines.empty() || lines.front().first != 1) {
        throw std::runtime_error("the vocabulary rule did not compile");
    }
    // Rules are numbered by their order, not by their line, so a blank line in `rules` takes no
    // number.
    for (std::size_t n = 1; n < lines.size(); ++n) {
        rows_.push_back(lines[n].second);
    }

    nox::matcher::forward::RuleFacade const vocabulary_rule(db_, lines.front().second.first,
                                                            nox::string2attributes(lines.front().second.second));
    // Pairs the token and concept states with the words by position, so the states must come in
    // the order of the pattern. Other states use up no word, and at() throws if there are more
    // such states than words.
    std::size_t word = 0;
    for (auto const& state : vocabulary_rule.states) {
        if (state.kind != labels::TK && state.kind != labels::CNCPT) {
            continue;
        }
        auto& ids = state.kind == labels::TK ? token_ids_ : concept_ids_;
        ids[words.at(word++)] = state.index;
    }
}

std::shared_ptr<nox::matcher::afst::RuleFacade> RuleDomain::full(std::size_t n) const
{
    return std::make_shared<nox::matcher::afst::RuleFacade>(db_, rows_.at(n).first,
                                                            nox::string2attributes(rows_.at(n).second));
}

std::shared_ptr<nox::matcher::forward::RuleFacade> RuleDomain::forward(std::size_t n) const
{
    return std::make_shared<nox::matcher::forward::RuleFacade>(db_, rows_.at(n).first,
                                                               nox::string2attributes(rows_.at(n).second));
}

std::shared_ptr<nox::RuleInterface> RuleDomain::rule(std::size_t n) const
{
    return nox::make_rule(db_, rows_.at(n).first, rows_.at(n).second);
}

std::unique_ptr<nox::DomainFacade> RuleDomain::facade() const
{
    auto domain = std::make_unique<nox::DomainFacade>("rules");
    domain->encoder = std::make_unique<nox::EncoderFacade>(db_, "token_encoder");
    // The row holds a JSON object from concept name to id, stored as bytes, so it is turned into a
    // string before parsing.
    auto const row = nox::afst::serialization::get_binary_data(db_.get(), "uniq_concept_map").second;
    nlohmann::json const ids = nlohmann::json::parse(std::string(row.begin(), row.end()));
    for (auto const& [name, value] : ids.items()) {
        domain->concept_to_id[name] = value.get<std::uint32_t>();
    }
    return domain;
}

std::uint32_t RuleDomain::token_id(std::string const& literal) const
{
    auto const found = token_ids_.find(literal);
    // 0 stands for "no id", which RuleSentence relies on to leave unknown words unmarked;
    // concept_id throws std::out_of_range for an unknown name instead.
    return found == token_ids_.end() ? 0 : found->second;
}

std::uint32_t RuleDomain::concept_id(std::string const& name) const
{
    return concept_ids_.at(name);
}

// Keeps a reference to `rules`, which must outlive the sentence because place() reads concept ids
// from it later.
RuleSentence::RuleSentence(RuleDomain const& rules, std::string const& words,
                           std::vector<PlacedConcept> const& concepts)
    : rules_(rules), document_(nox::make_annotation_collection())
{
    sentence_ = lay_out_sentence(*document_, words);
    tokens_ = tokens_in(*sentence_);
    for (nox::Token* token : tokens_) {
        if (std::uint32_t const id = rules.token_id(token->literal)) {
            token->push(id);
            // The flag records in the sentence's set that the id is a token's; place() uses
            // another flag for concepts.
            nox::add_sentence_id(*sentence_, id | nox::token_id_flag);
        }
    }
    // Concepts come last because place() finds their span through `tokens_`.
    for (auto const& placed : concepts) {
        place(placed);
    }
}

nox::Concept* RuleSentence::place(PlacedConcept const& placed)
{
    nox::Concept* concept_ = mark_concept(*sentence_, tokens_.at(placed.first), tokens_.at(placed.last), placed.name);
    // Placed after a longer concept at the same token, it stands after it.
    concept_->push(rules_.concept_id(placed.name));
    // A deleted concept stays in the list with its id pushed, but its id is left out of the
    // sentence's set.
    if (!placed.deleted) {
        nox::add_sentence_id(*sentence_, concept_->id | nox::concept_id_flag);
    }
    concept_->flags.set(nox::concept_deleted, placed.deleted);
    for (auto const& [key, value] : placed.attributes) {
        concept_->add(key, value, nox::ConceptAttributeStoreType::own);
    }
    return concept_;
}

nox::matcher::Position RuleSentence::begin() const
{
    return nox::matcher::begin_position(sentence_->annotations);
}

nox::matcher::Position RuleSentence::end() const
{
    return nox::matcher::end_position();
}

nox::matcher::Position RuleSentence::at(std::size_t n, bool concepts_before) const
{
    nox::Annotation* at = tokens_.at(n);
    if (concepts_before) {
        // Stops short of the list's first annotation, the one with no predecessor. With Sentence,
        // Person, Org, a in the list, starting at a it steps to Org, then Person, and stays there.
        while (at->prev != nullptr && at->prev->type == nox::annotation_concept && at->prev->prev != nullptr) {
            at = at->prev;
        }
    }
    return nox::matcher::make_position(at);
}

std::string render(nox::matcher::Matches const& matches)
{
    std::ostringstream out;
    for (auto const& match : matches) {
        out << (&match == &matches.front() ? "[" : " [");
        for (auto const& [annotation, label] : match) {
            // Compares addresses, not values, so a later pair equal to the first still gets its
            // space.
            out << (&match.front().second == &label ? "" : " ");
            std::uint32_t const kind = labels::kind_of(label);
            out << (kind == labels::CAPBEG   ? "B:"
                    : kind == labels::CAPEND ? "E:"
                    : kind == labels::LABLE  ? "@:"
                                             : "?:");
            // Null has to be tested first, since the other branches read the annotation's type.
            if (annotation == nullptr) {
                out << "null";
            } else if (annotation->type == nox::annotation_token) {
                out << static_cast<nox::Token*>(annotation)->literal;
            } else if (annotation->type == nox::annotation_concept) {
                out << static_cast<nox::Concept*>(annotation)->uri;
            } else if (annotation->type == nox::annotation_end) {
                out << "end";
            } else {
                out << "eos";
            }
        }
        out << ']';
    }
    return out.str();
}

bool default_matcher_limits()
{
    // Only presence counts: a variable set to an empty value makes this false too.
    return std::getenv("VELMOR_MAX_RESULTS") == nullptr && std::getenv("VELMOR_OPTIMIZATION_LEVEL") == nullptr;
}

// Members are initialised in the order of their declaration, so both rules exist before
// get_matcher is called on them. Both matchers get the same range, which makes their results
// comparable.
BothForms::BothForms(RuleDomain const& rules, std::size_t n, RuleSentence const& sentence)
    : full_rule(rules.full(n)), forward_rule(rules.forward(n)), full(full_rule->get_matcher()),
      forward(forward_rule->get_matcher())
{
    full->match(sentence.begin(), sentence.end());
    forward->match(sentence.begin(), sentence.end());
}

} // namespace velmor_test
