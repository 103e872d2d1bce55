// The domain object: its output filter, its information JSON, and the
// passes that end a domain run over a document.

#include "runtime/domain.hpp"

#include "document/blackboard.hpp"
#include "foundation/options.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/domain_passes.hpp"
#include "support/domain_document.hpp"
#include "support/exception_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
using velmor_test::DomainDocument;
using velmor_test::DomainSources;
using velmor_test::SourceDomain;

namespace {

// The source most domains below are loaded from, with one rule and one lexicon. Expected values
// elsewhere follow from it: the declared names are Dog and Motion, and the information reports a
// rule count of 1. Changing this text means changing those values too.
char const* const dog_domain_source = "rule:{ <\"dog\"> } = Dog;\nlexicon:{ walks } = Motion;\n";

// Reads the names by iteration, so it works on a filter that has not been built. The names come
// out sorted and without duplicates, which lets callers compare against a fixed order.
std::vector<std::string> names_of(nox::OutputFilter const& filter)
{
    return {filter.begin(), filter.end()};
}

// Stands for a null filter in the expected lists, so that "no filter" cannot be mistaken for a
// filter with an empty list or with a name of its own.
std::string const everything = "<every concept>";

// The output filter's names, or `everything` without a filter.
std::vector<std::string> reported(nox::Domain const& domain)
{
    // A null filter means that every concept is reported, not that none is; loading with ".*"
    // leaves the domain in this state.
    if (domain.output_filter == nullptr) {
        return {everything};
    }
    return names_of(*domain.output_filter);
}

} // namespace

// One row of the table: the options given to load, the information given to the source domain and
// the names expected. In dom_info, nullopt means that no information is given at all, which
// differs from information whose "concepts" is JSON null.
struct OutputFilterCase {
    char const* name;
    json options;
    std::optional<json> dom_info;
    std::vector<std::string> names;
};

class DomainOutputFilter : public testing::TestWithParam<OutputFilterCase> {};

// The rows fix the precedence: the option wins over the information, and the information over the
// names declared in the database. Whenever a filter exists, "Sentence" is among its names, even if
// no source named it.
TEST_P(DomainOutputFilter, ChosenFromOptionsInformationOrDatabase)
{
    OutputFilterCase const& c = GetParam();
    SourceDomain const loaded(dog_domain_source, c.dom_info);
    auto const domain = loaded.load(c.options);
    EXPECT_EQ(reported(*domain), c.names);
    // A filter that was never built answers yes to any name, so comparing names alone would not
    // show a missing build. Without a filter there is nothing to compile.
    if (domain->output_filter != nullptr) {
        EXPECT_NE(domain->output_filter->filter(), nullptr) << "compiled";
    }
}

// Names are listed in byte order, so in the brackets row "Ca..." comes first, then "Sentence",
// then "[CD]og", since '[' sorts after the capitals. Option text is split at '|', information text
// such as "Bird,Fish" at the comma. An object gives its values, so {"a": "Fish"} yields Fish and
// not a. A null "concepts" leaves just Sentence, while information lacking that key falls back to
// the database's Dog and Motion.
INSTANTIATE_TEST_SUITE_P(
    Table, DomainOutputFilter,
    testing::Values(
        OutputFilterCase{"Database", json::object(), std::nullopt, {"Dog", "Motion", "Sentence"}},
        OutputFilterCase{"EveryConceptByOption", {{"annotation_filter", ".*"}}, std::nullopt, {everything}},
        OutputFilterCase{"NamesByOption", {{"annotation_filter", "Cat|Dog"}}, std::nullopt, {"Cat", "Dog", "Sentence"}},
        OutputFilterCase{"BracketsByOption",
                         {{"annotation_filter", "[CD]og|Ca[\\]t]"}},
                         std::nullopt,
                         {"Ca[\\]t]", "Sentence", "[CD]og"}},
        OutputFilterCase{
            "OptionBeforeInformation", {{"annotation_filter", "Cat"}}, json{{"concepts", ".*"}}, {"Cat", "Sentence"}},
        OutputFilterCase{"EveryConceptByInformation", json::object(), json{{"concepts", ".*"}}, {everything}},
        OutputFilterCase{
            "InformationText", json::object(), json{{"concepts", "Bird,Fish"}}, {"Bird", "Fish", "Sentence"}},
        OutputFilterCase{"InformationArray", json::object(), json{{"concepts", {"Fish"}}}, {"Fish", "Sentence"}},
        OutputFilterCase{
            "InformationObject", json::object(), json{{"concepts", {{"a", "Fish"}}}}, {"Fish", "Sentence"}},
        OutputFilterCase{"InformationNull", json::object(), json{{"concepts", nullptr}}, {"Sentence"}},
        OutputFilterCase{
            "InformationWithoutConcepts", json::object(), json{{"language", "xx"}}, {"Dog", "Motion", "Sentence"}}),
    [](testing::TestParamInfo<OutputFilterCase> const& info) { return std::string(info.param.name); });

// The option's names are the domain's own: the facade, shared by every domain
// on the file, keeps what the database declares, and a domain without the
// option reports those.
TEST(Domain, AnnotationFilterLeavesTheFacadeAlone)
{
    SourceDomain const loaded(dog_domain_source);
    auto const filtered = loaded.load({{"annotation_filter", "Cat"}});
    // Fatal on null, because the next line dereferences the pointer.
    ASSERT_NE(filtered->facade->concept_filter, nullptr);
    // The facade's list has no "Sentence": that name belongs to the domain's own filter, as the
    // checks below show.
    EXPECT_THAT(names_of(*filtered->facade->concept_filter), testing::ElementsAre("Dog", "Motion"));
    EXPECT_TRUE(filtered->output_filter->has("Cat"));
    EXPECT_TRUE(filtered->output_filter->has("Sentence"));
    EXPECT_FALSE(filtered->output_filter->has("Dog"));
    // The second load gets the very same facade, so had the first load written "Cat" into it, this
    // domain would report Cat in place of Dog and Motion.
    auto const plain = loaded.load();
    EXPECT_EQ(plain->facade, filtered->facade);
    EXPECT_THAT(reported(*plain), testing::ElementsAre("Dog", "Motion", "Sentence"));
}

// Bad settings and a missing file come out as exceptions while the domain is being made, before
// any document is involved.
TEST(Domain, LoadingErrors)
{
    SourceDomain const loaded(dog_domain_source, json{{"concepts", {1}}});
    // Caught by hand because the message is checked as well as the type; the ADD_FAILURE covers a
    // load that returns normally.
    try {
        loaded.load();
        ADD_FAILURE() << "a number among the concepts";
    } catch (json::type_error const& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("type must be string, but is number"));
    }
    SourceDomain const plain(dog_domain_source);
    // "Dog(" leaves a group open and is no valid pattern. The option and the information must both
    // fail at load, not at the first document processed.
    EXPECT_THROW(plain.load({{"annotation_filter", "Dog("}}), std::exception);
    SourceDomain const bad_information(dog_domain_source, json{{"concepts", "Dog("}});
    EXPECT_THROW(bad_information.load(), std::exception);
    // The domain is constructed directly here, since a SourceDomain brings a domain file of its
    // own. The expected text stops before ".dom", so the message may name the path with or without
    // its extension.
    EXPECT_THAT(velmor_test::exception_text([] {
                    nox::Domain(velmor_test::test_language().engine(), "/nonexistent/none.dom",
                                std::make_shared<nox::Options>());
                }),
                testing::HasSubstr("/nonexistent/none"));
}

// The answer is the facade's information with "run_order"; the facade's own
// object does not change, and two calls give equal texts.
TEST(Domain, InformationWithRunOrder)
{
    SourceDomain const loaded(dog_domain_source, json{{"language", "xx"}});
    auto const domain = loaded.load();
    std::string const first = domain->info();
    json const answer = json::parse(first);
    // With no dependencies the run list holds the domain's own facade alone, so the order is an
    // array of one filename.
    EXPECT_EQ(answer["dom"]["run_order"], json::array({domain->facade->get_sqlite_filename()}));
    EXPECT_EQ(answer["dom_info"], (json{{"language", "xx"}}));
    EXPECT_EQ(answer["dom"]["rules"], 1);
    // dump() without arguments writes no whitespace and orders the keys, so equality fixes the
    // exact text and not just the parsed value.
    EXPECT_EQ(first, answer.dump()) << "compact";
    // The facade is shared between domains while the run order belongs to one of them, so it has
    // to go into a copy of the information.
    EXPECT_FALSE((*domain->facade->domain_info)["dom"].contains("run_order"));
    EXPECT_EQ(std::string(domain->info()), first);
}

// A facade without information answers from an empty object.
TEST(Domain, InformationOfAnEmptyFacade)
{
    SourceDomain const loaded(dog_domain_source);
    auto const domain = loaded.load();
    auto const empty = std::make_shared<nox::DomainFacade>("empty");
    domain->facade = empty;
    // With an empty run list "run_order" is left out altogether, not written as an empty array,
    // and the answer stays "{}".
    domain->run_list.clear();
    EXPECT_STREQ(domain->info(), "{}");
    // The order lists each facade's database filename, not the name it is paired with in the run
    // list. This facade has an empty filename, so the entry is "" and not "empty".
    domain->run_list = {{"empty", empty}};
    EXPECT_STREQ(domain->info(), R"({"dom":{"run_order":[""]}})");
    // Texts that are not UTF-8 (paths) come out with U+FFFD.
    empty->domain_info = std::make_shared<json>(json{{"dom", {{"name", "bad \xff"}}}});
    // The byte 0xFF cannot occur in UTF-8, and the JSON library's default dump would throw on it.
    // Here it becomes the three bytes EF BF BD, and the rest of the text is kept.
    EXPECT_STREQ(domain->info(), "{\"dom\":{\"name\":\"bad \xEF\xBF\xBD\",\"run_order\":[\"\"]}}");
}

TEST(Domain, NamespaceActionsAsJson)
{
    // No actions give an empty array, not null or an object.
    EXPECT_EQ(nox::to_json({}), json::array());
    // Namespaces and the names inside each are sorted, whatever order they were given in: "last"
    // before "entities" comes out reversed, and B, A becomes A, B. Each namespace is written as a
    // pair of its name and an array.
    EXPECT_EQ(nox::to_json({{"last", {"Z"}}, {"entities", {"B", "A"}}}),
              json::parse(R"([["entities",["A","B"]],["last",["Z"]]])"));
}

TEST(Domain, ProcessedDomainFiles)
{
    SourceDomain const loaded(dog_domain_source);
    auto const domain = loaded.load();
    DomainDocument doc("The dog walks");
    // The question and the record share one key, the facade's database filename. Recording it in
    // domains_done is what turns the first answer from true to false.
    EXPECT_TRUE(nox::needs_to_run_domain(doc.document, domain->facade));
    nox::domain_done_processing(doc.document, domain->facade);
    EXPECT_FALSE(nox::needs_to_run_domain(doc.document, domain->facade));
    EXPECT_THAT(doc.document.domains_done, testing::ElementsAre(domain->facade->get_sqlite_filename()));
}

// A domain already applied to a document only marks its concepts again.
TEST(Domain, AppliedAgainOnlyMarks)
{
    SourceDomain const loaded(dog_domain_source);
    auto const domain = loaded.load();
    DomainDocument doc("The dog walks");
    // Recorded as done without having run, so any concept found after process could only come from
    // a rule or lexicon that should have been skipped.
    nox::domain_done_processing(doc.document, domain->facade);
    // The old result text must be cleared even when no facade has work left to do.
    doc.document.result_text = "stale";
    domain->process(doc.document);
    EXPECT_TRUE(doc.concepts().empty()) << "no lexicon concept";
    EXPECT_EQ(doc.document.result_text, "");
    // The analysis puts a Sentence concept first in the sentence, before any domain runs, and
    // concepts() leaves it out. Its import mark therefore shows that the marking pass ran although
    // nothing else did.
    auto const* sentence = static_cast<nox::Sentence const*>(doc.document.annotations->head);
    auto const* sentence_concept = static_cast<nox::Concept const*>(sentence->annotations.head);
    EXPECT_TRUE(sentence_concept->flags.test(nox::concept_import));
}

namespace {

// "He saw New York" with concepts made by the collector: $Cap and City (its
// capture $Cap) over New York, $Solo over saw, Gone (deleted) and Inner (its
// capture Gone) over He.
struct PassDocument {
    // The four words become tokens 0 to 3. A concept's end is exclusive, so New York runs from
    // token 2 to whatever follows token 3. Parents are made before the concepts that name them,
    // because the collector takes the parent by pointer.
    PassDocument() : doc("He saw New York")
    {
        auto& sentence = static_cast<nox::Sentence&>(*doc.document.annotations->head);
        std::vector<nox::Annotation*> tokens;
        for (nox::Annotation* a = sentence.annotations.head; a != nullptr; a = a->next) {
            if (a->type == nox::annotation_token) {
                tokens.push_back(a);
            }
        }
        nox::IAddConcept& add = *doc.document.concept_collector;
        cap = add(tokens[2], tokens[3]->next, "$Cap", "", nullptr, "test");
        city = add(tokens[2], tokens[3]->next, "City", "", cap, "test");
        solo = add(tokens[1], tokens[1]->next, "$Solo", "", nullptr, "test");
        gone = add(tokens[0], tokens[0]->next, "Gone", "", nullptr, "test");
        inner = add(tokens[0], tokens[0]->next, "Inner", "", gone, "test");
        // Flagged only after Inner was made, so that Inner's parent list really holds a deleted
        // concept.
        gone->flags.set(nox::concept_deleted);
    }

    // Owns what the pointers below refer to, so they are of use only while this object lives. Once
    // the removal pass has run, the tests no longer follow cap or solo.
    DomainDocument doc;
    nox::Concept* cap;
    nox::Concept* city;
    nox::Concept* solo;
    nox::Concept* gone;
    nox::Concept* inner;
};

} // namespace

// Intermediate concepts leave with their end-marker entries (a marker left
// empty goes too) and their parent links; a concept only deleted stays in
// the list but is nobody's parent any more.
TEST(DomainPasses, IntermediateAndDeletedConcepts)
{
    PassDocument pass;
    ASSERT_NE(pass.inner, nullptr);
    // In the layout '~' marks a deleted concept and '|' an end marker. Gone and Inner share the
    // marker after He, $Cap and City the one after York, while $Solo has the one after saw to
    // itself.
    EXPECT_THAT(pass.doc.layout(), testing::ElementsAre("<Gone>~ <Inner> He | <$Solo> saw | <$Cap> <City> New York |"));
    ASSERT_TRUE(pass.city->parents);
    EXPECT_THAT(*pass.city->parents, testing::ElementsAre(pass.cap));
    EXPECT_THAT(*pass.inner->parents, testing::ElementsAre(pass.gone));

    nox::remove_intermediate_and_deleted_concepts(pass.doc.document);
    // The parent list itself remains, empty, after losing its only entry.
    EXPECT_TRUE(pass.city->parents->empty());
    // The marker after saw had just $Solo and goes with it; the one after York stays because City
    // still ends there.
    EXPECT_THAT(pass.doc.layout(), testing::ElementsAre("<Gone>~ <Inner> He | saw <City> New York |"));
    EXPECT_TRUE(pass.inner->parents->empty());
    EXPECT_EQ(pass.doc.concepts(), (std::vector<std::string>{"Gone[0,2)", "Inner[0,2)", "City[7,15)"}));
}

// A parent list naming an intermediate concept of a later sentence, or one
// standing further on in its own sentence, loses it too (the pass reaches it
// after the list), and the one naming an ordinary concept keeps it.
TEST(DomainPasses, IntermediateParentOfALaterSentence)
{
    DomainDocument doc("He saw. New York.");
    std::vector<nox::Token*> tokens;
    for (nox::Annotation* s = doc.document.annotations->head; s != nullptr; s = s->next) {
        // The cast to Sentence below is valid for sentences only, and a document's list may hold
        // other annotations.
        if (s->type != nox::annotation_sentence) {
            continue;
        }
        for (nox::Annotation* a = static_cast<nox::Sentence*>(s)->annotations.head; a != nullptr; a = a->next) {
            if (a->type == nox::annotation_token) {
                tokens.push_back(static_cast<nox::Token*>(a));
            }
        }
    }
    // Tokens are counted across both sentences: He, saw, the full stop, New, York. Index 4 is the
    // highest used below.
    ASSERT_GE(tokens.size(), 5u);
    nox::IAddConcept& add = *doc.document.concept_collector;
    nox::Concept* const early = add(tokens[0], tokens[0]->next, "Early", "", nullptr, "test");
    nox::Concept* const late = add(tokens[3], tokens[3]->next, "$Late", "", nullptr, "test");
    nox::Concept* const kept = add(tokens[4], tokens[4]->next, "Kept", "", nullptr, "test");
    ASSERT_NE(late, nullptr);
    nox::Concept* const after = add(tokens[1], tokens[1]->next, "$After", "", nullptr, "test");
    ASSERT_NE(after, nullptr);
    // Early was made without a parent, so its list is created by hand. The two entries to be
    // dropped stand side by side before the one to keep, which would expose a removal that skips
    // the entry after an erased one.
    early->parents.emplace();
    early->parents->push_back(late);
    early->parents->push_back(after);
    early->parents->push_back(kept);
    nox::remove_intermediate_and_deleted_concepts(doc.document);
    ASSERT_TRUE(early->parents);
    EXPECT_THAT(*early->parents, testing::ElementsAre(kept));
    EXPECT_EQ(doc.concepts(), (std::vector<std::string>{"Early[0,2)", "Kept[12,16)"}));
}

TEST(DomainPasses, OutputMarks)
{
    PassDocument pass;
    auto filter = nox::make_output_filter(nullptr, "City|Sentence");
    filter->build();
    nox::mark_output_concepts_as_import(pass.doc.document, filter);
    EXPECT_TRUE(pass.city->flags.test(nox::concept_import));
    EXPECT_FALSE(pass.inner->flags.test(nox::concept_import));
    // Without a filter every concept is marked, including the deleted Gone: the deleted flag does
    // not exempt a concept from marking.
    nox::mark_output_concepts_as_import(pass.doc.document, nullptr);
    EXPECT_TRUE(pass.inner->flags.test(nox::concept_import));
    EXPECT_TRUE(pass.gone->flags.test(nox::concept_import));
}

// Concepts of one name get one answer wherever they stand; names sharing a
// prefix are answered each for itself.
TEST(DomainPasses, OutputMarksByName)
{
    PassDocument pass;
    // Gone and Inner both start at He and stand before it in the list, so two steps from Gone
    // reach the token. The check below guards that order.
    nox::Annotation* const he = pass.gone->next->next;
    ASSERT_EQ(he->type, nox::annotation_token);
    nox::IAddConcept& add = *pass.doc.document.concept_collector;
    nox::Concept* const city_again = add(he, he->next, "City", "", nullptr, "test");
    nox::Concept* const cityscape = add(he, he->next, "Cityscape", "", nullptr, "test");
    // A pattern has to match the whole name: City does not cover Cityscape, while "Inn.*" does
    // cover Inner.
    auto filter = nox::make_output_filter(nullptr, "City|Inn.*");
    filter->build();
    nox::mark_output_concepts_as_import(pass.doc.document, filter);
    EXPECT_TRUE(pass.city->flags.test(nox::concept_import));
    EXPECT_TRUE(city_again->flags.test(nox::concept_import));
    EXPECT_FALSE(cityscape->flags.test(nox::concept_import));
    EXPECT_TRUE(pass.inner->flags.test(nox::concept_import));
    EXPECT_FALSE(pass.gone->flags.test(nox::concept_import));
}

// The removal lists the concepts it leaves as a walk over the document
// meets them (those standing directly in the document too, a '$' one among
// them, which is never intermediate), and marking over that list sets the
// marks a walk over the document sets, with a filter and without one.
TEST(DomainPasses, OutputMarksOverWhatTheRemovalLeft)
{
    // Builds a fresh document on each call, so marks set by one filter or one overload cannot leak
    // into the next result.
    auto const marks = [](std::shared_ptr<nox::OutputFilter> const& filter, bool over_left) {
        PassDocument pass;
        nox::AnnotationCollection& top = *pass.doc.document.annotations;
        // These two stand beside the sentence in the document's own list, so they come last in the
        // walk, after everything inside the sentence.
        top.push_back(new nox::Concept("City", 0, 15));
        top.push_back(new nox::Concept("$Whole", 0, 15));
        // Starts with an entry on purpose: if the pass appended without clearing, City would show
        // up once too often, at the front.
        std::vector<nox::Concept*> left{pass.city}; // emptied first
        nox::remove_intermediate_and_deleted_concepts(pass.doc.document, &left);
        std::vector<nox::Concept*> met;
        for (nox::Annotation* item = top.head; item != nullptr; item = item->next) {
            if (item->type == nox::annotation_concept) {
                met.push_back(static_cast<nox::Concept*>(item));
            } else if (item->type == nox::annotation_sentence) {
                for (nox::Annotation* a = static_cast<nox::Sentence*>(item)->annotations.head; a != nullptr;
                     a = a->next) {
                    if (a->type == nox::annotation_concept) {
                        met.push_back(static_cast<nox::Concept*>(a));
                    }
                }
            }
        }
        // Compares pointers, so identity and order must both agree, not just the names.
        EXPECT_EQ(left, met);
        if (over_left) {
            nox::mark_output_concepts_as_import(left, filter);
        } else {
            nox::mark_output_concepts_as_import(pass.doc.document, filter);
        }
        std::vector<std::string> marked;
        for (nox::Concept const* concept_ : met) {
            marked.push_back(concept_->uri + (concept_->flags.test(nox::concept_import) ? "+" : "-"));
        }
        return marked;
    };
    struct Case {
        char const* filter; // null: none
        std::vector<std::string> marked;
    };
    // After the removal $Cap and $Solo are gone, while $Whole remains because it stands outside a
    // sentence. The two City entries are the one in the sentence and the one beside it. In the
    // second row Sentence stays unmarked: make_output_filter does not add that name by itself.
    Case const cases[] = {
        {nullptr, {"Sentence+", "Gone+", "Inner+", "City+", "City+", "$Whole+"}},
        {"City|Inn.*", {"Sentence-", "Gone-", "Inner+", "City+", "City+", "$Whole-"}},
        {"Sentence|Gone", {"Sentence+", "Gone+", "Inner-", "City-", "City-", "$Whole-"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.filter != nullptr ? c.filter : "no filter");
        std::shared_ptr<nox::OutputFilter> filter;
        // For the null row the pointer stays empty, which asks the marking for every concept.
        if (c.filter != nullptr) {
            filter = nox::make_output_filter(nullptr, c.filter);
            filter->build();
        }
        EXPECT_EQ(marks(filter, true), c.marked);
        EXPECT_EQ(marks(filter, false), c.marked);
    }
}

// The answers a thread keeps from document to document are those of the
// filter as compiled now: a rebuilt filter and another filter answer anew.
TEST(DomainPasses, OutputMarksFollowTheCompiledFilter)
{
    auto const marks = [](std::shared_ptr<nox::OutputFilter> const& filter) {
        PassDocument pass;
        nox::mark_output_concepts_as_import(pass.doc.document, filter);
        return std::make_pair(pass.city->flags.test(nox::concept_import), pass.inner->flags.test(nox::concept_import));
    };
    auto filter = nox::make_output_filter(nullptr, "City");
    filter->build();
    EXPECT_EQ(marks(filter), std::make_pair(true, false));
    // Same filter, same build: the answers must hold on a second document with new concept
    // objects.
    EXPECT_EQ(marks(filter), std::make_pair(true, false));
    // Inner was answered no under the first build. Once the name is added and the filter built
    // again, that kept answer is out of date and must turn to yes.
    filter->add("Inner");
    filter->build();
    EXPECT_EQ(marks(filter), std::make_pair(true, true));
    auto other = nox::make_output_filter(nullptr, "Inner");
    other->build_uncached();
    EXPECT_EQ(marks(other), std::make_pair(false, true));
    // Going back to the first filter after the other one: City, refused a moment ago, is accepted
    // again, so neither filter inherits the other's answers.
    EXPECT_EQ(marks(filter), std::make_pair(true, true));
}

TEST(DomainPasses, OutputFilterNames)
{
    // The text splits into B, A, B, an empty piece and C; the repeat and the empty piece are
    // dropped.
    EXPECT_THAT(names_of(*nox::make_output_filter(nullptr, "B|A|B||C")), testing::ElementsAre("A", "B", "C"));
    // Hence the build calls before each marking pass above: without one, a filter lets every name
    // through instead of failing.
    EXPECT_TRUE(nox::make_output_filter(nullptr, "A")->has("anything")) << "not compiled";
}
