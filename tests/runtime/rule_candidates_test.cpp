// Candidate lists, the start-label index and a sentence's ids read through
// bits: which rules a sentence's ids make worth trying.

#include "runtime/rule_candidates.hpp"

#include "document/blackboard.hpp"
#include "runtime/domain_facade.hpp"
#include "support/applied_domain.hpp"
#include "support/seeded_random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using velmor_test::AppliedDomain;

TEST(RuleCandidates, CandidateCollections)
{
    AppliedDomain applied("rule:{ <\"a\"> } = Aa;\nrule:{ <\"b\"> } = Bb;\nrule:{ <\"c\"> } = Cc;\n");
    applied.lay_out({"a c"});
    auto const& rules = applied.collection().rules;
    ASSERT_EQ(rules.size(), 3U);
    nox::Sentence const* sentence = applied.sentences().front();

    nox::RuleCandidateCollection plain;
    for (auto const& rule : rules) {
        plain.push_back(rule.get());
    }
    auto const first = plain.get_candidates(sentence);
    EXPECT_EQ(first.kind, nox::rule_collection_plain);
    EXPECT_EQ(first, (std::vector<nox::RuleInterface*>{rules[0].get(), rules[2].get()}));
    EXPECT_EQ(plain, std::vector<nox::RuleInterface*>{rules[1].get()});

    nox::PriorityGroupRuleCandidateCollection group;
    for (auto const& rule : rules) {
        group.push_back(rule.get());
    }
    auto const chosen = group.get_candidates(sentence);
    EXPECT_EQ(chosen.kind, nox::rule_collection_priority_group);
    EXPECT_EQ(chosen, (std::vector<nox::RuleInterface*>{rules[0].get(), rules[2].get()}));
    EXPECT_TRUE(group.empty());
    EXPECT_TRUE(group.get_candidates(sentence).empty());

    nox::RuleCandidateCollectionBase base(nox::rule_collection_priority_group);
    base.push_back(rules[0].get());
    auto const none = base.get_candidates(sentence);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.kind, nox::rule_collection_plain);

    // make_new_collection keeps a priority group and makes everything else plain.
    EXPECT_EQ(nox::make_new_collection(group).kind, nox::rule_collection_priority_group);
    EXPECT_EQ(nox::make_new_collection(plain).kind, nox::rule_collection_plain);
    nox::RuleCandidateCollectionBase odd(static_cast<nox::RuleCollectionBaseId>(7));
    EXPECT_EQ(nox::make_new_collection(odd).kind, nox::rule_collection_plain);
    EXPECT_TRUE(nox::make_new_collection(group).empty());
    EXPECT_EQ(nox::make_new_collection_v1(group)->kind, nox::rule_collection_priority_group);
    EXPECT_EQ(nox::make_new_collection_v1(plain)->kind, nox::rule_collection_plain);
    EXPECT_EQ(nox::make_new_collection_v1(odd), nullptr);
}

TEST(RuleCandidates, RemoveByIdText)
{
    AppliedDomain applied("rule:{ <\"a\"> } = Aa;\nrule:{ <\"b\"> } = Bb;\n");
    auto const& rules = applied.collection().rules;
    nox::RuleInterface* const a = rules[0].get();
    nox::RuleInterface* const b = rules[1].get();

    nox::RuleCandidateCollection held;
    held.assign({a, b, a, b});
    auto other = std::make_shared<nox::RuleCandidateCollection>();
    other->assign({a, a});
    held.remove(other);
    EXPECT_EQ(held, (std::vector<nox::RuleInterface*>{b, b}));

    held.assign({a, b});
    other->assign({b, b, a});
    held.remove(other);
    EXPECT_TRUE(held.empty());
    held.remove(nullptr);
    EXPECT_TRUE(held.empty());
}

// Every rule whose prefilter accepts a sentence is among those the index
// names for it, whether the index asks the sentence's set (few labels) or
// walks the sentence's ids (many labels); a collection none of whose labels
// the sentence holds may be passed over.
TEST(RuleCandidates, AFewRulesWithPathsStartExactlyWhereOneIsACandidate)
{
    AppliedDomain applied("chain [\n  rule:{ <\"aa\"> <\"bb\"> } = First;\n  rule:{ First <\"cc\"> } = Second;\n]\n"
                          "rule:{ <\"dd\"> } = Third;\n");
    applied.lay_out({"aa bb cc", "aa cc", "bb cc aa", "dd", "zz"});
    applied.run();
    std::size_t exact = 0;
    std::size_t started = 0;
    for (auto const& [cluster, collection] : applied.domain()->collections) {
        if (collection.rules.empty()) {
            continue;
        }
        nox::StartLabelIndex const index(collection);
        std::vector<std::uint32_t> test{99}; // the written test reads from where it was put
        index.append_start_test(test);
        bool paths = collection.rules.size() <= 4;
        for (std::uint32_t n = 0; n < collection.rules.size(); ++n) {
            paths = paths && index.has_path(n);
        }
        exact += paths ? 1 : 0;
        for (nox::Sentence const* sentence : applied.sentences()) {
            bool candidate = false;
            for (auto const& rule : collection.rules) {
                candidate = candidate || rule->is_candidate(sentence);
            }
            bool const may = index.may_start(sentence->ids);
            EXPECT_EQ(index.start_test(test.data() + 1, sentence->ids), may) << cluster;
            started += may ? 1 : 0;
            if (candidate) {
                EXPECT_TRUE(may) << cluster;
            }
            if (paths) {
                EXPECT_EQ(may, candidate) << cluster << ": a start label without the rest of a path starts nothing";
            }
        }
    }
    EXPECT_GT(exact, 0U);
    EXPECT_GT(started, 0U);
}

TEST(RuleCandidates, StartLabelIndexMissesNoCandidate)
{
    std::string rules;
    std::vector<std::string> words = {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh"};
    for (std::size_t i = 0; i < words.size(); ++i) {
        rules += "rule:{ <\"" + words[i] + "\"> <\"" + words[(i + 1) % words.size()] + "\"> } = Pair" +
                 std::to_string(i) + ";\n";
        rules += "rule:{ Pair" + std::to_string(i) + " } = Again" + std::to_string(i) + ";\n";
    }
    AppliedDomain applied(rules);
    applied.lay_out({"aa bb", "cc", "dd ee ff gg hh aa bb cc", "zz", "aa bb cc dd ee ff gg hh"});
    applied.run();
    auto const& collection = applied.collection();
    nox::StartLabelIndex const index(collection);
    std::vector<std::uint32_t> test;
    index.append_start_test(test);
    std::vector<std::uint32_t> named;
    std::size_t accepted = 0;
    std::size_t paths = 0;
    nox::SentenceIdBits bits;
    std::vector<std::uint32_t> named_by_bits;
    for (nox::Sentence const* sentence : applied.sentences()) {
        EXPECT_EQ(index.start_test(test.data(), sentence->ids), index.may_start(sentence->ids));
        // The sentence's ids read through their bits answer alike.
        nox::ReadingIds const reading(bits, sentence->ids);
        EXPECT_EQ(index.start_test(test.data(), bits), index.may_start(sentence->ids));
        index.rules_for(bits, named_by_bits);
        index.rules_for(sentence->ids, named);
        EXPECT_EQ(named_by_bits, named);
        for (std::size_t n = 0; n < collection.rules.size(); ++n) {
            if (index.has_path(n)) {
                EXPECT_EQ(index.path_holds(n, bits), index.path_holds(n, sentence->ids));
            }
        }
        EXPECT_TRUE(std::is_sorted(named.begin(), named.end()));
        for (std::uint32_t const n : named) {
            // A path prefilter is answered by the index as by the rule.
            if (index.has_path(n)) {
                ++paths;
                EXPECT_EQ(index.path_holds(n, sentence->ids), collection.rules[n]->is_candidate(sentence))
                    << collection.rules[n]->id();
            }
        }
        for (std::size_t n = 0; n < collection.rules.size(); ++n) {
            if (collection.rules[n]->is_candidate(sentence)) {
                ++accepted;
                EXPECT_TRUE(index.may_start(sentence->ids));
                EXPECT_NE(std::find(named.begin(), named.end(), n), named.end()) << collection.rules[n]->id();
            }
        }
    }
    EXPECT_GT(accepted, 10U);
    EXPECT_GT(paths, accepted);
    // A sentence holding no label of the collection.
    nox::IdSet const nothing{0x10FFFFFFu};
    index.rules_for(nothing, named);
    EXPECT_TRUE(named.empty());
}

// A sentence's ids read through bits answer as the set: token ids with and
// without a bit, concept ids, other kinds; after the set gained concept ids,
// or token ids (which a rule's insertion never adds) and a sync; and nothing
// of a set read before stays.
TEST(RuleCandidates, SentenceIdBitsAnswerAsTheSet)
{
    velmor_test::SeededRandom random(7);
    auto const any_id = [&] {
        std::uint32_t const kinds[] = {0x10000000u, 0x20000000u, 0x00000000u, 0x30000000u};
        std::uint32_t const kind = kinds[random.below(4)];
        // Small numbers mostly, so that the sets and the questions meet;
        // some beyond the bits' span.
        std::uint32_t const n = random.below(8) == 0 ? (1u << 18) + random.below(1000) : random.below(300);
        return kind | n;
    };
    nox::SentenceIdBits bits;
    for (int round = 0; round < 200; ++round) {
        nox::IdSet ids;
        for (std::size_t n = random.below(60); n > 0; --n) {
            ids.insert(any_id());
        }
        nox::ReadingIds const reading(bits, ids);
        ASSERT_TRUE(bits.reads(ids));
        auto const same = [&] {
            for (int question = 0; question < 300; ++question) {
                std::uint32_t const id = any_id();
                ASSERT_EQ(bits.contains(id), ids.contains(id)) << std::hex << id;
            }
            for (std::uint32_t const id : ids) {
                ASSERT_TRUE(bits.contains(id)) << std::hex << id;
            }
            ASSERT_EQ(bits.size(), ids.size());
            ASSERT_TRUE(std::equal(bits.begin(), bits.end(), ids.begin(), ids.end()));
        };
        same();
        ids.insert(0x20000000u | random.below(300));
        bits.sync();
        same();
        ids.insert(0x10000000u | random.below(300));
        bits.sync();
        same();
    }
}
