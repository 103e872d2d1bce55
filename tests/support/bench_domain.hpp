#pragma once
// A domain of realistic size for the runtime's benchmarks, made from a text
// laid out like the King James Bible of the bench data (kjv.txt: verse
// lines "  <n> <verse>"): rules of four kinds built from the text's own word
// sequences (literal pairs, a stem with its tag before a literal, a capture,
// chains of two rules), and lexicons of distinct entries (the text's words
// and word pairs, then numbered words). A document of the same verses gets
// one reading per token, its lower-cased literal as stem and a tag chosen by
// the word, so the stem and tag patterns meet readings without a language.
// The same text, shape and seed give the same sources.

#include "document/annotation.hpp"
#include "runtime/domain_facade.hpp"
#include "support/domain_sources.hpp"

#include <sqlite3.h>

#include <memory>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmor_test {

// The verses of the text, each as its tokens (words, and punctuation marks
// on their own). Lines that are no verse (book and chapter titles) are left
// out; at most `limit` verses.
std::vector<std::vector<std::string>> verse_tokens(std::string const& text, std::size_t limit = SIZE_MAX);

struct BenchDomainShape {
    std::size_t rules = 1000;
    std::size_t lexicon_entries = 100000;
    std::size_t entries_per_lexicon = 10000;
    std::uint64_t seed = 1;
};

// The tag the readings of `word` get (from a fixed list of tags the rule
// compiler knows).
std::string const& bench_tag(std::string const& word);

// The ".qel" text of the rules and lexicons.
std::string generate_bench_sources(std::vector<std::vector<std::string>> const& verses,
                                   BenchDomainShape const& shape = {});

// Appends one sentence per verse to the document (and to `index` when given);
// every token gets the one reading described above. Returns the number of
// tokens.
std::size_t lay_out_verses(nox::AnnotationCollection& document, std::vector<std::vector<std::string>> const& verses,
                           nox::SentenceIndex* index = nullptr);

// Reads kjv.txt from `data_dir` into `verses` and compiles the domain of
// its words into `sources`. Answers "" when done, else why not (no text, or
// the compiler's answer).
std::string compile_bench_domain(DomainSources& sources, std::string const& data_dir,
                                 std::vector<std::vector<std::string>>& verses);

// Gives `facade` the compiled domain's token encoder and concept ids, as
// loading the domain would.
void fill_encoder_and_concepts(nox::DomainFacade& facade, std::shared_ptr<sqlite3> const& db);

} // namespace velmor_test
