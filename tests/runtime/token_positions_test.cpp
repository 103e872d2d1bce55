// The index of a sentence's tokens by id that the scans start from.

#include "runtime/token_positions.hpp"

#include "document/annotation.hpp"
#include "support/seeded_random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(TokenPositions, NameTheTokensOfEachId)
{
    velmor_test::SeededRandom random(17);
    nox::TokenPositions positions;
    // Lists of every size the table grows through, built one after the
    // other into the same index; each token gets a few ids from a range
    // small enough that ids repeat (within a token too).
    for (std::size_t const count : {0, 1, 3, 40, 300, 5, 2000, 2}) {
        SCOPED_TRACE(count);
        nox::AnnotationCollection list;
        std::uint32_t const range = static_cast<std::uint32_t>(count / 2 + 3);
        for (std::size_t n = 0; n < count; ++n) {
            auto const begin = static_cast<std::uint32_t>(2 * n);
            if (n % 3 == 1) {
                list.push_back(new nox::Concept("C", begin, begin + 1)); // passed over
            }
            auto* const token = new nox::Token("t", begin, begin + 1);
            for (std::uint32_t k = random.below(4); k > 0; --k) {
                token->push(random.below(range) * 97);
            }
            list.push_back(token);
        }
        positions.build(list);
        ASSERT_TRUE(positions.usable());
        // The ids given and, between them, ids no token holds.
        for (std::uint32_t id = 0; id < range * 97 + 2; id += id % 97 == 0 ? 1 : 96) {
            std::vector<nox::Token*> expected;
            for (nox::Annotation* annotation : list) {
                if (annotation->type == nox::annotation_token && annotation->has(id)) {
                    expected.push_back(static_cast<nox::Token*>(annotation));
                }
            }
            nox::TokenPositions::Range const found = positions.tokens_with(id);
            ASSERT_EQ(std::vector<nox::Token*>(found.first, found.last), expected) << id;
        }
        nox::destroy_annotations(list);
    }
    // Begins that do not rise, and an id beyond the index's reach, leave it
    // unusable.
    struct Case {
        std::uint32_t second_begin;
        std::uint32_t id;
        bool usable;
    };
    for (auto const& test : std::vector<Case>{
             {5, 7, true}, {1, 7, false}, {0, 7, false}, {5, (1U << 18) - 1, true}, {5, 1U << 18, false}}) {
        SCOPED_TRACE(test.second_begin);
        nox::AnnotationCollection list;
        auto* const first = new nox::Token("a", 1, 2);
        first->push(3);
        list.push_back(first);
        auto* const second = new nox::Token("b", test.second_begin, test.second_begin + 1);
        second->push(test.id);
        list.push_back(second);
        positions.build(list);
        EXPECT_EQ(positions.usable(), test.usable);
        if (test.usable) {
            nox::TokenPositions::Range const found = positions.tokens_with(test.id);
            EXPECT_EQ(std::vector<nox::Token*>(found.first, found.last), std::vector<nox::Token*>{second});
            EXPECT_EQ(positions.tokens_with(4).first, positions.tokens_with(4).last);
        }
        nox::destroy_annotations(list);
    }
    // A sentence longer than there are ids (one read from JSON may be any
    // length): every id held, each by a few tokens; then its memory goes,
    // and the index serves the next sentence.
    {
        nox::AnnotationCollection list;
        std::uint32_t const ids = 1U << 18;
        std::uint32_t const count = ids + ids / 4;
        for (std::uint32_t n = 0; n < count; ++n) {
            auto* const token = new nox::Token("t", n, n + 1);
            token->push(n % ids);
            list.push_back(token);
        }
        positions.build(list);
        ASSERT_TRUE(positions.usable());
        for (std::uint32_t const id : {0U, 1U, ids / 4 - 1, ids / 4, ids - 1}) {
            nox::TokenPositions::Range const found = positions.tokens_with(id);
            EXPECT_EQ(found.last - found.first, id < ids / 4 ? 2 : 1) << id;
            EXPECT_EQ((*found.first)->begin, id) << id;
        }
        positions.release_if_large();
        EXPECT_FALSE(positions.usable());
        nox::destroy_annotations(list);
        auto* const token = new nox::Token("a", 1, 2);
        token->push(3);
        list.push_back(token);
        positions.build(list);
        ASSERT_TRUE(positions.usable());
        EXPECT_EQ(positions.tokens_with(3).last - positions.tokens_with(3).first, 1);
        nox::destroy_annotations(list);
    }
}
