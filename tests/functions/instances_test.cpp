// Entity instances: the per-document store linking mentions (persons through
// their name parts, other types through their texts), the linking pass, and
// the analyzer's cross-document store asking a plug-in module.

#include "analysis/analyzer.hpp"
#include "api/handles.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "foundation/options.hpp"
#include "functions/long_term_instances.hpp"
#include "functions/short_term_instances.hpp"
#include "runtime/add_concept.hpp"
#include "support/document_fixture.hpp"
#include "support/mention_document.hpp"
#include "support/plugin_folder.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using velmor_test::AnalysedDocument;
using velmor_test::LanguageEngine;
using velmor_test::MentionDocument;

namespace {

// Gives the tests the store's concrete type, for members such as check_concept, close and last_id.
// The document must have a store, because the pointer is dereferenced first; a store of another
// type makes the reference cast throw std::bad_cast.
nox::instances::short_term::Store& store_of(MentionDocument& doc)
{
    return dynamic_cast<nox::instances::short_term::Store&>(*doc.document.instance_store);
}

// Returns the optional itself, so that comparing it with a number demands both that the mention is
// linked and that the id is that number, while std::nullopt stands for an unlinked mention.
std::optional<std::int64_t> lid(nox::Concept const* concept_)
{
    return concept_->lid;
}

// Reads the instance's shared block alone, whereas get_attribute on the concept can also answer
// from the mention's own attributes. A missing block reads as an empty string too, so an expected
// "" does not prove that the mention is linked.
std::string shared_value(nox::Concept const* concept_, std::string const& key)
{
    return concept_->attributes.shared != nullptr ? concept_->attributes.shared->get_attribute(key) : std::string();
}

} // namespace

TEST(InstanceStore, OptionInstancesNamesTheTrackedTypes)
{
    // Person brings GivenName along, by default and when named in a list, while Company alone does
    // not. An option set to the empty string turns tracking off, unlike an option left out.
    struct Case {
        json options;
        std::vector<std::string> tracked; // empty: no store
    };
    Case const cases[] = {
        {json::object(), {"GivenName", "Person"}},
        {{{"instances", "Company"}}, {"Company"}},
        {{{"instances", "Company,Person"}}, {"Company", "GivenName", "Person"}},
        {{{"instances", ""}}, {}},
    };
    for (Case const& c : cases) {
        AnalysedDocument analysed(json::object(), c.options);
        auto const& store = analysed.document->instance_store;
        if (c.tracked.empty()) {
            EXPECT_EQ(store, nullptr) << c.options.dump();
            continue;
        }
        auto const* short_term = dynamic_cast<nox::instances::short_term::Store const*>(store.get());
        ASSERT_NE(short_term, nullptr) << c.options.dump();
        // The names come from a std::set, so each expected list above has to be in sorted order,
        // whatever order the option gives: "Company,Person" is expected as Company, GivenName,
        // Person.
        EXPECT_EQ(std::vector<std::string>(short_term->names().begin(), short_term->names().end()), c.tracked);
    }
    // Here the option is in the first argument, the analyzer's, and the document gets none of its
    // own.
    AnalysedDocument analyzer_wide(json{{"instances", "City"}});
    auto const* short_term =
        dynamic_cast<nox::instances::short_term::Store const*>(analyzer_wide.document->instance_store.get());
    ASSERT_NE(short_term, nullptr);
    EXPECT_EQ(short_term->names(), std::set<std::string>{"City"}) << "the analyzer's option when the document has none";
}

TEST(InstanceStore, TextsEqualAfterNormalisingAreOneInstance)
{
    // The first three texts differ only in case and accent and share id 1. Ids count up from 1 in
    // the order new instances are met, so Other Inc gets 2.
    MentionDocument doc({"ACME corp", "Acme Corp", "Acmé Corp", "Other Inc"}, json::object(),
                        {{"instances", "Company"}});
    nox::Concept* first = doc.add(0, 0, -1, "Company", "@size=big");
    // The two keys part ways when the mention is linked: city goes to the shared block, where the
    // first mention can read it, and _private, with its leading underscore, stays among this
    // mention's own attributes.
    nox::Concept* second = doc.add(1, 0, -1, "Company", "@city=Paris;_private=x");
    nox::Concept* third = doc.add(2, 0, -1, "Company");
    nox::Concept* other = doc.add(3, 0, -1, "Company");
    nox::instances::apply(&doc.document);

    EXPECT_EQ(lid(first), 1);
    EXPECT_EQ(lid(second), 1);
    EXPECT_EQ(lid(third), 1);
    EXPECT_EQ(lid(other), 2);
    EXPECT_EQ(first->attributes.shared, third->attributes.shared) << "one block";
    EXPECT_EQ(shared_value(third, "text"), "ACME corp") << "the first mention's text";
    EXPECT_EQ(third->get_attribute("size"), "big");
    EXPECT_EQ(first->get_attribute("city"), "Paris");
    EXPECT_EQ(nox::get_value(second->attributes.own, "_private"), "x") << "private keys stay the mention's";
    EXPECT_EQ(first->get_attribute("_private"), "");

    auto const instance = doc.document.instance_store->get_instance(doc.document, second);
    EXPECT_EQ(instance, first->attributes.shared) << "the instance's block is what the result writer adds";
    // This concept is made by hand and never goes through the linking pass, so it has no instance
    // to return, although its type is a tracked one.
    nox::Concept unlinked("Company", 0, 1);
    EXPECT_EQ(doc.document.instance_store->get_instance(doc.document, &unlinked), nullptr);
}

TEST(InstanceStore, FamilyNameAndGenitiveLinkToTheFullName)
{
    MentionDocument doc({"John Smith", "Smith", "Smiths", "Jones"});
    // The suffix has to be set before the pass: it lets "Smiths" be looked up as "Smith". "Jones"
    // ends in the same letter, but no full name here matches it, so it stays unlinked.
    doc.document.genitive = "s";
    nox::Concept* full = doc.person(0, 0, 1, true, "@gender=male");
    // The numbers after the sentence give the tokens of the given and the family name, and -1
    // leaves that part out: (1, -1, 0) is a person with a family name only.
    nox::Concept* family = doc.person(1, -1, 0);
    nox::Concept* genitive = doc.person(2, -1, 0);
    nox::Concept* unknown = doc.person(3, -1, 0);
    nox::instances::apply(&doc.document);

    EXPECT_EQ(lid(full), 1);
    EXPECT_EQ(lid(family), 1);
    EXPECT_EQ(lid(genitive), 1);
    EXPECT_EQ(lid(unknown), std::nullopt) << "waits for a full name";
    EXPECT_EQ(shared_value(full, "family"), "Smith");
    EXPECT_EQ(shared_value(full, "given"), "John");
    EXPECT_EQ(shared_value(family, "canonical"), "John Smith");
    EXPECT_EQ(family->get_attribute("gender"), "male");
}

// The family name comes before any full name, so it is linked only once "John Smith" supplies an
// instance. Differing genders do not prevent the link: the early mention keeps "female" as its own
// value, which get_attribute prefers to the shared one, while its title reaches the full name's
// mention through the block.
TEST(InstanceStore, AnEarlyFamilyNameWaitsAndKeepsItsGender)
{
    MentionDocument doc({"Smith", "John Smith"});
    nox::Concept* early = doc.person(0, -1, 0, true, "@gender=female;title=Dr");
    nox::Concept* full = doc.person(1, 0, 1, true, "@gender=male");
    nox::instances::apply(&doc.document);

    EXPECT_EQ(lid(early), 1);
    EXPECT_EQ(lid(full), 1);
    EXPECT_EQ(nox::get_value(early->attributes.own, "gender"), "female") << "its gender stays its own";
    EXPECT_EQ(early->get_attribute("gender"), "female");
    EXPECT_EQ(full->get_attribute("title"), "Dr") << "everything else is shared";
}

TEST(InstanceStore, AbbreviatedGivenNamesLinkThroughTheFamilyName)
{
    {
        // Instances under one family name are tried against the abbreviated given name. "J." fits
        // John, so it takes 1; Mary fits no earlier instance and opens 2; "M" fails against John
        // and goes on to Mary, so it takes 2 as well.
        MentionDocument doc({"John Smith", "J. Smith", "Mary Smith", "M Smith"});
        nox::Concept* john = doc.person(0, 0, 1);
        nox::Concept* initial = doc.person(1, 0, 1);
        nox::Concept* mary = doc.person(2, 0, 1);
        nox::Concept* m = doc.person(3, 0, 1);
        nox::instances::apply(&doc.document);
        EXPECT_EQ(lid(john), 1);
        EXPECT_EQ(lid(initial), 1) << "J. abbreviates John";
        EXPECT_EQ(lid(mary), 2) << "Mary is not John";
        EXPECT_EQ(lid(m), 2) << "M abbreviates Mary, the second instance under smith";
    }
    {
        // The same two texts as above, but with the last argument false, so the abbreviation
        // cannot be reached through the family name and "J. Smith" becomes an instance of its own.
        MentionDocument doc({"John Smith", "J. Smith"});
        nox::Concept* john = doc.person(0, 0, 1, false);
        nox::Concept* initial = doc.person(1, 0, 1, false);
        nox::instances::apply(&doc.document);
        EXPECT_EQ(lid(john), 1);
        EXPECT_EQ(lid(initial), 2) << "without FamilyName parts the family key is not searched";
    }
}

TEST(InstanceStore, GivenNamesWaitUntilThePassEnds)
{
    MentionDocument doc({"John", "John Smith", "John", "Paul"});
    nox::Concept* pending = doc.person(0, 0, -1);
    nox::Concept* full = doc.person(1, 0, 1);
    nox::Concept* after = doc.person(2, 0, -1);
    nox::Concept* never = doc.person(3, 0, -1);
    // Calling check_concept directly keeps the pass open between mentions, so the waiting state
    // can be seen; nox::instances::apply would show only the final ids.
    auto& store = store_of(doc);
    // By hand, to see the state before close.
    store.check_concept(doc.document, pending);
    EXPECT_EQ(lid(pending), std::nullopt);
    store.check_concept(doc.document, full);
    store.check_concept(doc.document, after);
    store.check_concept(doc.document, never);
    EXPECT_EQ(lid(after), 1) << "known by now";
    EXPECT_EQ(lid(pending), std::nullopt);
    // Closing goes back to the persons still waiting. The first "John" now finds John Smith and
    // gets 1; "Paul" has no full name in the document and stays without an id.
    store.close();
    EXPECT_EQ(lid(pending), 1);
    EXPECT_EQ(lid(full), 1);
    EXPECT_EQ(lid(never), std::nullopt);

    // The same order of texts, with GivenName concepts in place of persons that have only a given
    // part. Such a concept links only if the name is already known when it is checked, so the one
    // before "John Smith" stays unlinked and the one after it gets 1.
    MentionDocument names({"John", "John Smith", "John"});
    nox::Concept* before = names.add(0, 0, -1, "GivenName");
    names.person(1, 0, 1);
    nox::Concept* later = names.add(2, 0, -1, "GivenName");
    nox::instances::apply(&names.document);
    EXPECT_EQ(lid(before), std::nullopt) << "a waiting given name is not looked at again";
    EXPECT_EQ(lid(later), 1);
}

TEST(InstanceStore, FamilyOnlyTakesTheEarliestGivenOnlyTheLatest)
{
    // The order of the texts decides the ids: John Smith is 1, Mary Smith 2, John Jones 3. The
    // second "Smith" comes after Mary yet still goes to 1, whereas "John" could be 1 or 3 and goes
    // to 3. The last text matches a full name exactly, so neither preference applies.
    MentionDocument doc({"John Smith", "Smith", "Mary Smith", "Smith", "John Jones", "John", "Mary Smith"});
    nox::Concept* john = doc.person(0, 0, 1, false);
    nox::Concept* first_smith = doc.person(1, -1, 0, false);
    nox::Concept* mary = doc.person(2, 0, 1, false);
    nox::Concept* second_smith = doc.person(3, -1, 0, false);
    nox::Concept* jones = doc.person(4, 0, 1, false);
    nox::Concept* given = doc.person(5, 0, -1);
    nox::Concept* mary_again = doc.person(6, 0, 1, false);
    nox::instances::apply(&doc.document);
    EXPECT_EQ(lid(john), 1);
    EXPECT_EQ(lid(first_smith), 1);
    EXPECT_EQ(lid(mary), 2);
    EXPECT_EQ(lid(second_smith), 1) << "the earliest instance of the family";
    EXPECT_EQ(lid(jones), 3);
    EXPECT_EQ(lid(given), 3) << "the latest John";
    EXPECT_EQ(lid(mary_again), 2) << "the full name";
}

TEST(InstanceStore, ParallelPartsChooseTheSecondFamilyPart)
{
    // "Lee Ann" read both as given and as family name at one span, with a
    // second family part after it: the second is the family name.
    MentionDocument doc({"Lee Kim", "Kim"});
    nox::Concept* both = doc.add(0, 0, -1, "Person");
    // The end token is exclusive and -1 reaches the end of the sentence. The given part and the
    // first family part therefore both cover "Lee", and the second family part covers "Kim".
    doc.add(0, 0, 1, "PersonGiv");
    doc.add(0, 0, 1, "PersonFam");
    doc.add(0, 1, -1, "PersonFam");
    nox::Concept* family = doc.person(1, -1, 0);
    nox::instances::apply(&doc.document);
    EXPECT_EQ(lid(both), 1);
    EXPECT_EQ(shared_value(both, "family"), "Kim");
    EXPECT_EQ(shared_value(both, "given"), "Lee");
    EXPECT_EQ(lid(family), 1);

    // A family part starting with the given part and reaching further: the
    // given part is not used.
    MentionDocument longer({"Van Dyke", "Van Dyke"});
    nox::Concept* whole = longer.add(0, 0, -1, "Person");
    // Here the given part covers "Van" and the family part the whole of "Van Dyke". The shared
    // block ends up with an empty given name, and the family-only mention in the next sentence
    // still links to it.
    longer.add(0, 0, 1, "PersonGiv");
    longer.add(0, 0, -1, "PersonFam");
    nox::Concept* again = longer.person(1, -1, 0);
    nox::instances::apply(&longer.document);
    EXPECT_EQ(lid(whole), 1);
    EXPECT_EQ(shared_value(whole, "given"), "");
    EXPECT_EQ(shared_value(whole, "family"), "Van Dyke");
    EXPECT_EQ(lid(again), 1);
}

TEST(InstanceStore, PassesShareTheStoreAndSkipLinkedDeletedAndKnownMentions)
{
    // All four texts are equal, so a mention left without an id was skipped for its state and not
    // for its text. One already has an id in did before the pass, and one is flagged as deleted.
    MentionDocument doc({"Acme", "Acme", "Acme", "Acme"}, json::object(), {{"instances", "Company"}});
    nox::Concept* first = doc.add(0, 0, -1, "Company");
    nox::Concept* known = doc.add(1, 0, -1, "Company");
    known->did = "Q7";
    nox::Concept* deleted = doc.add(2, 0, -1, "Company");
    deleted->flags.set(nox::concept_deleted);
    nox::instances::apply(&doc.document);
    EXPECT_EQ(lid(first), 1);
    EXPECT_EQ(lid(known), std::nullopt);
    EXPECT_EQ(lid(deleted), std::nullopt);

    // Added after the first pass, so that only the second one can link it. The store stays with
    // the document between passes, which is why the mention gets 1 again and last_id does not
    // move.
    nox::Concept* later = doc.add(3, 0, -1, "Company", "@kind=x");
    nox::instances::apply(&doc.document);
    EXPECT_EQ(lid(later), 1) << "a later pass links to what an earlier one found";
    EXPECT_EQ(lid(first), 1);
    EXPECT_EQ(store_of(doc).last_id(), 1);
}

TEST(InstanceStore, AbbreviationsMatchWordByWord)
{
    struct Case {
        char const* name;
        char const* abbreviation;
        bool match;
    };
    // The rows fix which side may be left over. Each word of the name needs its initial, so "J."
    // fails for John Paul, but initials beyond the name are accepted: "J.P." matches John, and
    // "J." matches an empty name. Case counts, and so do separators: "JP" and "J-P" match John
    // Paul, while "J. P." and "J.-P." do not.
    Case const cases[] = {
        {"John", "J.", true},
        {"John", "Jo", true},
        {"John Paul", "JP", true},
        {"John Paul", "J.", false},
        {"John", "J.P.", true},
        {"John Paul", "J. P.", false},
        {"John Paul", "J-P", true},
        {"John", "John", true},
        {"John", "Jx", false},
        {"John", "K.", false},
        {"", "", true},
        {"John", "", false},
        {"", "J.", true},
        {"John", "j.", false},
        {"Jo", "Joh", false},
        {"Élise", "É.", true},
        {"Élise Marie", "ÉM", true},
        {"Ann Lee", "A.L.", true},
        {"John Paul", "J.-P.", false},
        {"Élise", "Él", false}, // a byte of É is neither case: skipped
    };
    for (Case const& c : cases) {
        EXPECT_EQ(nox::instances::compare_abbreviation_name(c.name, c.abbreviation), c.match)
            << c.name << " / " << c.abbreviation;
    }
}

TEST(LongTermStore, TheModuleNamesTheTypesOnceWhenTheAnalyzerIsMade)
{
    LanguageEngine engine;
    // The plug-in has to be in place before an analyzer is made, because making one already calls
    // the module's get_instances. The file name k.so gives the "::k" in the module options below.
    auto const library = velmor_test::install_plugin(engine.root() / "lib", "plain", "k.so");
    struct Case {
        char const* module;
        std::vector<std::string> names; // empty: no store
    };
    Case const cases[] = {
        {"::k::names", {"Company", "Person"}},
        {"::k::numbers", {}},
        {"::k::empty", {}},
        {"", {}},
    };
    for (Case const& c : cases) {
        auto const handle = engine.analyzer({{"instance_module", c.module}});
        auto const& store = handle->analyzer->long_term_store;
        if (c.names.empty()) {
            EXPECT_EQ(store, nullptr) << c.module;
            continue;
        }
        auto const* long_term = dynamic_cast<nox::instances::long_term::Store const*>(store.get());
        ASSERT_NE(long_term, nullptr);
        EXPECT_EQ(std::vector<std::string>(long_term->names().begin(), long_term->names().end()), c.names);
    }
    // The whole log is compared, so it has to be read before the direct create_store calls below
    // add to it. It shows a single init for all the analyzers, a free_string after each answer,
    // and no entry for the empty module option.
    EXPECT_EQ(velmor_test::plugin_calls(library),
              "init;call names::get_instances;free_string;call numbers::get_instances;free_string;"
              "call empty::get_instances;free_string")
        << "once per analyzer, none without a module";

    // Builds the options for calling create_store directly, so that each exception reaches the
    // test without going through the making of an analyzer.
    auto const options = [](char const* module) {
        auto made = std::make_shared<nox::Options>();
        made->add("instance_module", module);
        return std::shared_ptr<nox::IOptions>(made);
    };
    std::shared_ptr<nox::EngineInterface> const shared = engine.engine();
    EXPECT_THROW(nox::instances::long_term::create_store(shared, options("::k::nonjson")), nlohmann::json::parse_error);
    EXPECT_THROW(nox::instances::long_term::create_store(shared, options("::missing::names")),
                 nlohmann::json::parse_error)
        << "a module that is not there answers nothing, which is no JSON";
    // EXPECT_THROW checks only the type, so the exception is caught by hand to compare its text
    // too. The leading space belongs to the message.
    try {
        nox::instances::long_term::create_store(shared, options("::k::object"));
        ADD_FAILURE() << "an object is no array";
    } catch (nox::Exception const& error) {
        EXPECT_STREQ(error.what(), " get_instances need to return a json string array.");
    }
    EXPECT_THROW(nox::instances::long_term::create_store(shared, options("::k::code4")), std::logic_error);
    EXPECT_THROW(nox::instances::long_term::create_store(shared, options("::k::code2")), std::runtime_error);
}

TEST(LongTermStore, KnownMentionsGetTheModulesIdAndLeaveThePerDocumentStore)
{
    LanguageEngine engine;
    auto const library = velmor_test::install_plugin(engine.root() / "lib", "plain", "k.so");
    // Only Company is tracked per document, while the module also knows Person. Jane Doe can thus
    // get an id from the module and none from the document's store, and the companies go through
    // both.
    MentionDocument doc(engine, {"Acme Corp", "Acme Corp", "Other Corp", "Blank", "Jane Doe"},
                        {{"instance_module", "::k::names"}, {"instances", "Company"}});
    nox::Concept* first = doc.add(0, 0, -1, "Company");
    nox::Concept* second = doc.add(1, 0, -1, "Company");
    nox::Concept* other = doc.add(2, 0, -1, "Company");
    nox::Concept* blank = doc.add(3, 0, -1, "Company");
    nox::Concept* person = doc.add(4, 0, -1, "Person");
    nox::instances::apply(&doc.document);

    EXPECT_EQ(first->did, std::optional<std::string>("Q1"));
    EXPECT_EQ(second->did, std::optional<std::string>("Q1"));
    EXPECT_EQ(lid(first), 1) << "checked by the document's store first";
    EXPECT_EQ(other->did, std::nullopt) << "false: no id";
    EXPECT_EQ(lid(other), 2);
    EXPECT_EQ(blank->did, std::nullopt) << "an empty answer is no id either";
    EXPECT_EQ(lid(blank), 3);
    EXPECT_EQ(person->did, std::optional<std::string>("Q2")) << "not tracked here, known to the module";
    EXPECT_EQ(lid(person), std::nullopt);
    std::string const calls = velmor_test::plugin_calls(library);
    std::size_t asked = 0;
    // Counts the module's check_instance entries in the log. The two "Acme Corp" mentions are
    // asked about separately, so five mentions make five calls and equal texts do not share an
    // answer.
    for (std::size_t at = calls.find("check_instance"); at != std::string::npos;
         at = calls.find("check_instance", at + 1)) {
        ++asked;
    }
    EXPECT_EQ(asked, 5u) << "each mention once a pass: " << calls;

    auto& store = *doc.analysed.handle->analyzer->long_term_store;
    auto const instance = store.get_instance(doc.document, first);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->get_attribute("name"), "Acme Corporation");
    // The key has several values, so values returns a pair of iterators, and the distance between
    // them is the number of tags.
    auto const tags = instance->values("tags");
    EXPECT_EQ(std::distance(tags.first, tags.second), 2);
    EXPECT_EQ(store.get_instance(doc.document, second), instance) << "fetched once per document";
    std::string const fetched = velmor_test::plugin_calls(library);
    // Equal first and last positions mean a single fetch for the two Acme mentions. The semicolon
    // keeps "get_instances;" out of the search, and the log is read before the person's instance
    // is fetched, which would add another entry.
    EXPECT_EQ(fetched.find("get_instance;"), fetched.rfind("get_instance;"));
    auto const empty = store.get_instance(doc.document, person);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->empty()) << "an empty answer is an instance without attributes";
    EXPECT_EQ(store.get_instance(doc.document, other), nullptr);

    // Setting did by hand takes this concept straight to the fetch without a linking pass. The
    // cache is keyed by that id, so the check below looks for "bad" and must find nothing after
    // the parse error.
    nox::Concept bad("Company", 0, 1);
    bad.did = "bad";
    EXPECT_THROW(store.get_instance(doc.document, &bad), nlohmann::json::parse_error);
    EXPECT_EQ(doc.document.instance_cache.count("bad"), 0u) << "a failed fetch is not kept";
}

TEST(LongTermStore, DocumentsWithoutPluginsAskNothing)
{
    LanguageEngine engine;
    auto const library = velmor_test::install_plugin(engine.root() / "lib", "plain", "k.so");
    MentionDocument doc(engine, {"Acme Corp"},
                        {{"instance_module", "::k::names"}, {"instances", ""}, {"allow_plugins", "no"}});
    // With no per-document store either, the pass below also has to cope with a null
    // instance_store.
    ASSERT_EQ(doc.document.instance_store, nullptr);
    nox::Concept* company = doc.add(0, 0, -1, "Company");
    nox::instances::apply(&doc.document);
    EXPECT_EQ(company->did, std::nullopt) << "no answer, no id";
    EXPECT_EQ(velmor_test::plugin_calls(library).find("check_instance"), std::string::npos);
}

TEST(LongTermStore, ThreadsOfOneAnalyzerShareTheStore)
{
    LanguageEngine engine;
    velmor_test::install_plugin(engine.root() / "lib", "plain", "k.so");
    auto const handle = engine.analyzer({{"instance_module", "::k::names"}, {"instances", "Company"}});
    std::vector<std::string> const texts = {"Acme Corp", "Other Corp", "Jane Doe", "Acme Corp", "Other Corp"};
    // One run makes its own document and mentions on the shared analyzer and sums up the links in
    // a string: the document's id or 0, the module's id or "-", and the name if there is an
    // instance.
    auto const run = [&] {
        MentionDocument doc(handle, texts);
        std::vector<nox::Concept*> mentions;
        for (std::size_t s = 0; s < texts.size(); ++s) {
            mentions.push_back(doc.add(s, 0, -1, s == 2 ? "Person" : "Company"));
        }
        nox::instances::apply(&doc.document);
        std::string signature;
        auto& store = *handle->analyzer->long_term_store;
        for (nox::Concept* mention : mentions) {
            signature += std::to_string(mention->lid.value_or(0)) + ":" + mention->did.value_or("-");
            if (auto const instance = store.get_instance(doc.document, mention)) {
                signature += ":" + instance->get_attribute("name");
            }
            signature += ";";
        }
        return signature;
    };
    std::string const alone = run();
    // The third entry, "0:Q2:", is Jane Doe: no id from the document because Person is not
    // tracked, an id from the module, and an instance with no name, hence the colon at the end.
    // Other Corp has no instance, so its entry stops at "2:-".
    EXPECT_EQ(alone, "1:Q1:Acme Corporation;2:-;0:Q2:;1:Q1:Acme Corporation;2:-;");
    // Sized before the threads start and not resized afterwards, so each thread can hold a
    // reference to its own element and write it without a lock.
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    for (std::string& answer : answers) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                std::string const signature = run();
                // The first round is stored whatever it gives, so a thread that did no work would
                // leave an empty string and fail the comparison. Later rounds are stored only when
                // they differ, so a matching round cannot hide an earlier mismatch.
                if (round == 0 || signature != alone) {
                    answer = signature;
                }
            }
        });
    }
    // The answers may be read only after every thread has been joined; until then a thread could
    // still be writing its element.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::string const& answer : answers) {
        EXPECT_EQ(answer, alone);
    }
}
