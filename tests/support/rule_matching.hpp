#pragma once
// Rules compiled from sources and sentences laid out for them, for the
// matchers' tests: both rule forms made from each rule row, the ids the
// compiler gave the token and concept patterns, sentences whose tokens carry
// those ids and whose concepts are placed by hand, and matches written as
// text ("[B:a E:end]": capture begin at token a, capture end at the end
// marker).

#include "runtime/matcher_interface.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/rule_facade.hpp"

#include "support/domain_sources.hpp"
#include "support/sentence_layout.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmor_test {

class RuleDomain {
public:
    // `rules`: one rule statement per line. The domain also holds a rule
    // naming every token and concept of `vocabulary` (token literals and
    // concept names separated by spaces), from which the ids are read.
    RuleDomain(std::string const& rules, std::string const& vocabulary);

    std::size_t size() const { return rows_.size(); }
    // The full-automaton and forward forms of rule `n` (0: the first line).
    std::shared_ptr<nox::matcher::afst::RuleFacade> full(std::size_t n) const;
    std::shared_ptr<nox::matcher::forward::RuleFacade> forward(std::size_t n) const;
    // The form make_rule chooses.
    std::shared_ptr<nox::RuleInterface> rule(std::size_t n) const;

    std::uint32_t token_id(std::string const& literal) const;
    std::uint32_t concept_id(std::string const& name) const;

    // A domain facade with the domain's token encoder and concept ids, for
    // encoding analysed documents (encode_stream).
    std::unique_ptr<nox::DomainFacade> facade() const;

    std::shared_ptr<sqlite3> const& db() const { return db_; }
    // Key and attribute text of the row of rule `n`.
    std::pair<std::string, std::string> const& row(std::size_t n) const { return rows_.at(n); }

private:
    DomainSources sources_;
    std::shared_ptr<sqlite3> db_;
    std::vector<std::pair<std::string, std::string>> rows_; // the rules of `rules`, in line order
    std::map<std::string, std::uint32_t> token_ids_;
    std::map<std::string, std::uint32_t> concept_ids_;
};

// Where a concept is placed: over tokens `first` to `last` (indexes into the
// sentence's tokens, inclusive).
struct PlacedConcept {
    std::size_t first;
    std::size_t last;
    std::string name;
    bool deleted = false;
    std::vector<std::pair<std::string, std::string>> attributes = {};
};

// One sentence whose tokens carry the ids of `rules` for their literals; the
// sentence's id set holds them and those of its undeleted concepts.
class RuleSentence {
public:
    RuleSentence(RuleDomain const& rules, std::string const& words, std::vector<PlacedConcept> const& concepts = {});

    // Places a concept (after those given to the constructor).
    nox::Concept* place(PlacedConcept const& concept_);

    nox::matcher::Position begin() const;
    nox::matcher::Position end() const;
    // The position of the first (undeleted) concept standing directly before
    // token `n`, or of the token itself.
    nox::matcher::Position at(std::size_t n, bool concepts_before) const;

    nox::Sentence& sentence() const { return *sentence_; }
    std::vector<nox::Token*> const& tokens() const { return tokens_; }

private:
    RuleDomain const& rules_;
    std::shared_ptr<nox::AnnotationCollection> document_;
    nox::Sentence* sentence_ = nullptr;
    std::vector<nox::Token*> tokens_;
};

// "[B:a E:end] [B:x @:y]": per match its pairs, B for a capture begin, E for
// a capture end, @ for an attribute text, then the annotation: a token's
// literal, a concept's name, "end" for an end marker, "eos", "null".
std::string render(nox::matcher::Matches const& matches);

// The tokens and concepts the matchers' tests draw their rules and sentences
// from.
inline constexpr char matcher_vocabulary[] = "a b c x y Person Org";

// Neither VELMOR_MAX_RESULTS nor VELMOR_OPTIMIZATION_LEVEL is set: both are
// read once per process, so tests expecting the defaults skip otherwise.
bool default_matcher_limits();

// A rule's two forms, each with a matcher that ran over the whole sentence.
struct BothForms {
    BothForms(RuleDomain const& rules, std::size_t n, RuleSentence const& sentence);
    std::shared_ptr<nox::RuleInterface> full_rule;
    std::shared_ptr<nox::RuleInterface> forward_rule;
    std::shared_ptr<nox::matcher::MatcherInterface> full;
    std::shared_ptr<nox::matcher::MatcherInterface> forward;
};

} // namespace velmor_test
