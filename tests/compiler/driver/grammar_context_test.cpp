/*
 * Checks the grammar context that each thread has for itself: its state on a new thread, its
 * separation between threads, what a reset replaces, and how the input stream type drives the
 * normalize flag. The tests change state through the context or the free functions of
 * nox::compiler and read it back through either, since both work on the calling thread's context.
 * Tests that need a known starting state run on a fresh thread, as the context outlives a single
 * test on the main one.
 */
#include "compile_context.hpp"

#include "foundation/attribute_pairs.hpp"
#include "support/fresh_thread.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace {

using nox::text_stream_type;
using nox::compiler::get_ctx;
using velmor_test::CompileContext;
using velmor_test::run_on_fresh_thread;

TEST(GrammarContext, NewThreadStartsWithoutCompilation)
{
    run_on_fresh_thread([] {
        auto& context = get_ctx();
        EXPECT_EQ(nox::compiler::get_ctx_ptr(), &context);
        // With no blackboard to ask, the filename, strict and raw-lexicon queries below must still
        // answer, with their fallbacks.
        EXPECT_EQ(context.blackboard(), nullptr);
        EXPECT_TRUE(context.diagnostics().table().empty());
        EXPECT_EQ(context.error_handler().position(), 1u);
        EXPECT_FALSE(context.lexicon_flag());
        EXPECT_TRUE(context.initial_flag());
        EXPECT_FALSE(nox::compiler::get_parser_normalize_entry());
        EXPECT_EQ(nox::compiler::get_current_parser_input_stream_type(), text_stream_type::no_stream);
        EXPECT_EQ(nox::compiler::get_current_parser_filename(), "finename_notset");
        EXPECT_FALSE(nox::compiler::get_parser_strict());
        EXPECT_FALSE(nox::compiler::use_raw_lexicon_entries());
    });
}

TEST(GrammarContext, ContextsAreKeptApartByThread)
{
    CompileContext const compile({{"strict", "true"}});
    EXPECT_TRUE(nox::compiler::get_parser_strict());
    // Taken here and captured by value: called inside the lambda, get_ctx_ptr() would give the new
    // thread's own context. Both contexts are alive during the comparison, so equal addresses
    // could only mean a shared one.
    nox::compiler::ThreadLocalGrammarContext const* const here = nox::compiler::get_ctx_ptr();
    run_on_fresh_thread([here] {
        EXPECT_NE(nox::compiler::get_ctx_ptr(), here);
        EXPECT_FALSE(nox::compiler::get_parser_strict());
    });
}

TEST(GrammarContext, ResetPointsAtTheSourceAndClearsTheLexiconState)
{
    run_on_fresh_thread([] {
        std::string const source = "first line\nsecond";
        CompileContext compile({{"raw_lexicon_entries", "true"}}, "/rules/a.qel");
        auto& context = get_ctx();
        // Turns the normalize flag on as well, so that no_stream and false after the reset show
        // that the reset cleared both.
        context.set_input_stream_type(text_stream_type::component);
        // The context keeps only a pointer to this blackboard, which is destroyed before
        // `compile`; the set_blackboard() call at the end points the context away from it in time.
        nox::compiler::Blackboard other;
        other.set_source_filename("/rules/b.qel");

        context.reset(nox::compiler::SourceIterator(source.begin()), &other, nullptr);
        EXPECT_EQ(context.blackboard(), &other);
        EXPECT_EQ(context.error_handler().base(), source.begin());
        EXPECT_EQ(&nox::compiler::get_error_handler(), &context.error_handler());
        EXPECT_EQ(context.get_input_stream_type(), text_stream_type::no_stream);
        EXPECT_FALSE(context.normalize_entry());
        EXPECT_EQ(nox::compiler::get_current_parser_filename(), "/rules/b.qel");
        EXPECT_FALSE(nox::compiler::use_raw_lexicon_entries());

        // Filename and raw-lexicon setting are looked up through the current blackboard, so
        // swapping the pointer is enough to change both, without another reset.
        context.set_blackboard(&compile.blackboard);
        EXPECT_EQ(nox::compiler::get_current_parser_filename(), "/rules/a.qel");
        EXPECT_TRUE(nox::compiler::use_raw_lexicon_entries());
    });
}

TEST(GrammarContext, NormaliseFlagFollowsTheInputStreamType)
{
    struct Case {
        text_stream_type type;
        bool normalize;
    };
    Case const cases[] = {
        {text_stream_type::literal, false},           {text_stream_type::stem, false},
        {text_stream_type::normalized_literal, true}, {text_stream_type::normalized_stem, true},
        {text_stream_type::component, true},          {text_stream_type::head, true},
        {text_stream_type::canonical, false},         {text_stream_type::no_stream, false},
    };
    run_on_fresh_thread([&cases] {
        // The rows share one context, so each call must also undo the row before: head leaves the
        // flag true, and canonical after it must bring it back to false.
        for (Case const& c : cases) {
            get_ctx().set_input_stream_type(c.type);
            EXPECT_EQ(nox::compiler::get_current_parser_input_stream_type(), c.type);
            EXPECT_EQ(nox::compiler::get_parser_normalize_entry(), c.normalize) << static_cast<int>(c.type);
        }
        EXPECT_TRUE(nox::compiler::reset_lexicon_input_fn());
        EXPECT_EQ(nox::compiler::get_current_parser_input_stream_type(), text_stream_type::literal);
        EXPECT_FALSE(nox::compiler::get_parser_normalize_entry());
        EXPECT_FALSE(get_ctx().lexicon_flag());
    });
}

TEST(GrammarContext, LexiconInputAttribute)
{
    struct Case {
        nox::AttributePairs attributes;
        bool ok;
        text_stream_type type;
        bool normalize;
    };
    // The first "input" wins (head before stem), "lemma" means stem, and surrounding quotes are
    // dropped. An unknown value is refused and leaves no_stream, not the earlier type.
    Case const cases[] = {
        {{{"input", "normalized_stem"}}, true, text_stream_type::normalized_stem, true},
        {{{"input", "lemma"}}, true, text_stream_type::stem, false},
        {{{"name", "x"}, {"input", "head"}, {"input", "stem"}}, true, text_stream_type::head, true},
        {{{"input", "\"component\""}}, true, text_stream_type::component, true},
        {{{"input", "stems"}}, false, text_stream_type::no_stream, false},
        {{{"input", ""}}, true, text_stream_type::canonical, false}, // unchanged
        {{}, true, text_stream_type::canonical, false},              // unchanged
    };
    for (Case const& c : cases) {
        // A new one for each row keeps the error of the "stems" row out of the sinks checked after
        // it.
        CompileContext const compile;
        // No row sets canonical, so finding it afterwards proves that the call left the type
        // alone.
        get_ctx().set_input_stream_type(text_stream_type::canonical);
        EXPECT_EQ(nox::compiler::set_global_lexicon_input_stream_type(c.attributes), c.ok);
        EXPECT_EQ(get_ctx().get_input_stream_type(), c.type);
        EXPECT_EQ(get_ctx().normalize_entry(), c.normalize);
        if (c.ok) {
            EXPECT_TRUE(compile.sink().empty());
        } else {
            // Fatal, because the next line indexes the first entry.
            ASSERT_EQ(compile.sink().size(), 1u);
            auto const& info = compile.sink()[0];
            EXPECT_EQ(info.type, nox::compiler::DiagnosticsInfo::MessageType::error);
            // The call is given attributes but no source position, so the error carries line -1
            // and column 0.
            EXPECT_EQ(info.line, -1);
            EXPECT_EQ(info.column, 0);
            EXPECT_EQ(info.message, "Invalid lexicon input type, [ literal, stem, normalized_literal, "
                                    "normalized_stem, component, head ]");
        }
    }
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
