// Anaphora resolution: the stored calls, the window of sentences, required
// items and scores, exception groups, the choice among candidates and the
// concept laid over the anaphor.

#include "functions/anaphora.hpp"

#include "document/blackboard.hpp"
#include "engine/concept_definition.hpp"
#include "foundation/exception.hpp"
#include "functions/rule_functions.hpp"
#include "runtime/domain_facade.hpp"
#include "support/mention_document.hpp"
#include "support/seeded_random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using nlohmann::json;
using velmor_test::MentionDocument;

namespace {

// Anna, Bert and Carl in three sentences, then "Dora saw him": Dora is the
// fourth sentence's first token, "him" its third.
struct Story : MentionDocument {
    explicit Story(json options = json::object())
        : MentionDocument({"Anna sang", "Bert sang", "Carl sang", "Dora saw him"}, json::object(), std::move(options))
    {
        for (std::size_t s = 0; s < 4; ++s) {
            people.push_back(add(s, 0, 1, "Person", s == 0 ? "@gender=female" : "@gender=male"));
        }
    }

    // A "qel::anaphora" call over "him", stored as the rule's delayed calls
    // store it.
    nox::Concept* anaphor(std::string const& attributes)
    {
        nox::Concept* call = add(3, 2, 3, nox::function_names::anaphora, attributes);
        nox::apply_delayed_functions(document);
        return call;
    }

    // The "canonical" of the Person laid over "him"; "-" when there is none.
    std::string resolved()
    {
        for (nox::Concept* person : concepts(3, "Person")) {
            if (person->begin == tokens[3][2]->begin) {
                return person->get_attribute("canonical");
            }
        }
        return "-";
    }

    std::vector<nox::Concept*> people;
};

} // namespace

TEST(Anaphora, TheHandlerStoresTheCall)
{
    Story story;
    nox::Concept* call = story.anaphor("@scope=-1:0;concept=Person");
    auto const* store = nox::anaphora::get_store(story.document);
    ASSERT_EQ(store->requests.size(), 1u);
    EXPECT_EQ(store->requests[0].concept, call);
    EXPECT_EQ(store->requests[0].rule_id, "test");
    EXPECT_EQ(nox::anaphora::Handler()(nox::runtime::Context()), "return : true ");
    EXPECT_EQ(store->requests.size(), 1u) << "a call without a document stores nothing";
}

TEST(Anaphora, TheWindowCountsSentencesFromTheAnaphors)
{
    struct Case {
        char const* scope;
        char const* referent; // "-": unresolved
    };
    Case const cases[] = {
        {"-2:0", "Dora"},   // equal scores: the latest sentence wins
        {"-1:-1", "Carl"},  // only the sentence before
        {"-3:-3", "Anna"},  //
        {"-9:-3", "Anna"},  // the start of the document bounds the window
        {"-9:-2", "Bert"},  //
        {"-1:5", "Dora"},   // so does its end
        {"1:2", "-"},       // wholly after the document
        {"-10:-9", "-"},    // wholly before it
        {"0:-1", "-"},      // reversed
        {"0:0", "Dora"},    // only Dora begins before "him"
        {"+0:-0", "Dora"},  // read as std::stoi does
        {" -1:-1", "Carl"}, //
    };
    for (Case const& c : cases) {
        Story story;
        story.anaphor(std::string("@scope=") + c.scope + ";concept=Person");
        nox::anaphora::apply(&story.document);
        EXPECT_EQ(story.resolved(), c.referent) << c.scope;
    }
}

TEST(Anaphora, TheReferentsAttributesAndCanonicalGoToTheNewConcept)
{
    Story story;
    story.people[2]->add("canonical", "Carl the Bold", nox::ConceptAttributeStoreType::own);
    story.people[2]->attributes.shared = std::make_shared<nox::Attributes>();
    story.people[2]->attributes.shared->add("family", "Bold");
    story.anaphor("@scope=-1:-1;concept=Person");
    nox::anaphora::apply(&story.document);
    ASSERT_EQ(story.resolved(), "Carl the Bold") << "a referent's canonical passes on";
    nox::Concept* made = story.concepts(3, "Person").back();
    EXPECT_EQ(made->attributes.shared, story.people[2]->attributes.shared) << "one block";
    EXPECT_EQ(made->get_attribute("gender"), "male") << "a copy of the own list";

    Story plain;
    plain.anaphor("@scope=-1:-1;concept=Person");
    nox::anaphora::apply(&plain.document);
    EXPECT_EQ(plain.resolved(), "Carl") << "else the literal text";

    Story shared;
    shared.people[1]->attributes.shared = std::make_shared<nox::Attributes>();
    shared.anaphor("@scope=-2:-2;concept=Person");
    nox::anaphora::apply(&shared.document);
    EXPECT_EQ(shared.resolved(), "Bert");
    EXPECT_EQ(shared.people[1]->get_attribute("canonical"), "Bert") << "added to the shared block";
}

TEST(Anaphora, RelevancyScoresTheFirstMatchingItem)
{
    struct Case {
        char const* anaphor;
        std::vector<std::pair<char const*, char const*>> candidate;
        bool accepted;
        double score;
    };
    Case const cases[] = {
        {"@relevancy=gender:male:0.5;relevancy=number:sing:0.5", {{"gender", "male"}}, true, 0.5},
        {"@relevancy=gender:male:0.5;relevancy=number:sing:0.5", {{"gender", "male"}, {"number", "plur"}}, true, 0.5},
        {"@relevancy=gender:male:0.5;relevancy=number:sing:0.5", {{"gender", "female"}, {"number", "sing"}}, true, 0.4},
        {"@relevancy=gender:male:0.5;relevancy=number:sing:0.5", {}, true, 0.0},
        {"@relevancy=gender:male:0.5", {{"gender", "Male"}}, true, -0.1}, // values compare bytes
        {"@relevancy=gender:male:x", {{"gender", "male"}}, true, 0.0},    // a weight that is no number
        {"@relevancy=gender:male", {{"gender", "male"}}, true, 0.0},      // an item lacking its weight
        {"@relevancy=time:10:30:2", {{"time", "10:30"}}, true, 2.0},      // the value between first and last colon
        {"@required=gender:male", {{"gender", "Male"}}, true, 0.0},       // case ignored
        {"@required=gender:male", {{"gender", "female"}}, false, 0.0},
        {"@required=gender:male", {}, false, 0.0},
        {"@required=gender", {}, true, 0.0}, // an item lacking its value
        {"", {{"gender", "male"}}, true, 0.0},
    };
    for (Case const& c : cases) {
        MentionDocument doc({"x y"});
        nox::Concept* anaphor = doc.add(0, 1, 2, "Anaphor", c.anaphor);
        nox::Concept* candidate = doc.add(0, 0, 1, "Person");
        for (auto const& [key, value] : c.candidate) {
            candidate->add(key, value, nox::ConceptAttributeStoreType::own);
        }
        auto const [accepted, score] = nox::anaphora::calculate_relevancy(anaphor, candidate);
        EXPECT_EQ(accepted, c.accepted) << c.anaphor;
        EXPECT_DOUBLE_EQ(score, c.score) << c.anaphor;
    }
}

TEST(Anaphora, CandidateFilters)
{
    MentionDocument doc({"a b c d e"});
    nox::Concept* anaphor = doc.add(0, 4, 5, "Anaphor", "@required=gender:male");
    nox::Concept* upper = doc.add(0, 0, 1, "Person", "@gender=Male");
    nox::Concept* two = doc.add(0, 1, 2, "Person", "@gender=male;gender=female");
    nox::Concept* bare = doc.add(0, 2, 3, "Person");
    nox::Concept* no_referent = doc.add(0, 3, 4, "Person", "@_ana=no_referent");
    std::vector<nox::anaphora::CandidateInfo> candidates = {
        {anaphor, upper, 0}, {anaphor, two, 0}, {anaphor, bare, 0}, {anaphor, no_referent, 0}};
    nox::anaphora::filter_invalid_required_attributes(candidates);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].candidate, upper) << "case is ignored here as in the relevancy test";
    EXPECT_EQ(candidates[1].candidate, bare);
    nox::anaphora::filter_no_referent_attributes(candidates);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[1].candidate, bare);
}

TEST(Anaphora, EqualScoresPreferTheLaterSentenceThenTheEarlierBegin)
{
    MentionDocument doc({"Anna and Bert saw him"});
    doc.add(0, 0, 1, "Person");
    doc.add(0, 2, 3, "Person");
    doc.add(0, 4, 5, nox::function_names::anaphora, "@scope=0:0;concept=Person");
    nox::apply_delayed_functions(doc.document);
    nox::anaphora::apply(&doc.document);
    auto const people = doc.concepts(0, "Person");
    ASSERT_EQ(people.size(), 3u);
    EXPECT_EQ(people.back()->get_attribute("canonical"), "Anna");

    Story scored;
    scored.anaphor("@scope=-3:0;concept=Person;relevancy=gender:female:1");
    nox::anaphora::apply(&scored.document);
    EXPECT_EQ(scored.resolved(), "Anna") << "a higher score wins over a later sentence";

    Story refused;
    refused.people[3]->add("_ana", "no_referent", nox::ConceptAttributeStoreType::own);
    refused.anaphor("@scope=0:0;concept=Person");
    nox::anaphora::apply(&refused.document);
    EXPECT_EQ(refused.resolved(), "-") << "no_referent is never chosen, even alone";

    Story missing;
    missing.anaphor("@scope=-3:0");
    nox::anaphora::apply(&missing.document);
    EXPECT_EQ(missing.resolved(), "-") << "no concept: no candidate";
}

TEST(Anaphora, ScoresFollowTheCanonicalThePassAddsToASharedBlock)
{
    // Bert and Carl share one block; resolving "sang" to Bert puts "canonical"
    // into it, which the later call's first item then meets on Carl too.
    Story story;
    auto const block = std::make_shared<nox::Attributes>();
    block->add("gender", "male");
    for (nox::Concept* person : {story.people[1], story.people[2]}) {
        person->attributes.own = nox::Attributes();
        person->attributes.shared = block;
    }
    std::string const items = ";concept=Person;relevancy=canonical:Bert:-1;relevancy=gender:male:0.5";
    story.add(2, 1, 2, nox::function_names::anaphora, "@scope=-1:-1" + items);
    story.anaphor("@scope=-3:-1" + items);
    nox::anaphora::apply(&story.document);
    EXPECT_EQ(nox::get_value(*block, "canonical"), "Bert");
    EXPECT_EQ(story.resolved(), "Anna") << "Carl now scores -1, Anna -0.1";
}

TEST(Anaphora, ScoresFollowWhatADefinitionFiltersFromABlockEarlierReferentsShare)
{
    // Bert's block is also held by a mention over "sang" in Carl's sentence.
    // Resolving "sang" to Bert lays a Person there, whose definition removes
    // "gender" from that mention and so from Bert: the later call finds Bert,
    // Carl and the Person laid over "sang" equal, and takes Carl.
    for (bool const defined : {false, true}) {
        Story story;
        auto const block = std::make_shared<nox::Attributes>();
        block->add("gender", "male");
        story.people[1]->attributes.own = nox::Attributes();
        story.people[1]->attributes.shared = block;
        story.people[2]->attributes.own = nox::Attributes();
        story.add(2, 1, 2, "Mention")->attributes.shared = block;
        std::string const items = ";concept=Person;relevancy=gender:male:1";
        story.add(2, 1, 2, nox::function_names::anaphora, "@scope=-1:-1" + items);
        story.anaphor("@scope=-2:-1" + items);
        if (defined) {
            auto domain = std::make_shared<nox::DomainFacade>("defining");
            domain->concept_definitions["Person"].functions.emplace_back(
                nox::function_names::filter, nox::AttributePairs{{"concept", "Mention"}, {"gender", "male"}});
            story.document.current_domain = domain;
        }
        nox::anaphora::apply(&story.document);
        EXPECT_EQ(story.concepts(2, "Person").back()->get_attribute("canonical"), "Bert") << defined;
        EXPECT_EQ(story.people[1]->get_attribute("gender"), defined ? "" : "male");
        EXPECT_EQ(story.resolved(), defined ? "Carl" : "Bert");
    }
}

TEST(Anaphora, ExceptionGroupsShutOffTheTextBeforeThem)
{
    struct Case {
        std::size_t sentence; // where the group is (3: the anaphor's)
        char const* exception;
        char const* referent;
    };
    Case const cases[] = {
        {2, "", "Anna"},            // no exception: the best score
        {2, "Clause:Verb", "Dora"}, // a group in the sentence before the last: only the last is left
        {3, "Clause:Verb", "-"},    // a group in the last: nothing before the anaphor is left
        {2, "Clause:Noun", "Anna"}, // an incomplete group shuts nothing off
        {1, "Clause:Verb", "Anna"}, // a group further back is not looked for
    };
    for (Case const& c : cases) {
        Story story;
        story.add(c.sentence, 0, 2, "Clause");
        story.add(c.sentence, 1, 2, "Verb");
        story.anaphor(std::string("@scope=-3:0;concept=Person;relevancy=gender:female:1") +
                      (*c.exception != '\0' ? std::string(";exception=") + c.exception : std::string()));
        nox::anaphora::apply(&story.document);
        EXPECT_EQ(story.resolved(), c.referent) << c.sentence << " " << c.exception;
    }
}

TEST(Anaphora, EveryPassResolvesEveryCallStoredSoFar)
{
    Story story;
    nox::anaphora::apply(&story.document);
    EXPECT_TRUE(nox::anaphora::get_store(story.document)->requests.empty()) << "nothing stored, nothing done";

    // The same call twice over one span is one call; one with other
    // arguments there is a call of its own.
    story.add(3, 2, 3, nox::function_names::anaphora, "@scope=0:0;concept=Person");
    story.add(3, 2, 3, nox::function_names::anaphora, "@scope=0:0;concept=Person");
    story.add(3, 2, 3, nox::function_names::anaphora, "@scope=0:0;concept=Person;relevancy=gender:male:1");
    nox::apply_delayed_functions(story.document);
    ASSERT_EQ(nox::anaphora::get_store(story.document)->requests.size(), 2u);
    nox::anaphora::apply(&story.document);
    EXPECT_EQ(story.concepts(3, "Person").size(), 2u);

    Story later;
    later.anaphor("@scope=-1:0;concept=City");
    nox::anaphora::apply(&later.document);
    EXPECT_EQ(later.concepts(3, "City").size(), 0u);
    later.add(2, 0, 1, "City");
    nox::anaphora::apply(&later.document);
    EXPECT_EQ(later.concepts(3, "City").size(), 1u) << "a later pass finds what later domains made";

    Story off(json{{"anaphora", "false"}});
    off.anaphor("@scope=-1:0;concept=Person");
    nox::anaphora::apply(&off.document);
    EXPECT_EQ(off.resolved(), "-") << "option anaphora false";
}

TEST(Anaphora, AnUnreadableAnaphorEndsThePassNamingItsPlaceAndRule)
{
    struct Case {
        char const* scope;
        char const* message;
        int kind; // 0 nox::Exception, 1 std::invalid_argument, 2 std::out_of_range
    };
    Case const cases[] = {
        {"@scope=1", "Anaphora attribute scope is not valid. [anaphor at 45] [rule test]", 0},
        {"@scope=1:2:3", "Anaphora attribute scope is not valid. [anaphor at 45] [rule test]", 0},
        {"@concept=Person", "Anaphora attribute scope is not valid. [anaphor at 45] [rule test]", 0},
        {"@scope=a:1", "stoi [anaphor at 45] [rule test]", 1},
        {"@scope=1:99999999999", "stoi [anaphor at 45] [rule test]", 2},
    };
    for (Case const& c : cases) {
        Story story;
        // A valid call at "saw" (offset 41) resolves first.
        story.add(3, 1, 2, nox::function_names::anaphora, "@scope=-1:-1;concept=Person");
        story.anaphor(c.scope);
        // A second unreadable call, met after the first has failed the pass.
        story.anaphor("@scope=x:0;concept=Person");
        try {
            nox::anaphora::apply(&story.document);
            ADD_FAILURE() << c.scope;
        } catch (nox::Exception const& error) {
            EXPECT_EQ(c.kind, 0) << c.scope;
            EXPECT_STREQ(error.what(), c.message);
        } catch (std::invalid_argument const& error) {
            EXPECT_EQ(c.kind, 1) << c.scope;
            EXPECT_STREQ(error.what(), c.message);
        } catch (std::out_of_range const& error) {
            EXPECT_EQ(c.kind, 2) << c.scope;
            EXPECT_STREQ(error.what(), c.message);
        }
        auto const people = story.concepts(3, "Person");
        ASSERT_EQ(people.size(), 2u) << "the earlier position stays resolved";
        EXPECT_EQ(people[1]->get_attribute("canonical"), "Carl");
        EXPECT_TRUE(nox::anaphora::get_store(story.document)->candidates.empty());

        // A later domain's pass neither fails on the unreadable calls nor
        // loses the others.
        ASSERT_EQ(nox::anaphora::get_store(story.document)->requests.size(), 1u) << c.scope;
        story.add(2, 0, 1, "City");
        story.add(3, 0, 1, nox::function_names::anaphora, "@scope=-1:0;concept=City");
        nox::apply_delayed_functions(story.document);
        EXPECT_NO_THROW(nox::anaphora::apply(&story.document)) << c.scope;
        EXPECT_EQ(story.concepts(3, "City").size(), 1u) << c.scope;
    }
}

TEST(Anaphora, CompareIsTellsWhetherTheSecondBeginsWithTheFirstIgnoringAsciiCase)
{
    struct Case {
        char const* a;
        char const* b;
        bool expected;
    };
    Case const cases[] = {
        {"he", "he", true},
        {"HE", "hello", true},
        {"hel", "He", false},
        {"", "x", true},
        {"", "", true},
        {"x", "", false},
        {"she", "he", false},
        {"a_1", "A_1b", true},
        {"\xC3\xA9", "\xC3\x89", false}, // é and É: only ASCII letters are upper-cased
        {"\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},
        {"[", "{", false}, // no case folding outside the letters
    };
    for (Case const& c : cases) {
        EXPECT_EQ(nox::anaphora::compare_is(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

namespace {

// Every Person and Human of the document as
// "<uri> <sentence>:<begin>-<end>:<canonical>:<gender>", with "~" when
// deleted.
std::vector<std::string> persons_of(MentionDocument const& doc)
{
    std::vector<std::string> found;
    for (std::size_t s = 0; s < doc.sentences.size(); ++s) {
        for (char const* uri : {"Person", "Human"}) {
            for (nox::Concept const* person : doc.concepts(s, uri)) {
                found.push_back(std::string(uri) + " " + std::to_string(s) + ":" + std::to_string(person->begin) + "-" +
                                std::to_string(person->end) + ":" + person->get_attribute("canonical") + ":" +
                                person->get_attribute("gender") + (person->is_deleted() ? "~" : ""));
            }
        }
    }
    return found;
}

// The definitions a domain may give the names the calls look for, from none
// to ones whose steps lay further referents or change earlier ones: a filter
// removing values at the anaphor's span removes them from the blocks its
// concepts share with earlier referents.
std::shared_ptr<nox::DomainFacade> defining_domain(std::size_t variant)
{
    auto domain = std::make_shared<nox::DomainFacade>("defining");
    auto& definitions = domain->concept_definitions;
    auto const define = [&](std::string const& name, nox::AttributePairs const& attributes,
                            std::vector<std::pair<std::string, nox::AttributePairs>> const& functions) {
        nox::ConceptDefinition& definition = definitions[name];
        definition.attributes = nox::convert_attributes(attributes);
        for (auto const& [function, arguments] : functions) {
            definition.functions.emplace_back(function, arguments);
        }
    };
    std::string const filter = nox::function_names::filter;
    switch (variant) {
    case 0:
        define("Person", {}, {});
        break;
    case 1: // attributes only
        define("Person", {{"kind", "\"human\""}, {"gender", "\"female\""}}, {});
        break;
    case 2: // a condition never in force: every concept laid is deleted
        define("Person", {{"_condition", "\"seen=yes\""}}, {});
        break;
    case 3:
        define("Person", {},
               {{filter, {{"concept", "\"/Person|Mention/\""}, {"gender", "\"male\""}}},
                {filter, {{"concept", "\"Mention\""}, {"canonical", "\"w\""}}}});
        break;
    case 4:
        define("Person", {{"kind", "\"human\""}},
               {{filter, {{"concept", "\"Mention\""}, {"_ana", "\"no_referent\""}}},
                {nox::function_names::set_memento, {{"seen", "\"yes\""}}}});
        break;
    case 5: // a derived referent, itself removing values
        define("Person", {}, {{"Human", {}}, {nox::function_names::remove, {{"concept", "\"Stop\""}}}});
        define("Human", {{"gender", "\"female\""}}, {{filter, {{"concept", "\"Mention\""}, {"gender", "\"female\""}}}});
        break;
    default: // deleting the concept laid, and a definition that only deletes
        define("Person", {}, {{"Human", {}}});
        define("Human", {}, {{nox::function_names::remove, {{"concept", "\"Person\""}}}});
        break;
    }
    return domain;
}

} // namespace

TEST(Anaphora, ThePassChoosesWhatCollectingEveryCandidateChooses)
{
    std::array<std::string, 7> const referents{"",
                                               "@gender=male",
                                               "@gender=female",
                                               "@gender=Male",
                                               "@gender=male;number=sing",
                                               "@gender=male;gender=female",
                                               "@gender=male;_ana=no_referent"};
    // With items no candidate meets (neuter), and items reading "canonical",
    // which the pass adds to blocks that referents share.
    std::array<std::string, 10> const items{"",
                                            ";relevancy=gender:male:0.5",
                                            ";relevancy=gender:female:0.7;relevancy=gender:male:0.2",
                                            ";required=gender:male",
                                            ";required=gender:male;relevancy=number:sing:0.5",
                                            ";exception=Stop",
                                            ";relevancy=gender:neuter:1",
                                            ";required=gender:neuter",
                                            ";required=number:sing;relevancy=gender:neuter:1",
                                            ";relevancy=canonical:w:-1;relevancy=gender:male:0.5"};
    std::array<std::string, 7> const scopes{"-1:0", "-3:0", "-100:0", "-2:-1", "0:0", "-100000:0", "-20:-5"};
    // One word throughout: every referent's canonical text is "w".
    std::vector<std::string> const texts(24, "w w w w w");
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        MentionDocument fast(texts);
        MentionDocument reference(texts);
        // Every other document: definitions for the names, applied when the
        // pass lays a referent (set after the mentions are in place).
        bool const defined = seed % 2 == 0;
        std::size_t const variant = (seed / 2) % 7;
        // Calls for a second name, which a definition derives.
        bool const derived = defined && (variant == 5 || variant == 6);
        // Blocks of attributes that several referents share, as instances do.
        std::array<std::shared_ptr<nox::Attributes>, 4> fast_blocks;
        std::array<std::shared_ptr<nox::Attributes>, 4> reference_blocks;
        velmor_test::SeededRandom random(seed);
        // A concept holding one of the blocks over tokens [first, last).
        auto const shared_person = [&](std::size_t s, int first, int last, std::string const& uri) {
            std::size_t const block = random.below(4);
            std::string const gender = random.below(2) == 0 ? "male" : "female";
            for (auto* blocks : {&fast_blocks, &reference_blocks}) {
                if ((*blocks)[block] == nullptr) {
                    (*blocks)[block] = std::make_shared<nox::Attributes>();
                    (*blocks)[block]->add("gender", gender);
                    if (block == 3) {
                        (*blocks)[block]->add("_ana", "no_referent");
                    }
                }
            }
            fast.add(s, first, last, uri)->attributes.shared = fast_blocks[block];
            reference.add(s, first, last, uri)->attributes.shared = reference_blocks[block];
        };
        for (std::size_t s = 0; s < texts.size(); ++s) {
            for (int t = 0; t < 5; ++t) {
                std::uint32_t const roll = random.below(9);
                std::string uri = "Person";
                std::string attributes;
                if (roll < 3) {
                    attributes = random.pick(referents);
                } else if (roll < 5) {
                    uri = nox::function_names::anaphora;
                    auto const name = [&] { return derived && random.below(3) == 0 ? "Human" : "Person"; };
                    attributes = "@scope=" + random.pick(scopes) + ";concept=" + name() + random.pick(items);
                    if (t % 2 == 0 && t < 4 && random.below(2) == 0) {
                        // A second call at the same offset, over a longer
                        // mention: one position.
                        std::string const second =
                            "@scope=" + random.pick(scopes) + ";concept=" + name() + random.pick(items);
                        for (MentionDocument* doc : {&fast, &reference}) {
                            nox::Concept* const mention = doc->add(s, t, t + 2, "Pronoun", second);
                            nox::anaphora::Handler()(nox::runtime::Context(&doc->document, mention));
                        }
                        // A mention of an entity inside the longer one:
                        // laying a referent there reaches its block.
                        shared_person(s, t, t + 1, "Mention");
                    }
                } else if (roll == 5) {
                    uri = "Stop";
                } else if (roll == 6 || roll == 7) {
                    shared_person(s, t, t + 1, "Person");
                    continue;
                } else {
                    continue;
                }
                fast.add(s, t, t + 1, uri, attributes);
                reference.add(s, t, t + 1, uri, attributes);
                if (uri == nox::function_names::anaphora && random.below(3) == 0) {
                    shared_person(s, t, t + 1, "Mention"); // over the anaphor
                }
            }
        }
        nox::apply_delayed_functions(fast.document);
        nox::apply_delayed_functions(reference.document);
        if (defined) {
            fast.document.current_domain = defining_domain(variant);
            reference.document.current_domain = defining_domain(variant);
        }
        nox::anaphora::apply(&fast.document);

        // Every candidate of a position collected, then the cluster resolved.
        auto& store = *nox::anaphora::get_store(reference.document);
        std::stable_sort(store.requests.begin(), store.requests.end(),
                         [](nox::runtime::Context const& a, nox::runtime::Context const& b) {
                             return a.concept->begin < b.concept->begin;
                         });
        auto const& requests = store.requests;
        for (std::size_t at = 0; at < requests.size(); ++at) {
            nox::anaphora::mark_candidate(requests[at]);
            if (at + 1 == requests.size() || requests[at + 1].concept->begin != requests[at].concept->begin) {
                nox::anaphora::apply_cluster(&reference.document);
                store.candidates.clear();
            }
        }
        EXPECT_EQ(persons_of(fast), persons_of(reference)) << "seed " << seed;
    }
}
