// The callbacks plug-ins call, on documents analysed through the C calls,
// and through a test plug-in that calls them from its trigger.

#include "support/c_api_fixture.hpp"
#include "support/domain_sources.hpp"
#include "support/plugin_folder.hpp"

#include "api/handles.hpp"
#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "functions/call_context.hpp"
#include "functions/plugin_calls.hpp"
#include "runtime/add_concept.hpp"
#include "velmor_plugin.hpp"
#include "velmor_plugin_callbacks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using velmor_test::Handle;
using velmor_test::message_of;
using velmor_test::no_error;

namespace {

// A collector that always fails, as a damaged insertion would.
class FailingCollector : public nox::IAddConcept {
public:
    // Both overloads throw, so the failure arises whether the range is given as positions or as
    // annotations.
    nox::Concept* operator()(nox::AnnotationPosition, nox::AnnotationPosition, std::string const&, std::string const&,
                             nox::Concept*, std::string const&) override
    {
        throw std::logic_error("collector refused");
    }
    nox::Concept* operator()(nox::Annotation const*, nox::Annotation const*, std::string const&, std::string const&,
                             nox::Concept*, std::string const&) override
    {
        throw std::logic_error("collector refused");
    }
};

// "dog walks Paris" analysed in the test language, one sentence, with the
// concept "Animal" over "dog walks".
struct CallbackDocument {
    // Takes over the engine handle given, or makes an engine of its own when there is none. The
    // analyzer is built from the engine, so the member order below matters: engine, analyzer,
    // result, and the reverse when they are destroyed.
    explicit CallbackDocument(nox_object* engine_handle = nullptr)
        : engine(engine_handle != nullptr ? engine_handle : velmor_test::make_engine()),
          analyzer(velmor_test::make_analyzer(engine.get()))
    {
        nox_exception error = no_error();
        std::string const text = "dog walks Paris";
        result.reset(nox_api_analyze_document(analyzer.get(), text.data(), text.size(), nullptr, 0, &error));
        EXPECT_EQ(error.code, 0) << message_of(error);
        // The range 0 to 9 is "dog walks", 3 + 1 + 5 bytes with the end exclusive. The call
        // answers an opaque pointer, and the cast gives the tests the Concept behind it.
        animal = reinterpret_cast<nox::Concept*>(nox_api_add_concept(result.get(), 0, 9, "Animal", false, &error));
        EXPECT_NE(animal, nullptr) << message_of(error);
    }

    // Const, yet it hands out a document that can be changed: the tests hold a const
    // CallbackDocument and still edit tokens, attributes and the collector through it.
    nox::Blackboard& document() const { return *get_blackboard(result.get()); }
    nox::SentenceInfo& sentence() const { return document().sentence_index.front().second; }
    // The context holds plain pointers into this document, with the concept "Animal" as the match,
    // so it must not be used after the CallbackDocument is gone.
    velmor::plugins::MatchContext context() const { return {&document(), &sentence(), nullptr, animal}; }
    // The tokens of the sentence, in order.
    std::vector<nox::Token*> tokens() const
    {
        std::vector<nox::Token*> found;
        for (nox::Annotation* at : *sentence().annotations) {
            // The list mixes concepts, end markers and tokens, so the type is checked before the
            // cast. The pointers collected stay the list's own.
            if (at->type == nox::annotation_token) {
                found.push_back(static_cast<nox::Token*>(at));
            }
        }
        return found;
    }

    Handle engine;
    Handle analyzer;
    Handle result;
    // Not owned here: it points into the document behind result and is valid as long as that is.
    nox::Concept* animal = nullptr;
};

// Walks the sentence's linked list with the callbacks from its first annotation to its last, then
// checks offsets, aligned annotations and the answers for NULL.
TEST(PluginCallbacks, NavigationWalksTheSentenceList)
{
    CallbackDocument const doc;
    nox::SentenceInfo& info = doc.sentence();
    void* const first = velmor_plugin_sentence_begin(&info);
    EXPECT_EQ(velmor_plugin_get_type(first), 2) << "the sentence's concept comes first";
    EXPECT_STREQ(velmor_plugin_concept_uri(first), "Sentence");
    EXPECT_EQ(velmor_plugin_get_prev(first), nullptr);
    std::vector<int> types;
    void* last = nullptr;
    for (void* at = first; at != nullptr; at = velmor_plugin_get_next(at)) {
        types.push_back(velmor_plugin_get_type(at));
        last = at;
    }
    // In order: the concepts Sentence and Animal (2), the tokens dog and walks (3), the end of
    // Animal (4), the token Paris (3), the end of Sentence (4), and the closing annotation of the
    // list (5). Concepts come before the tokens they cover, and their end markers after them.
    EXPECT_EQ(types, (std::vector<int>{2, 2, 3, 3, 4, 3, 4, 5})) << "Animal ends after walks";
    EXPECT_EQ(last, velmor_plugin_sentence_end(&info));
    EXPECT_EQ(velmor_plugin_get_next(last), nullptr);

    void* const paris = doc.tokens()[2];
    // "dog walks " is 10 bytes, so Paris covers 10 to 15.
    EXPECT_EQ(velmor_plugin_get_begin_offset(paris), 10U);
    EXPECT_EQ(velmor_plugin_get_end_offset(paris), 15U);
    EXPECT_EQ(velmor_plugin_concept_get_end(doc.animal), doc.animal->end_marker);

    // "Animal" and the first token begin alike but end differently; a concept
    // over exactly the first token lines up with it.
    void* const dog = doc.tokens()[0];
    // Animal also begins at 0 but ends at 9, beyond the token, so it does not line up and the
    // token itself comes back.
    EXPECT_EQ(velmor_plugin_align_begin(dog, nullptr), dog);
    nox_exception error = no_error();
    // The range 0 to 4 takes in the space after "dog" and still covers that one token, so from now
    // on the concept is the answer for it.
    void* const dog_concept = nox_api_add_concept(doc.result.get(), 0, 4, "Dog", false, &error);
    ASSERT_NE(dog_concept, nullptr) << message_of(error);
    EXPECT_EQ(velmor_plugin_align_begin(dog, nullptr), dog_concept);
    EXPECT_EQ(velmor_plugin_align_begin(dog, dog), dog) << "the limit is the annotation itself";

    // NULL answers the neutral value.
    EXPECT_EQ(velmor_plugin_get_type(nullptr), 0);
    EXPECT_EQ(velmor_plugin_get_begin_offset(nullptr), 0U);
    EXPECT_EQ(velmor_plugin_get_next(nullptr), nullptr);
    EXPECT_EQ(velmor_plugin_get_prev(nullptr), nullptr);
    EXPECT_EQ(velmor_plugin_sentence_begin(nullptr), nullptr);
    EXPECT_EQ(velmor_plugin_sentence_end(nullptr), nullptr);
    EXPECT_EQ(velmor_plugin_align_begin(nullptr, nullptr), nullptr);
    EXPECT_EQ(velmor_plugin_concept_get_end(nullptr), nullptr);
}

TEST(PluginCallbacks, ConceptAttributes)
{
    CallbackDocument const doc;
    nox::Concept& animal = *doc.animal;
    void* const token = doc.tokens()[0];

    EXPECT_TRUE(velmor_plugin_concept_add_attribute(&animal, "kind", "dog"));
    // False means that nothing was added, not that something failed; the check of callback_error
    // further down relies on this difference.
    EXPECT_FALSE(velmor_plugin_concept_add_attribute(&animal, "kind", "dog")) << "the same value twice";
    EXPECT_TRUE(velmor_plugin_concept_add_attribute(&animal, "age", "3"));
    EXPECT_TRUE(velmor_plugin_concept_has_attribute(&animal, "kind"));
    EXPECT_STREQ(velmor_plugin_concept_get_attribute(&animal, "kind"), "dog");
    EXPECT_STREQ(velmor_plugin_concept_get_attribute(&animal, "colour"), "");
    // Gives the concept a shared block beside its own attributes. Lookups by name and by index
    // must see both.
    animal.attributes.shared = std::make_shared<nox::Attributes>();
    animal.attributes.shared->add("owner", "ann");
    EXPECT_TRUE(velmor_plugin_concept_has_attribute(&animal, "owner")) << "shared attributes count";
    EXPECT_STREQ(velmor_plugin_concept_get_attribute(&animal, "owner"), "ann");

    // Own attributes by key, then the shared block.
    struct Case {
        int index;
        char const* key; // nullptr: no attribute at that index
        char const* value;
    };
    // "kind" was added first but "age" comes first, since own attributes are ordered by key. The
    // shared "owner" follows at 2, and an index past the end or below 0 gives null for key and
    // value alike.
    Case const cases[] = {
        {0, "age", "3"}, {1, "kind", "dog"}, {2, "owner", "ann"}, {3, nullptr, nullptr}, {-1, nullptr, nullptr}};
    for (Case const& c : cases) {
        void const* const key = velmor_plugin_concept_attribute_key(&animal, c.index);
        void const* const value = velmor_plugin_concept_attribute_value(&animal, c.index);
        if (c.key == nullptr) {
            EXPECT_EQ(key, nullptr) << c.index;
            EXPECT_EQ(value, nullptr) << c.index;
            continue;
        }
        EXPECT_STREQ(velmor_plugin_string_to_string(key), c.key) << c.index;
        EXPECT_STREQ(velmor_plugin_any_to_string(value), c.value) << c.index;
    }
    animal.attributes.own.add(nox::AttributeEntry("label", nox::AttributeFormatValue{"{name}", ""}));
    // The new own key "label" sorts after "age" and "kind" and takes index 2, which moves the
    // shared "owner" to 3. An index is therefore good only until the next attribute is added.
    void const* const label = velmor_plugin_concept_attribute_value(&animal, 2);
    EXPECT_STREQ(velmor_plugin_any_to_string(label), "{name}") << "an unresolved formatted value";

    // Tokens and NULL: the neutral value, nothing changed.
    EXPECT_STREQ(velmor_plugin_concept_get_attribute(token, "kind"), "");
    EXPECT_FALSE(velmor_plugin_concept_add_attribute(token, "kind", "dog"));
    EXPECT_FALSE(velmor_plugin_concept_has_attribute(token, "kind"));
    EXPECT_EQ(velmor_plugin_concept_attribute_key(token, 0), nullptr);
    EXPECT_STREQ(velmor_plugin_concept_uri(token), "");
    EXPECT_FALSE(velmor_plugin_concept_add_attribute(&animal, nullptr, "x"));
    EXPECT_FALSE(velmor_plugin_concept_add_attribute(&animal, "x", nullptr));
    EXPECT_FALSE(velmor_plugin_concept_has_attribute(&animal, nullptr));
    EXPECT_STREQ(velmor_plugin_concept_get_attribute(&animal, nullptr), "");
    EXPECT_STREQ(velmor_plugin_concept_get_attribute(nullptr, "kind"), "");
    EXPECT_STREQ(velmor_plugin_string_to_string(nullptr), "");
    EXPECT_STREQ(velmor_plugin_any_to_string(nullptr), "");
    // Wrong kinds and NULL are answered quietly. The error stays clear, so the codes checked below
    // come from the refused texts alone.
    EXPECT_EQ(nox::plugins::callback_error().code, 0) << "nothing failed";

    // Texts that are not UTF-8 would end the result JSON: refused, the error
    // kept for the call route, nothing added.
    for (auto const& [key, value] : {std::pair<char const*, char const*>{"k\xFF", "x"}, {"kind", "cat\xE2\x82"}}) {
        // One pair has the bad bytes in its key and the other in its value. 0xFF occurs nowhere in
        // UTF-8, and 0xE2 0x82 is a three-byte sequence without its last byte.
        EXPECT_FALSE(velmor_plugin_concept_add_attribute(&animal, key, value));
        EXPECT_EQ(nox::plugins::callback_error().code, 4);
        EXPECT_NE(message_of(nox::plugins::callback_error()).find("not valid UTF-8"), std::string::npos);
        // The error outlasts the callback that set it, so it is cleared here; otherwise the second
        // pair could pass on the code left by the first.
        nox::plugins::callback_error() = nox::plugins::cleared_error();
    }
    EXPECT_FALSE(velmor_plugin_concept_has_attribute(&animal, "k\xFF"));
    EXPECT_STREQ(velmor_plugin_concept_get_attribute(&animal, "kind"), "dog");
}

TEST(PluginCallbacks, RemovingMarksDeleted)
{
    CallbackDocument const doc;
    EXPECT_EQ(velmor_plugin_concept_is_deleted(doc.animal), 0);
    // Removal sets a flag and leaves the object in place, which is why the same pointer can be
    // asked about its state afterwards.
    velmor_plugin_concept_remove(doc.animal);
    EXPECT_EQ(velmor_plugin_concept_is_deleted(doc.animal), 1);
    EXPECT_TRUE(doc.animal->flags.test(nox::concept_deleted));
    // Tokens and NULL are passed over: a token does not turn into a deleted concept.
    velmor_plugin_concept_remove(doc.tokens()[0]);
    velmor_plugin_concept_remove(nullptr);
    EXPECT_EQ(velmor_plugin_concept_is_deleted(doc.tokens()[0]), 0);
    EXPECT_EQ(velmor_plugin_concept_is_deleted(nullptr), 0);
}

TEST(PluginCallbacks, TokensAndTheirReadings)
{
    CallbackDocument const doc;
    std::vector<nox::Token*> const tokens = doc.tokens();
    nox::Token& dog = *tokens[0];
    // The readings from the analysis are replaced, so that the indices and stems below depend on
    // this test alone.
    dog.morph_data.clear();
    dog.morph_data.emplace_back("Nn", "dog", 0.0);
    dog.morph_data.emplace_back("V", "dog", 0.0);
    dog.properties.insert("animal");
    nox::Token& walks = *tokens[1];
    walks.morph_data.clear();
    walks.morph_data.emplace_back("V", "walk", 0.0);
    // A compound reading with two components, put last on purpose: the head is taken from the last
    // reading, and there from its last component, so "way" is expected and not "walk".
    nox::MorphData compound("Nn", "walkway", 0.0);
    compound.components.emplace_back("V", "walk", 0.0);
    compound.components.emplace_back("Nn", "way", 0.0);
    walks.morph_data.push_back(compound);

    EXPECT_STREQ(velmor_plugin_token_literal(&dog), "dog");
    EXPECT_TRUE(velmor_plugin_token_has_attribute(&dog, "animal"));
    // Names must match whole: "anima" is just the beginning of the property "animal".
    EXPECT_FALSE(velmor_plugin_token_has_attribute(&dog, "anima"));
    EXPECT_FALSE(velmor_plugin_token_has_attribute(&dog, nullptr));
    struct Case {
        int index;
        char const* pos;
        char const* stem;
    };
    for (Case const& c : {Case{0, "Nn", "dog"}, Case{1, "V", "dog"}, Case{2, "", ""}, Case{-1, "", ""}}) {
        EXPECT_STREQ(velmor_plugin_token_pos(&dog, c.index), c.pos) << c.index;
        EXPECT_STREQ(velmor_plugin_token_stem(&dog, c.index), c.stem) << c.index;
        // The raw lookup must agree with the text callbacks: null exactly where they answer "", at
        // the index past the end and at -1.
        EXPECT_EQ(find_morph_data(&dog, c.index) == nullptr, *c.pos == '\0') << c.index;
    }
    // The pointer leads to the reading inside the token, not to a copy, so clearing or growing
    // morph_data makes it invalid.
    EXPECT_EQ(find_morph_data(&dog, 1), &dog.morph_data[1]);
    EXPECT_STREQ(velmor_plugin_token_head(&walks), "way") << "the last component of the last reading";
    EXPECT_STREQ(velmor_plugin_token_head(&dog), "") << "no components";

    // NULL and concepts answer the neutral value.
    EXPECT_STREQ(velmor_plugin_token_literal(doc.animal), "");
    EXPECT_STREQ(velmor_plugin_token_pos(nullptr, 0), "");
    EXPECT_EQ(find_morph_data(doc.animal, 0), nullptr);
    EXPECT_STREQ(velmor_plugin_token_head(nullptr), "");
}

TEST(PluginCallbacks, RangesJoinTokenTexts)
{
    CallbackDocument const doc;
    std::vector<nox::Token*> const tokens = doc.tokens();
    // The first and last annotations of the list are not tokens. They serve as bounds, and the
    // join passes over everything between them that is no token.
    void* const first = velmor_plugin_sentence_begin(&doc.sentence());
    void* const end = velmor_plugin_sentence_end(&doc.sentence());
    for (nox::Token* token : tokens) {
        token->morph_data.clear();
        token->morph_data.emplace_back("Nn", token->literal + "-stem", 0.0);
    }
    // "walks" is left without a reading, so its stem is empty but its separators remain, giving
    // "dog-stem||Paris-stem".
    tokens[1]->morph_data.clear();

    struct Case {
        char const* what;
        char const* (*call)(const void*, const void*, const char*);
        void const* begin;
        void const* end;
        char const* separator;
        char const* expected;
    };
    CallbackDocument const other;
    void const* const elsewhere = velmor_plugin_sentence_end(&other.sentence());
    // The join runs forward from begin and stops before end. Equal bounds give nothing, and the
    // bounds dog and Paris give "dog+walks". An end that is never met, because it is null, lies in
    // another list or comes before begin, lets the join run to the end of the list; starting at
    // Paris with the end at dog therefore gives "Paris".
    Case const cases[] = {
        {"literals", velmor_plugin_range_literal, first, end, " ", "dog walks Paris"},
        {"no separator", velmor_plugin_range_literal, first, nullptr, nullptr, "dogwalksParis"},
        {"begin is end", velmor_plugin_range_literal, tokens[1], tokens[1], " ", ""},
        {"up to a token", velmor_plugin_range_literal, tokens[0], tokens[2], "+", "dog+walks"},
        {"a token without readings", velmor_plugin_range_stem, first, nullptr, "|", "dog-stem||Paris-stem"},
        {"end in another list", velmor_plugin_range_literal, tokens[1], elsewhere, ",", "walks,Paris"},
        {"end before begin", velmor_plugin_range_literal, tokens[2], tokens[0], ",", "Paris"},
    };
    for (Case const& c : cases) {
        EXPECT_STREQ(c.call(c.begin, c.end, c.separator), c.expected) << c.what;
    }
    // This pointer leads into a text that the thread's range calls reuse. A call with a NULL begin
    // answers "" without touching it, so the earlier text is still there.
    char const* const kept = velmor_plugin_range_literal(first, end, " ");
    EXPECT_STREQ(velmor_plugin_range_stem(nullptr, end, " "), "");
    EXPECT_STREQ(kept, "dog walks Paris") << "a NULL begin leaves the thread's range text";
}

TEST(PluginCallbacks, DocumentProperty)
{
    CallbackDocument const doc;
    velmor::plugins::MatchContext const context = doc.context();
    EXPECT_STREQ(velmor_plugin_property(&context, "language"), doc.document().language.c_str());
    // An empty language would make the check above pass on the neutral answer "", so it is ruled
    // out.
    EXPECT_FALSE(doc.document().language.empty());
    // Near misses of the one known name: other case, a prefix, a longer word and nothing at all.
    // None of them counts as an error.
    for (char const* name : {"Language", "lang", "languages", ""}) {
        EXPECT_STREQ(velmor_plugin_property(&context, name), "") << name;
    }
    EXPECT_STREQ(velmor_plugin_property(&context, nullptr), "");
    EXPECT_STREQ(velmor_plugin_property(nullptr, "language"), "");
}

TEST(PluginCallbacks, AddingAConceptToTheMatch)
{
    CallbackDocument const doc;
    velmor::plugins::MatchContext const context = doc.context();
    std::vector<nox::Token*> const tokens = doc.tokens();
    // The end token is not part of the concept: from "walks" up to "Paris" it covers 4 to 9, the
    // word "walks" alone.
    void* const added = velmor_plugin_update_concept_in_collection(&context, tokens[1], tokens[2], "Walk");
    ASSERT_NE(added, nullptr);
    auto const* const concept_ = static_cast<nox::Concept*>(added);
    EXPECT_EQ(concept_->uri, "Walk");
    EXPECT_TRUE(concept_->flags.test(nox::concept_import));
    EXPECT_EQ(velmor_plugin_get_begin_offset(added), 4U);
    EXPECT_EQ(velmor_plugin_get_end_offset(added), 9U);
    // A missing context, begin or name gives null and sets no error, unlike the refused cases
    // below, which leave code 4.
    EXPECT_EQ(velmor_plugin_update_concept_in_collection(nullptr, tokens[1], tokens[2], "Walk"), nullptr);
    EXPECT_EQ(velmor_plugin_update_concept_in_collection(&context, nullptr, tokens[2], "Walk"), nullptr);
    EXPECT_EQ(velmor_plugin_update_concept_in_collection(&context, tokens[1], tokens[2], nullptr), nullptr);
    EXPECT_EQ(nox::plugins::callback_error().code, 0);

    // Refused as nox_api_add_concept refuses them: a name that is not UTF-8
    // (it would end the result JSON) and a range that ends before it begins.
    // The neutral value, the error kept for the call route, nothing added.
    struct Refused {
        char const* what;
        void const* begin;
        void const* end;
        char const* uri;
        char const* message;
    };
    Refused const refused[] = {
        {"invalid UTF-8", tokens[0], tokens[1], "D\xC3og", "not valid UTF-8"},
        {"end before begin", tokens[2], tokens[1], "Walk", "ends before it begins"},
        {"empty range", tokens[1], tokens[1], "Walk", "is empty: it ends where it begins"},
    };
    // Counts everything in the sentence's list, end markers included, so that a half-finished
    // insertion would show too.
    auto const members_now = [&doc] {
        std::size_t count = 0;
        for (nox::Annotation const* at = doc.document().sentence_index.front().second.annotations->head; at != nullptr;
             at = at->next) {
            ++count;
        }
        return count;
    };
    for (Refused const& r : refused) {
        std::size_t const members = members_now();
        // The second column of checks matters as much as the null: the same null also comes back
        // for missing arguments, and the code and message tell a refusal apart.
        EXPECT_EQ(velmor_plugin_update_concept_in_collection(&context, r.begin, r.end, r.uri), nullptr) << r.what;
        EXPECT_EQ(nox::plugins::callback_error().code, 4) << r.what;
        EXPECT_NE(message_of(nox::plugins::callback_error()).find(r.message), std::string::npos) << r.what;
        EXPECT_EQ(members_now(), members) << r.what;
        nox::plugins::callback_error() = nox::plugins::cleared_error();
    }

    // A collector that fails: no exception, the neutral value, and the
    // failure kept for the call route.
    doc.document().concept_collector = std::make_shared<FailingCollector>();
    EXPECT_EQ(velmor_plugin_update_concept_in_collection(&context, tokens[1], tokens[2], "Walk"), nullptr);
    // The exception from the collector stops at the callback boundary and is turned into code 4
    // with its text in the message.
    EXPECT_EQ(nox::plugins::callback_error().code, 4);
    EXPECT_NE(message_of(nox::plugins::callback_error()).find("collector refused"), std::string::npos);
    nox::plugins::callback_error() = nox::plugins::cleared_error();
}

// A plug-in passes the token after the span as its end: the concepts laid
// before that token stay outside the new concept, also those of its name.
TEST(PluginCallbacks, AConceptEndsBeforeTheConceptsOfTheNextToken)
{
    // The later concept has the same name as the earlier one in one round and another name in the
    // other, since concepts of one name are where a merge or replacement could happen.
    for (char const* later : {"Walk", "Move"}) {
        SCOPED_TRACE(later);
        CallbackDocument const doc;
        velmor::plugins::MatchContext const context = doc.context();
        std::vector<nox::Token*> const tokens = doc.tokens();
        // The concept over "walks" is added first, so it already lies in front of that token when
        // the next call names the token as its end. The order of the two calls is the point of
        // this test.
        auto* const walks = static_cast<nox::Concept*>(
            velmor_plugin_update_concept_in_collection(&context, tokens[1], tokens[2], later));
        auto* const dog = static_cast<nox::Concept*>(
            velmor_plugin_update_concept_in_collection(&context, tokens[0], tokens[1], "Walk"));
        ASSERT_NE(walks, nullptr);
        ASSERT_NE(dog, nullptr);
        EXPECT_FALSE(walks->is_deleted());
        EXPECT_FALSE(dog->is_deleted());
        // Goes from the concept to its own end marker. Meeting the other concept on the way would
        // mean that the end was placed at the token and not before what was laid in front of it.
        for (nox::Annotation const* at = dog; at != dog->end_marker; at = at->next) {
            EXPECT_NE(at, walks) << "inside the concept over \"dog\"";
        }
        EXPECT_EQ(nox::plugins::callback_error().code, 0);
    }
}

// An engine over its own installation whose plug-in folder holds the test
// plug-in that calls back, as x.so.
struct CallbackPlugin {
    velmor_test::CApiInstallation installation;
    // Built after the installation, whose root it needs, and before an engine can be asked for.
    // The path also serves to find the plug-in's call log.
    std::filesystem::path library = velmor_test::install_plugin(installation.root() / "lib", "callbacks", "x.so");

    // Makes a new engine handle that the caller must own; the tests pass it straight to a
    // CallbackDocument.
    nox_object* engine() const
    {
        nox_exception error = no_error();
        std::string const options = installation.engine_options();
        nox_object* const made = nox_api_get_engine(options.c_str(), options.size(), &error);
        EXPECT_EQ(error.code, 0) << message_of(error);
        return made;
    }
};

// Calls one plug-in operation directly, with no rule involved. The operation's name is the name of
// a concept over 0 to 9 that lives on the stack, so the context is good for this one call. A
// callback failure leaves here as an exception.
std::string trigger(CallbackDocument const& doc, std::string const& uri)
{
    nox::Concept function(uri, 0, 9);
    nox::runtime::Context const context(&doc.document(), &doc.sentence(), &function, nullptr);
    return nox::plugins::PluginHandler()(context);
}

TEST(PluginCallbacks, APluginCallsBackDuringItsOperation)
{
    CallbackPlugin const plugin;
    CallbackDocument const doc(plugin.engine());
    // The answer strings together what the callbacks told the plug-in: the document's language,
    // type and name of the first annotation, the joined token texts, and the name of the function
    // concept.
    EXPECT_EQ(trigger(doc, "::x::m::callbacks"),
              doc.document().language + "|2:Sentence|dog walks Paris|::x::m::callbacks|001");
    EXPECT_EQ(trigger(doc, "::x::m::collect"), "added");
}

TEST(PluginCallbacks, AFailureInsideACallbackIsRaisedAfterTheOperation)
{
    CallbackPlugin const plugin;
    CallbackDocument const doc(plugin.engine());
    doc.document().concept_collector = std::make_shared<FailingCollector>();
    try {
        // The callback itself does not throw into the plug-in. The handler raises the kept error
        // once the operation is over, so the message names the operation and then the cause.
        trigger(doc, "::x::m::collect");
        ADD_FAILURE() << "no exception";
    } catch (std::logic_error const& error) {
        EXPECT_EQ(std::string(error.what()), "A plug-in callback failed during ::x::m::collect: collector refused");
    }
    // In the log free_string follows the trigger directly: the answer was returned to the plug-in
    // before the exception was raised, so a failing callback does not leak it.
    EXPECT_NE(velmor_test::plugin_calls(plugin.library).find("trigger m::collect;free_string"), std::string::npos)
        << "the operation ran to its end and its answer was given back";
    // The next operation starts clean.
    doc.document().concept_collector = nox::create_collector(doc.document());
    // With a working collector back in place the same operation succeeds, which shows that the
    // kept error did not carry over.
    EXPECT_EQ(trigger(doc, "::x::m::collect"), "added");
    EXPECT_EQ(nox::plugins::callback_error().code, 0);
}

TEST(PluginCallbacks, ARuleMatchCallsAPluginThatCallsBack)
{
    CallbackPlugin const plugin;
    CallbackDocument const doc(plugin.engine());
    velmor_test::DomainSources sources;
    // The right side of the rule names a plug-in operation in place of an ordinary concept, so a
    // match on "dog" leads to the call.
    sources.add("rules.qel", "rule:{ <\"dog\"> } = ::x::m::collect;\n").compile();
    nox_exception error = no_error();
    std::string const name = sources.dom().string();
    std::string const options = R"({"annotation_filter": ".*"})";
    Handle domain(nox_api_load_domain(doc.engine.get(), name.c_str(), options.c_str(), options.size(), &error));
    ASSERT_NE(domain.get(), nullptr) << message_of(error);
    // The handle returned is the one passed in, changed in place, so there is no second one to
    // release.
    EXPECT_EQ(nox_api_domain_process(domain.get(), doc.result.get(), &error), doc.result.get()) << message_of(error);
    EXPECT_NE(velmor_test::plugin_calls(plugin.library).find("trigger m::collect"), std::string::npos)
        << velmor_test::plugin_calls(plugin.library);
    bool collected = false;
    for (nox::Annotation* at : *doc.sentence().annotations) {
        if (at->type == nox::annotation_concept && static_cast<nox::Concept*>(at)->uri == "Collected") {
            collected = true;
        }
    }
    EXPECT_TRUE(collected) << "the concept the plug-in added during the match";
}

// Compiles the domain, applies it to the document and answers the
// plug-in's call log since.
std::string apply_domain(CallbackDocument const& doc, CallbackPlugin const& plugin, std::string const& rules)
{
    velmor_test::DomainSources sources;
    sources.add("rules.qel", rules).compile();
    nox_exception error = no_error();
    std::string const name = sources.dom().string();
    Handle domain(nox_api_load_domain(doc.engine.get(), name.c_str(), nullptr, 0, &error));
    EXPECT_NE(domain.get(), nullptr) << message_of(error);
    // The log grows over the plug-in's whole life. Its length now marks where this run begins, and
    // substr below keeps what came after.
    std::string const before = velmor_test::plugin_calls(plugin.library);
    EXPECT_EQ(nox_api_domain_process(domain.get(), doc.result.get(), &error), doc.result.get()) << message_of(error);
    return velmor_test::plugin_calls(plugin.library).substr(before.size());
}

// Counts matches that do not overlap, each search starting behind the last match: in "abab" the
// part "ab" is found at 0 and at 2, which gives 2. The part must not be empty, since the search
// would then step by 0 and stay where it is.
std::size_t occurrences(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

TEST(PluginCallbacks, TheDefinitionCallsOfAConceptAPluginAddsRun)
{
    // The plug-in adds "Collected" while the queued calls run; the calls of
    // its definition, queued then, run too.
    CallbackPlugin const plugin;
    CallbackDocument const doc(plugin.engine());
    // The rule makes the plug-in add "Collected", and the definition of that concept holds two
    // calls of its own, one to the plug-in and one that sets metadata. Both can run only if calls
    // queued during the run are still taken up.
    std::string const calls =
        apply_domain(doc, plugin,
                     "rule:{ <\"dog\"> } = ::x::m::collect;\n"
                     "on Collected :{ triggers=[::x::m::fromCollected, qel::set_metadata@(from=\"collected\")] };\n");
    EXPECT_EQ(occurrences(calls, "trigger m::collect"), 1U) << calls;
    // Exactly once: the added concept must not be dropped, and its calls must not be queued twice.
    EXPECT_EQ(occurrences(calls, "trigger m::fromCollected"), 1U) << calls;
    ASSERT_NE(doc.document().metadata, nullptr);
    // Compares the metadata as a whole, so "from" must be its one key, with its value in a list.
    EXPECT_EQ(*doc.document().metadata, nlohmann::json({{"from", {"collected"}}}));
}

TEST(PluginCallbacks, EachLexiconStatementMakesItsOwnCall)
{
    // A word two statements list gets the call of each, as two rules' do;
    // the statement listed twice calls once.
    struct Case {
        char const* name;
        char const* rules;
        std::size_t calls;
    };
    // In the first case "dog" and "Paris" give one call each and "walks" two, one per statement,
    // which makes 4; the four rules of the second case come to the same. In the third both
    // statements are identical and count as one, so its two words give 2 calls and not 4.
    std::vector<Case> const cases{
        {"lexicon statements sharing a word",
         "lexicon:{ dog, walks } = ::x::m::count;\nlexicon:{ walks, Paris } = ::x::m::count;\n", 4},
        {"the same lists as rules",
         "rule:{ <\"dog\"> } = ::x::m::count;\nrule:{ <\"walks\"> } = ::x::m::count;\n"
         "rule:{ <\"walks\"> } = ::x::m::count;\nrule:{ <\"Paris\"> } = ::x::m::count;\n",
         4},
        {"one statement written twice",
         "lexicon:{ dog, walks } = ::x::m::count;\nlexicon:{ dog, walks } = ::x::m::count;\n", 2},
    };
    CallbackPlugin const plugin;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so that concepts from the case before cannot add to the
        // count. The plug-in and its log are shared, which apply_domain allows for.
        CallbackDocument const doc(plugin.engine());
        std::string const calls = apply_domain(doc, plugin, c.rules);
        EXPECT_EQ(occurrences(calls, "trigger m::count"), c.calls) << calls;
    }
}

} // namespace
