// What the matchers share: label predicates, the kind printer, positions
// that pass over deleted concepts, walk records, the result limit, and the
// factories' refusal of a call without a rule of their form.

#include "runtime/matcher_interface.hpp"
#include "runtime/match_steps.hpp"

#include "support/exception_text.hpp"
#include "support/log_capture.hpp"
#include "support/sentence_layout.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nox::matcher::begin_position;
using nox::matcher::end_position;
using nox::matcher::get_velmor_max_results;
using nox::matcher::InputState;
using nox::matcher::invalid_id;
using nox::matcher::is_capture_group;
using nox::matcher::is_capture_group_begin;
using nox::matcher::is_capture_group_end;
using nox::matcher::is_concept_begin;
using nox::matcher::is_submatcher;
using nox::matcher::make_position;
using nox::matcher::max_results;
using nox::matcher::Position;
using nox::matcher::StateItem;
using nox::matcher::StateStack;

TEST(RuleLabelPredicates, TableOfLabels)
{
    struct Case {
        std::uint32_t label;
        bool concept_begin, capture, capture_begin, capture_end, submatcher;
    };
    // The groups overlap, so one label can answer yes several times: CAPEND is a concept begin, a
    // capture and a capture end at once. 0xB0000000 and 0xB0123456 read alike, as the low bits do
    // not matter there. invalid_id belongs to no group.
    for (auto const& test : std::vector<Case>{
             {0x00000005, false, true, false, false, false},  // LABLE
             {0x10000003, false, false, false, false, false}, // TK
             {0x30000001, true, false, false, false, false},  // CNCPT_BEG
             {0x50000001, false, false, false, false, false}, // ATT
             {0x60000002, false, true, true, false, false},   // CAPBEG
             {0x70000002, true, true, false, true, false},    // CAPEND
             {0xB0000000, true, false, false, false, true},
             {0xB0123456, true, false, false, false, true},
             {0xF0000000, true, true, false, false, true},
             {invalid_id, false, false, false, false, false},
         }) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(is_concept_begin(test.label), test.concept_begin);
        EXPECT_EQ(is_capture_group(test.label), test.capture);
        EXPECT_EQ(is_capture_group_begin(test.label), test.capture_begin);
        EXPECT_EQ(is_capture_group_end(test.label), test.capture_end);
        EXPECT_EQ(is_submatcher(test.label), test.submatcher);
    }
}

TEST(RuleLabelPredicates, KindNames)
{
    auto const name = [](unsigned kind) {
        std::ostringstream out;
        nox::matcher::forward::print_type_string(out, kind);
        return out.str();
    };
    EXPECT_EQ(name(0x90000000), "ANYTK");
    EXPECT_EQ(name(0xC3000000), "QEL_NEGATION_END");
    EXPECT_EQ(name(0x00000000), "LABLE");
    EXPECT_EQ(name(0xA0000000), "PROP");
    // A value without a name is printed in hexadecimal. 0x10000005, with a number in its low bits,
    // is printed whole in the same way, so a caller who wants a name passes the bare kind, as the
    // rows above do.
    EXPECT_EQ(name(0xB0000000), "NEED MAPPING:xb0000000");
    EXPECT_EQ(name(0x10000005), "NEED MAPPING:x10000005");
}

TEST(MatcherPositions, DeletedConceptsArePassedOver)
{
    nox::AnnotationCollection document;
    auto* const sentence = velmor_test::lay_out_sentence(document, "a b");
    auto const tokens = velmor_test::tokens_in(*sentence);
    // Both concepts cover "b" and stand before its token in the list, which puts two deleted
    // entries in a row between the tokens.
    auto* const first = velmor_test::mark_concept(*sentence, tokens[1], tokens[1], "X");
    auto* const second = velmor_test::mark_concept(*sentence, tokens[1], tokens[1], "Y");
    first->flags.set(nox::concept_deleted);
    second->flags.set(nox::concept_deleted);

    Position position = make_position(tokens[0]);
    // One increment must pass both; a step that skipped a single deleted entry would stop at the
    // other.
    ++position;
    EXPECT_EQ(*position, tokens[1]);

    // A deleted concept at the head is passed over when the position is made.
    EXPECT_EQ(*make_position(second), tokens[1]);

    // A deleted concept last in the list leads to the end.
    auto* const tail = new nox::Concept("Z", 3, 3);
    sentence->annotations.push_back(tail);
    tail->flags.set(nox::concept_deleted);
    // Starts at the entry just before Z, so the next step meets a deleted concept with nothing
    // after it.
    Position last = make_position(sentence->annotations.tail->prev);
    ++last;
    EXPECT_EQ(last, end_position());
    // The end position may be dereferenced and gives null, which a walk can use as its stop sign.
    EXPECT_EQ(*last, nullptr);
    nox::destroy_annotations(document);
}

TEST(MatcherPositions, NextTokenFindsWhatSteppingFinds)
{
    nox::AnnotationCollection document;
    auto* const sentence = velmor_test::lay_out_sentence(document, "a b c d");
    auto const tokens = velmor_test::tokens_in(*sentence);
    // Live and deleted concepts between the tokens, one deleted just
    // before a token and one deleted last.
    std::vector<nox::Concept*> deleted;
    velmor_test::mark_concept(*sentence, tokens[1], tokens[2], "X");
    deleted.push_back(velmor_test::mark_concept(*sentence, tokens[1], tokens[1], "Y"));
    deleted.push_back(velmor_test::mark_concept(*sentence, tokens[3], tokens[3], "Z"));
    velmor_test::mark_concept(*sentence, tokens[3], tokens[3], "W");
    auto* const tail = new nox::Concept("V", 7, 7);
    sentence->annotations.push_back(tail);
    deleted.push_back(tail);
    for (nox::Concept* concept_ : deleted) {
        concept_->flags.set(nox::concept_deleted);
    }
    // Every position a walk may stand on, and the end.
    std::vector<Position> positions;
    // The increment passes over deleted concepts, so only live entries are collected; the end is
    // added by hand, as the loop stops in front of it.
    for (Position at = begin_position(sentence->annotations); at != end_position(); ++at) {
        positions.push_back(at);
    }
    positions.push_back(end_position());
    ASSERT_GT(positions.size(), 8U);
    std::size_t compared = 0;
    for (std::size_t from = 0; from < positions.size(); ++from) {
        for (std::size_t to = 0; to < positions.size(); ++to) {
            // Stepping from a position after `last` runs off the list
            // unless a token stops it.
            Position stepped = positions[from];
            // The slow way that next_token is held to: step until the target, a token or the end
            // of the list. The target is checked first, so a pair with both positions equal stays
            // where it is, token or not.
            while (stepped != positions[to] && *stepped != nullptr && !nox::matcher::steps::is_token(*stepped)) {
                ++stepped;
            }
            // The walk ran off the list without meeting the target, which then lies before the
            // start, so there is no answer to compare. With the end as target the two are equal
            // and the pair is kept.
            if (*stepped == nullptr && stepped != positions[to]) {
                continue;
            }
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            Position const found = nox::matcher::steps::next_token(positions[from], positions[to]);
            EXPECT_EQ(found, stepped);
            EXPECT_EQ(*found, *stepped);
            ++compared;
        }
    }
    // More than half of the pairs must have been compared, e.g. over 50 of 100 for ten positions,
    // so the skip above cannot hollow the test out.
    EXPECT_GT(compared, positions.size() * positions.size() / 2);
    nox::destroy_annotations(document);
}

TEST(MatcherPositions, WalkRecordsKeepPositions)
{
    nox::AnnotationCollection document;
    auto* const sentence = velmor_test::lay_out_sentence(document, "a");
    StateStack stack;
    // Room for 50 records is set aside up front, so a walk within that depth does not move its
    // records.
    EXPECT_GE(stack.items.capacity(), 50u);
    stack.items.push_back(StateItem{0, {}, begin_position(sentence->annotations), invalid_id});
    EXPECT_EQ(*stack.items.back().position, sentence->annotations.head);
    InputState input{begin_position(sentence->annotations), end_position(), begin_position(sentence->annotations)};
    EXPECT_FALSE(input.exhausted());
    nox::destroy_annotations(document);
}

TEST(MatcherLimits, ResultLimitIsReadOnce)
{
    {
        // Each setting has its own block, so it ends before the next begins. This function reads
        // the environment on each call, unlike max_results.
        velmor_test::ScopedEnv unset("VELMOR_MAX_RESULTS", nullptr);
        EXPECT_EQ(get_velmor_max_results(), 100);
    }
    {
        velmor_test::ScopedEnv given("VELMOR_MAX_RESULTS", " 7 ");
        EXPECT_EQ(get_velmor_max_results(), 7);
    }
    // What is no number of at least 1 gives the default, with a warning.
    for (char const* value : {"many", "-3", "0", "12x", ""}) {
        SCOPED_TRACE(value);
        // Capturing starts before the call, and afresh for each value, so exactly one warning is
        // expected each time.
        velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::warning);
        velmor_test::ScopedEnv text("VELMOR_MAX_RESULTS", value);
        // "12x" starts with a number but is refused as a whole, while -3 and 0 are numbers below
        // 1.
        EXPECT_EQ(get_velmor_max_results(), 100);
        EXPECT_EQ(log.texts(nox::wlog::warning),
                  std::vector<std::string>{"VELMOR_MAX_RESULTS \"" + std::string(value) +
                                           "\" is no number of at least 1: the limit is 100 matches"});
    }
    int const first = max_results();
    // The variable changes only after max_results has answered once; the value from the first call
    // is kept, so this 7 is not seen.
    velmor_test::ScopedEnv later("VELMOR_MAX_RESULTS", "7");
    EXPECT_EQ(max_results(), first);
}

// A factory asked for a matcher without a rule of its form.
TEST(MatcherFactories, RefuseAMissingRule)
{
    // The message carries the qualified name, since the two factories are both called make_matcher
    // and differ only by namespace.
    EXPECT_EQ(velmor_test::exception_text([] { nox::matcher::afst::make_matcher(nullptr); }),
              "nox::matcher::afst::make_matcher needs a full-automaton rule.");
    EXPECT_EQ(velmor_test::exception_text([] { nox::matcher::forward::make_matcher(nullptr); }),
              "nox::matcher::forward::make_matcher needs a forward rule.");
}

} // namespace
