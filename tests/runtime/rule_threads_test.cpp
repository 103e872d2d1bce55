// One loaded domain shared by eight threads: each encodes its own document
// and asks every rule's prefilter about each sentence, and each gets what
// one thread alone gets.

#include "core-afst/src/files_store.hpp"
#include "document/annotation.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/id_stream.hpp"
#include "runtime/rule_interface.hpp"
#include "support/bench_domain.hpp"
#include "support/domain_sources.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

namespace {

// Per sentence: its ids, each token's ids, and the rules that are candidates.
struct Encoded {
    // The three lists stay flat over the whole document: sentence_ids and candidates get one entry
    // per sentence, while token_ids runs on across sentence borders, so its index is not a
    // sentence index.
    std::vector<std::vector<std::uint32_t>> sentence_ids;
    std::vector<std::vector<std::uint32_t>> token_ids;
    std::vector<std::vector<bool>> candidates;

    bool operator==(Encoded const& other) const
    {
        return sentence_ids == other.sentence_ids && token_ids == other.token_ids && candidates == other.candidates;
    }
};

// Lays the verses out in a document of its own, encodes it, then walks the sentences and copies
// out what was found. Since the document is local, concurrent calls share only verses, domain and
// rules, all taken by const reference.
Encoded encode(std::vector<std::vector<std::string>> const& verses, nox::DomainFacade const& domain,
               std::vector<std::shared_ptr<nox::RuleInterface>> const& rules)
{
    nox::AnnotationCollection document;
    velmor_test::lay_out_verses(document, verses);
    nox::encode_stream(document, domain);
    Encoded out;
    for (nox::Annotation* a = document.head; a != nullptr; a = a->next) {
        // The cast is unchecked: the document's top-level list must hold nothing but sentences.
        auto const* const sentence = static_cast<nox::Sentence const*>(a);
        out.sentence_ids.emplace_back(sentence->ids.begin(), sentence->ids.end());
        for (nox::Annotation* b = sentence->annotations.head; b != nullptr; b = b->next) {
            // A sentence's list can hold other annotations than tokens, and the cast below is
            // valid for tokens only.
            if (b->type == nox::annotation_token) {
                auto const& ids = static_cast<nox::Token const*>(b)->ids;
                out.token_ids.emplace_back(ids.begin(), ids.end());
            }
        }
        out.candidates.emplace_back();
        for (auto const& rule : rules) {
            out.candidates.back().push_back(rule->is_candidate(sentence));
        }
    }
    // The ids were copied into out, so the result outlives the annotations freed here.
    nox::destroy_annotations(document);
    return out;
}

TEST(RuleThreads, EightThreadsGetWhatOneThreadGets)
{
    std::string text;
    char const* const lines[] = {"In the beginning God created the heaven and the earth.",
                                 "And the earth was without form, and void; and darkness was upon the deep.",
                                 "And God said, Let there be light: and there was light.",
                                 "And God saw the light, that it was good."};
    // The four lines repeat under rising verse numbers: i = 5 gives verse 6 with lines[1].
    for (int i = 0; i < 50; ++i) {
        text += "  " + std::to_string(i + 1) + " " + lines[i % 4] + "\n";
    }
    auto const verses = velmor_test::verse_tokens(text);
    ASSERT_EQ(verses.size(), 50u);

    velmor_test::DomainSources sources;
    velmor_test::BenchDomainShape shape;
    shape.rules = 60;
    shape.lexicon_entries = 100;
    auto const db = velmor_test::compile_rules(sources, velmor_test::generate_bench_sources(verses, shape));
    std::vector<std::shared_ptr<nox::RuleInterface>> rules;
    for (auto const& [key, attributes] : velmor_test::rule_rows(db)) {
        rules.push_back(nox::make_rule(db, key, attributes));
    }
    ASSERT_GE(rules.size(), 60u);
    nox::DomainFacade domain("threads");
    domain.encoder = std::make_unique<nox::EncoderFacade>(db, "token_encoder");
    auto const row = nox::afst::serialization::get_binary_data(db.get(), "uniq_concept_map").second;
    auto const concepts = nlohmann::json::parse(std::string(row.begin(), row.end()));
    // The concept ids are filled in before any thread starts; from then on the domain is only
    // read.
    for (auto const& [name, value] : concepts.items()) {
        domain.concept_to_id[name] = value.get<std::uint32_t>();
    }

    // The single-threaded result is the yardstick for each thread.
    Encoded const alone = encode(verses, domain, rules);
    std::size_t candidates = 0;
    for (auto const& sentence : alone.candidates) {
        for (bool const candidate : sentence) {
            candidates += candidate ? 1 : 0;
        }
    }
    // With no candidate at all, the candidate lists would be all false and comparing them would
    // prove little.
    ASSERT_GT(candidates, 0u); // the rules come from the same text

    // Sized before the threads start, so the references they capture stay valid and each thread
    // writes its own element without a lock.
    std::vector<Encoded> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&] {
            // Repeating the work makes the threads overlap longer. Each round overwrites the
            // result, so the comparison below sees the fifth.
            for (int round = 0; round < 5; ++round) {
                result = encode(verses, domain, rules);
            }
        });
    }
    // Joining comes before the results are read, and a std::thread destroyed while still joinable
    // would end the program.
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto const& result : results) {
        EXPECT_TRUE(result == alone);
    }
}

} // namespace
