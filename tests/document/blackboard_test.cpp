/*
 * Exercises the life of a document: construction from an analyzer handle, the set-up done for an
 * analysis, and the release of the analyzer. Construction links the document to its analyzer and
 * creates empty stores; set_analyzer then supplies engine, language module, lookup chains and
 * tokenizer, so tests of those start from an analysed document. A guard holds the analyzer beside
 * the document's current pointer, which keeps options readable after a release. Further tests
 * cover ids, byte offsets, rule names, the companion files of domains, lexicon runs and metadata.
 */
#include "document/blackboard.hpp"

#include "compiler/builder/json_tables.hpp"
#include "core-afst/src/object_rows.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/logger.hpp"
#include "functions/plugin_collection.hpp"
#include "lookup/language_module.hpp"
#include "runtime/domain_facade.hpp"
#include "segmentation/offset_table.hpp"
#include "support/document_fixture.hpp"
#include "support/exception_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace fs = std::filesystem;
using nlohmann::json;
using velmor_test::LanguageEngine;

namespace {

using Analysed = velmor_test::AnalysedDocument;

// The analyzer is linked at once, but engine() stays null until set_analyzer has run, and
// set_language throws before that. Annotations and the lookup cache exist from the start.
TEST(Blackboard, ConstructionLeavesTheAnalysisToTheAnalyzer)
{
    auto const handle = velmor_test::test_language().analyzer();
    auto const document = LanguageEngine::document(*handle);
    EXPECT_EQ(document->engine(), nullptr);
    EXPECT_EQ(document->analyzer, handle->analyzer);
    EXPECT_EQ(document->analyzer_guard->analyzer, handle->analyzer);
    EXPECT_EQ(document->plugins, velmor_test::test_language().engine()->get_plugins_ptr());
    ASSERT_NE(document->annotations, nullptr);
    EXPECT_TRUE(document->annotations->empty());
    ASSERT_NE(document->lookup_cache, nullptr);
    EXPECT_EQ(document->text, nullptr);
    EXPECT_EQ(document->language, "");
    EXPECT_EQ(document->language_module, nullptr);
    EXPECT_EQ(document->lookup_chain, nullptr);
    EXPECT_EQ(document->metadata, nullptr);
}

TEST(Blackboard, NullDocumentOptionsReadAsEmpty)
{
    auto const handle = velmor_test::test_language().analyzer({{"k", "v"}});
    // The arguments are handle, options, text and length. Null options are replaced with an empty
    // set, so document_options can still be dereferenced.
    nox::Blackboard document(handle.get(), nullptr, nullptr, 0);
    EXPECT_EQ(document.option_view->get("k"), "v");
    EXPECT_FALSE(document.document_options->has("k"));
}

TEST(Blackboard, HandleWithoutAnalyzerFails)
{
    auto const handle = velmor_test::test_language().analyzer();
    handle->analyzer.reset();
    // An emptied handle and a null handle fail alike, with the exception the standard library uses
    // for an expired weak_ptr.
    EXPECT_THROW(LanguageEngine::document(*handle), std::bad_weak_ptr);
    EXPECT_THROW(nox::get_analyzer(nullptr), std::bad_weak_ptr);
}

TEST(Blackboard, TracesTheDocumentOptions)
{
    auto const handle = velmor_test::test_language().analyzer();
    {
        // The block ends this capture before the next one sets the same logger to debug, where the
        // trace line must not appear.
        velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::trace);
        LanguageEngine::document(*handle, {{"id", "d1"}});
        EXPECT_EQ(log.texts(nox::wlog::trace), std::vector<std::string>{"[Blackboard] Options{\"id\":\"d1\"}"});
    }
    velmor_test::LogCapture quiet(nox::wlog::runtime_logger_id, nox::wlog::debug);
    LanguageEngine::document(*handle, {{"id", "d1"}});
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(Blackboard, SetAnalyzerBuildsTheLanguagesDocumentObjects)
{
    Analysed run;
    nox::Blackboard& document = *run.document;
    EXPECT_EQ(document.engine(), velmor_test::test_language().engine().get());
    EXPECT_EQ(document.language, "xx");
    EXPECT_EQ(document.language_module, run.handle->analyzer->language_module);
    ASSERT_NE(document.lookup_chain, nullptr);
    EXPECT_EQ(document.lookup_chain->lookups.size(), 1u);
    EXPECT_EQ(document.lookup_chain->guessers.size(), 1u);
    EXPECT_EQ(document.lookup_chain->postagger, document.language_module->data->postagger);
    EXPECT_NE(document.lookup_chain->postagger, nullptr);
    ASSERT_EQ(document.named_lookup_chains.count("names"), 1u);
    ASSERT_NE(document.tokenizer, nullptr);
    EXPECT_NE(document.tokenizer->rules_iterator, nullptr);
    EXPECT_TRUE(document.abbreviations.regex_match("etc"));
    EXPECT_TRUE(document.apostrophes.regex_match("l'"));
    EXPECT_TRUE(document.measures.regex_match("km"));

    // The links answer through the document's cache.
    EXPECT_EQ(document.lookup_chain->lookup("walks"), std::vector<std::string>{"walk+V+3sg"});
    EXPECT_EQ(document.lookup_chain->guess("cat"), std::vector<std::string>{"cat+Nn"});
    EXPECT_EQ(nox::core::lookup_chain(document.named_lookup_chains.at("names"), "Paris"),
              std::vector<std::string>{"Paris+Prop+City"});
    nox::core::LookupEntry const* const walks = document.lookup_chain->first_entry("walks");
    ASSERT_NE(walks, nullptr);
    EXPECT_EQ(document.lookup_chain->first_entry("walks"), walks) << "the entry the cache keeps";
}

// A new run replaces chain and tokenizer but must keep the cache: dog points to an entry in it,
// which is compared again after the rebuild and then read.
TEST(Blackboard, EveryRunRebuildsTheChainsOverTheSameCache)
{
    Analysed run;
    nox::Blackboard& document = *run.document;
    nox::core::LookupEntry const* const dog = document.lookup_chain->first_entry("dog");
    ASSERT_NE(dog, nullptr);
    auto const first_chain = document.lookup_chain;
    auto const first_tokenizer = document.tokenizer;
    auto const cache = document.lookup_cache;

    document.set_analyzer(run.handle->analyzer);
    EXPECT_NE(document.lookup_chain, first_chain);
    EXPECT_NE(document.tokenizer, first_tokenizer);
    EXPECT_EQ(document.lookup_cache, cache);
    // The new links of the same language read the entry the old ones stored.
    EXPECT_EQ(document.lookup_chain->first_entry("dog"), dog);
    EXPECT_EQ(dog->answers(), std::vector<std::string>{"dog+Nn"});
}

// For guessers the usual order, document before analyzer, does not hold: a document's no leaves
// the guesser in, and its yes cannot bring one back.
TEST(Blackboard, OnlyTheAnalyzersOwnOptionsDecideOnGuessers)
{
    struct Case {
        char const* name;
        json analyzer;
        json document;
        std::size_t guessers;
    };
    Case const cases[] = {
        {"default", json::object(), json::object(), 1},
        {"analyzer says no", {{"guesser", "false"}}, json::object(), 0},
        {"document says no", json::object(), {{"guesser", "false"}}, 1},
        {"document says yes, analyzer no", {{"guesser", "no"}}, {{"guesser", "true"}}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Analysed run(c.analyzer, c.document);
        EXPECT_EQ(run.document->lookup_chain->guessers.size(), c.guessers);
    }
}

TEST(Blackboard, EmptyModuleEmptiesTokenizerAndExpressionsOnly)
{
    Analysed run;
    nox::Blackboard& document = *run.document;
    auto const chain = document.lookup_chain;
    // A null module takes away the tokenizer and the expressions, while the previous lookup chain
    // and language stay in place.
    document.set_languge_module(nullptr);
    EXPECT_EQ(document.language_module, nullptr);
    EXPECT_EQ(document.tokenizer, nullptr);
    EXPECT_FALSE(document.abbreviations.regex_match("etc"));
    EXPECT_FALSE(document.measures.regex_match("km"));
    EXPECT_EQ(document.lookup_chain, chain);
    EXPECT_EQ(document.language, "xx");
}

TEST(Blackboard, ModuleWithoutDataGivesEmptyChains)
{
    Analysed run;
    // This module has a name but no data, so the lookup chain is created empty rather than left
    // null.
    auto module = std::make_shared<nox::LanguageModule>();
    module->name = "bare";
    // Emptied so that the module's name is taken over as the language.
    run.document->language.clear();
    run.document->set_languge_module(module);
    EXPECT_EQ(run.document->language, "bare");
    EXPECT_TRUE(run.document->lookup_chain->lookups.empty());
    EXPECT_TRUE(run.document->lookup_chain->guessers.empty());
    EXPECT_TRUE(run.document->named_lookup_chains.empty());
    EXPECT_EQ(run.document->tokenizer, nullptr);
}

TEST(Blackboard, SetLanguage)
{
    Analysed run;
    nox::Blackboard& document = *run.document;
    auto const module = document.language_module;

    // Setting the language already in use neither writes the option nor changes the module.
    document.set_language("xx");
    EXPECT_FALSE(document.document_options->has("language"));
    EXPECT_EQ(document.language_module, module);

    // "norwegian" has no configuration of its own: the generic one serves it.
    document.set_language("norwegian");
    // A real change is also recorded in the document's options, where the view finds it ahead of
    // the analyzer's language.
    EXPECT_EQ(document.document_options->get("language"), "norwegian");
    EXPECT_EQ(document.language, "norwegian");
    EXPECT_EQ(document.genitive, "s");
    ASSERT_NE(document.language_module, nullptr);
    EXPECT_EQ(document.language_module->name, "generic");
    ASSERT_NE(document.tokenizer, nullptr);
    EXPECT_EQ(document.tokenizer->rules_iterator, nullptr);
}

TEST(Blackboard, SetLanguageNeedsAnEngine)
{
    auto const handle = velmor_test::test_language().analyzer();
    auto const document = LanguageEngine::document(*handle);
    // The document has had no run, so engine() is null. The compared text is what the helper gives
    // when no nox::Exception was thrown.
    EXPECT_NE(velmor_test::exception_text([&] { document->set_language("xx"); }), "<no nox::Exception>");
}

TEST(Blackboard, ReleasedAnalyzerLeavesTheGuard)
{
    Analysed run(json{{"allow_plugins", "no"}, {"a", "1"}});
    nox::Blackboard& document = *run.document;
    document.release_analyzer();
    EXPECT_EQ(document.analyzer, nullptr);
    // Plugins are allowed by default, so false here shows that the analyzer's option is still read
    // through the guard.
    EXPECT_FALSE(document.allow_plugins());
    EXPECT_EQ(document.option_view->get("a"), "1");
    EXPECT_EQ(document.option_view->str(), "");
    // The guard keeps the analyzer alive after its handle is gone.
    std::weak_ptr<nox::Analyzer> const analyzer = run.handle->analyzer;
    run.handle.reset();
    EXPECT_FALSE(analyzer.expired());
    run.document.reset();
    EXPECT_TRUE(analyzer.expired());
}

// The document's own no is passed in each case and has no effect; the analyzer's setting decides,
// with true as the default.
TEST(Blackboard, AllowPlugins)
{
    struct Case {
        json analyzer;
        bool allowed;
    };
    Case const cases[] = {
        {json::object(), true}, {{{"allow_plugins", "no"}}, false}, {{{"allow_plugins", "True"}}, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.analyzer.dump());
        Analysed run(c.analyzer, {{"allow_plugins", "no"}});
        EXPECT_EQ(run.document->allow_plugins(), c.allowed);
    }
}

// "é" sixteen times: every byte counts negative.
std::string wrapped_negative()
{
    // Sixteen two-byte characters give the 32 bytes that the id case passes as length. As signed
    // values the two bytes are -61 and -87.
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += "\xC3\xA9";
    }
    return text;
}

// Without a non-empty id in the document's options, the id is a hash printed in decimal: start at
// 5381, then for each byte multiply by 33 and add the byte as a signed value. For "a" that is 5381
// * 33 + 97 = 177670; for 0xC3, which is -61, it is 177573 - 61 = 177512. A change of signedness
// or integer width would alter existing ids.
TEST(Blackboard, Id)
{
    struct Case {
        char const* name;
        json document;
        json analyzer;
        std::string text; // held with its bytes; `length` of them are the document
        std::size_t length;
        bool has_text;
        std::string id;
    };
    Case const cases[] = {
        {"given id", {{"id", "doc-7"}}, json::object(), "a", 1, true, "doc-7"},
        {"analyzer id not read", json::object(), {{"id", "all"}}, "a", 1, true, "177670"},
        {"empty id hashes", {{"id", ""}}, {{"id", "all"}}, "a", 1, true, "177670"},
        {"one byte", json::object(), json::object(), "a", 1, true, "177670"},
        {"byte above 0x7f counts negative", json::object(), json::object(), "\xC3", 1, true, "177512"},
        {"empty text", json::object(), json::object(), "", 0, true, "5381"},
        {"no text", json::object(), json::object(), "", 0, false, "5381"},
        {"length ends the text", json::object(), json::object(), "ab", 1, true, "177670"},
        {"NUL ends the text", json::object(), json::object(), std::string("a\0b", 3), 3, true, "177670"},
        // Thirteen bytes and more wrap around 2^64.
        {"wraps", json::object(), json::object(), "abcdefghijklmnopqrstuvwxyz", 26, true, "18111394293885285892"},
        {"wraps with negative bytes", json::object(), json::object(), wrapped_negative(), 32, true,
         "10509096377034132933"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const handle = velmor_test::test_language().analyzer(c.analyzer);
        auto const document = LanguageEngine::document(*handle, c.document);
        // No NUL after the last byte, so a reader past the length is caught
        // by the sanitizer build.
        std::unique_ptr<char[]> const bytes(new char[c.text.size() + 1]);
        std::copy(c.text.begin(), c.text.end(), bytes.get());
        // A non-zero byte stands where a terminator would be, so reading one byte too far also
        // changes the hash.
        bytes[c.text.size()] = 'z';
        // Null text hashes like empty text, which leaves the start value 5381 untouched.
        document->text = c.has_text ? bytes.get() : nullptr;
        document->text_length = c.length;
        EXPECT_EQ(document->id(), c.id);
    }
}

TEST(Blackboard, ByteOffsets)
{
    Analysed run;
    nox::Blackboard& document = *run.document;
    // No offset table is set yet, so the call throws; the message is compared letter for letter.
    EXPECT_EQ(velmor_test::exception_text([&] { document.get_byte_offset(0); }), "unkown unicode offset mapping");

    // "aé€": code points at bytes 0, 1, 3; the text ends at 6. Code points
    // 4 to 6 are past the text although within its length in bytes: they
    // answer the first byte past it, never its start.
    std::string const text = "a\xC3\xA9\xE2\x82\xAC";
    document.offset_table = std::make_shared<nox::OffsetTable>(text.data(), text.size());
    // Code point 2 starts at byte 3, and 3 stands for the end of the text, byte 6. Offsets above
    // the length in bytes, such as 7 and 100, come back unchanged.
    struct Case {
        std::uint32_t offset;
        std::uint32_t byte;
    };
    for (Case const c :
         {Case{0, 0}, Case{2, 3}, Case{3, 6}, Case{4, 7}, Case{5, 7}, Case{6, 7}, Case{7, 7}, Case{100, 100}}) {
        EXPECT_EQ(document.get_byte_offset(c.offset), c.byte) << c.offset;
    }
}

// The part before the colon is looked up in rule_files and replaced with the file's path, so 12:7
// becomes file:/a/b.qel:7. An unknown or empty id leaves the name alone, and so does
// rule_info_short, even though it turns rule_info on too.
TEST(Blackboard, FullRuleName)
{
    struct Case {
        char const* dbg;
        char const* name;
        char const* full;
    };
    Case const cases[] = {
        {"rule_info", "12:7", "file:/a/b.qel:7"},
        {"rule_info", "12", "file:/a/b.qel"},
        {"rule_info", "13:7", "13:7"},
        {"rule_info", "", ""},
        {"rule_info", ":7", ":7"},
        {"rule_info_short", "12:7", "12:7"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.dbg) + " " + c.name);
        Analysed run(json{{"dbg", c.dbg}});
        run.document->rule_files = {{"12", "a/b.qel"}};
        EXPECT_EQ(run.document->full_rule_name(c.name), c.full);
    }
}

// A domain file name in a temporary folder with, unless `companion` is null,
// the ".dom_inc" companion holding that id-to-file map.
struct DomainFiles {
    velmor_test::TempDir dir;

    // The companion's name is passed separately, since the name the document derives for it is
    // part of what is checked. The facade gets the bare file name, and its SQLite path points into
    // the temporary folder.
    std::shared_ptr<nox::DomainFacade> facade(std::string const& file, std::string const& companion_file,
                                              nox::compiler::StringStringMap const* companion) const
    {
        if (companion != nullptr) {
            auto const db = nox::afst::serialization::open_file((dir.path() / companion_file).string());
            nox::afst::serialization::create_cbf_table(db.get());
            nox::afst::serialization::store_object(db, "uniq_id_2_filename_map", *companion, "");
        }
        auto facade = std::make_shared<nox::DomainFacade>(file);
        facade->set_sqlite_filename((dir.path() / file).string());
        return facade;
    }
};

TEST(Blackboard, SetCurrentDomainReadsRuleFilesWithRuleInfo)
{
    DomainFiles files;
    nox::compiler::StringStringMap const first = {{"1", "a.qel"}, {"2", "b.qel"}};
    nox::compiler::StringStringMap const second = {{"2", "other.qel"}, {"3", "c.qel"}};
    auto const one = files.facade("one.dom", "one.dom_inc", &first);
    // The companion of one.dom is one.dom_inc, while a name without the extension, such as two,
    // gets the whole .dom_inc.
    auto const two = files.facade("two", "two.dom_inc", &second);

    Analysed quiet;
    // With rule information off, the domain is set and its map is left unread.
    quiet.document->set_current_domain(one);
    EXPECT_EQ(quiet.document->current_domain, one);
    EXPECT_TRUE(quiet.document->rule_files.empty());

    Analysed run(json{{"dbg", "rule_info_short"}});
    run.document->set_current_domain(one);
    run.document->set_current_domain(two);
    EXPECT_EQ(run.document->current_domain, two);
    // Id 2 occurs in both maps and keeps b.qel: entries already loaded win over those of a later
    // domain.
    std::map<std::string, std::string> const merged = {{"1", "a.qel"}, {"2", "b.qel"}, {"3", "c.qel"}};
    EXPECT_EQ(run.document->rule_files, merged);
}

TEST(Blackboard, MissingCompanionIsNoErrorAndStaysMissing)
{
    DomainFiles files;
    auto const facade = files.facade("none.dom", "", nullptr);
    Analysed run(json{{"dbg", "rule_info"}});
    // Filled by hand to show that a missing companion leaves earlier entries in place.
    run.document->rule_files = {{"9", "kept.qel"}};
    run.document->set_current_domain(facade);
    EXPECT_EQ(run.document->current_domain, facade);
    EXPECT_EQ(run.document->rule_files.size(), 1u);
    // Looking for the companion must not create it, as opening a SQLite database does by default.
    EXPECT_FALSE(fs::exists(files.dir.path() / "none.dom_inc"));
    run.document->set_current_domain(nullptr);
    EXPECT_EQ(run.document->current_domain, nullptr);
}

TEST(Blackboard, UnreadableCompanions)
{
    DomainFiles files;
    Analysed run(json{{"dbg", "rule_info"}});

    // A file that is no database fails as opening any FILES store does, and
    // is left as it was.
    auto const junk = files.dir.write("junk.dom_inc", "this is no database");
    EXPECT_THROW(run.document->set_current_domain(files.facade("junk.dom", "", nullptr)),
                 nox::afst::serialization::FileFormatException);
    EXPECT_TRUE(run.document->rule_files.empty());
    // Reads the file back to show that the failed open wrote nothing into it.
    std::ifstream in(junk);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "this is no database");

    // A row that holds no JSON fails with the JSON library's error.
    {
        auto const db = nox::afst::serialization::open_file((files.dir.path() / "bad.dom_inc").string());
        nox::afst::serialization::create_cbf_table(db.get());
        std::string const data = "{not json";
        // Written as raw bytes to get a row that is found under the expected name but cannot be
        // parsed.
        nox::afst::serialization::store_binary_data(db.get(), "uniq_id_2_filename_map", "", data.data(), data.size());
    }
    EXPECT_THROW(run.document->set_current_domain(files.facade("bad.dom", "", nullptr)), json::parse_error);
    EXPECT_TRUE(run.document->rule_files.empty());
}

// The query also records: the first call for a name answers true and later ones false, even on a
// const document. Names are remembered separately, and a second document starts anew.
TEST(Blackboard, CanRunLexiconOncePerDocument)
{
    Analysed run;
    nox::Blackboard const& document = *run.document;
    EXPECT_TRUE(document.can_run_lexicon("names"));
    EXPECT_FALSE(document.can_run_lexicon("names"));
    EXPECT_TRUE(document.can_run_lexicon("places"));
    EXPECT_FALSE(document.can_run_lexicon("names"));
    Analysed other;
    EXPECT_TRUE(other.document->can_run_lexicon("names"));
}

// Values are appended to a list per key, so a lone value is still a list. A key whose value is
// null counts as unset and gets a new list.
TEST(Blackboard, SetMetadataListsTheValuesOfEachKey)
{
    Analysed run;
    nox::Blackboard& document = *run.document;
    document.set_metadata("date", 1);
    document.set_metadata("date", 2);
    document.set_metadata("title", "x");
    EXPECT_EQ(*document.metadata, json({{"date", {1, 2}}, {"title", {"x"}}}));
    (*document.metadata)["empty"] = nullptr;
    document.set_metadata("empty", "y");
    EXPECT_EQ((*document.metadata)["empty"], json({"y"}));
}

// In the JSON library 305 is the error for indexing a text or an array by a key, and 308 the one
// for appending to a value that is no list. The metadata must come out as it went in, without a
// half-made date entry.
TEST(Blackboard, FailingSetMetadataChangesNothing)
{
    struct Case {
        json before;
        int error;
    };
    Case const cases[] = {{json("text"), 305}, {json({1, 2}), 305}, {json({{"date", 5}}), 308}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.before.dump());
        Analysed run;
        run.document->metadata = std::make_shared<json>(c.before);
        int error = 0;
        try {
            run.document->set_metadata("date", 3);
        } catch (json::type_error const& failure) {
            error = failure.id;
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(*run.document->metadata, c.before);
    }
}

TEST(Blackboard, SetAnalyzerGuard)
{
    auto const handle = velmor_test::test_language().analyzer();
    auto const document = LanguageEngine::document(*handle);
    {
        // Within this scope the analyzer is set as for a run, so engine() answers.
        nox::SetAnalyzerGuard const guard(handle->analyzer, document.get());
        EXPECT_EQ(document->engine(), velmor_test::test_language().engine().get());
    }
    EXPECT_EQ(document->analyzer, handle->analyzer);
    // What the set-up gave the document, here its language, outlasts the guard.
    EXPECT_EQ(document->language, "xx");
}

TEST(Blackboard, ResultHandleOwnsTheDocument)
{
    auto const analyzer = velmor_test::test_language().analyzer();
    // The result starts with a count of one and owns the document through a shared pointer, which
    // the weak pointer below observes.
    auto* result = new nox::api::Blackboard(analyzer.get(), std::make_shared<nox::Options>(), nullptr, 0);
    EXPECT_EQ(result->count.load(), 1);
    nox::api::Object* object = nox::api::to_object(nox::api::to_handle(result));
    EXPECT_EQ(object, result);
    std::weak_ptr<nox::Blackboard> const document = result->blackboard;
    EXPECT_EQ(result->blackboard->analyzer, analyzer->analyzer);
    // Deleting through the base type needs a virtual destructor; the expired pointer shows that
    // the derived part was destroyed too. object and result are the same address, so result must
    // not be deleted as well.
    delete object;
    EXPECT_TRUE(document.expired());
}

} // namespace
