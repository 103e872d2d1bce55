// Applying a domain to a document: the order of its steps, the bookkeeping
// of the domain files a document was given, and what a domain reports.

#include "runtime/domain.hpp"

#include "document/blackboard.hpp"
#include "foundation/options.hpp"
#include "runtime/domain_facade.hpp"
#include "support/captured_stream.hpp"
#include "support/domain_document.hpp"
#include "support/exception_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
using velmor_test::DomainDocument;
using velmor_test::DomainSources;
using velmor_test::SourceDomain;

namespace {

// Renames every concept `from` of the document, so that a rule running again
// would show by making a new one.
void rename(DomainDocument& doc, std::string const& from, std::string const& to)
{
    for (nox::Annotation* s = doc.document.annotations->head; s != nullptr; s = s->next) {
        for (nox::Annotation* a = static_cast<nox::Sentence*>(s)->annotations.head; a != nullptr; a = a->next) {
            if (a->type == nox::annotation_concept && static_cast<nox::Concept*>(a)->uri == from) {
                static_cast<nox::Concept*>(a)->uri = to;
            }
        }
    }
}

// "<uri>" of each concept with the import mark, in list order, "Sentence"
// left out.
std::vector<std::string> reported(DomainDocument const& doc)
{
    std::vector<std::string> out;
    for (nox::Annotation* s = doc.document.annotations->head; s != nullptr; s = s->next) {
        for (nox::Annotation* a = static_cast<nox::Sentence*>(s)->annotations.head; a != nullptr; a = a->next) {
            if (a->type != nox::annotation_concept) {
                continue;
            }
            auto const* concept_ = static_cast<nox::Concept const*>(a);
            if (concept_->uri != "Sentence" && concept_->flags.test(nox::concept_import)) {
                out.push_back(concept_->uri);
            }
        }
    }
    return out;
}

char const* const walk_domain = "rule:{ <\"dog\"> <\"walks\"> } = DogWalks;\n"
                                "lexicon:(input=\"stem\"){ walk } = Motion;\n";

} // namespace

// The lexicons, then the rules; applied again, neither runs again.
TEST(DomainProcess, RulesAndLexiconsOncePerDocument)
{
    SourceDomain const source(walk_domain);
    auto const domain = source.load();
    DomainDocument doc("The dog walks");
    domain->process(doc.document);
    EXPECT_EQ(doc.concepts(), (std::vector<std::string>{"DogWalks[4,13)", "Motion[8,13)"}));
    EXPECT_THAT(doc.document.domains_done, testing::ElementsAre(domain->facade->get_sqlite_filename()));
    rename(doc, "DogWalks", "Seen");
    rename(doc, "Motion", "Moved");
    domain->process(doc.document);
    EXPECT_EQ(doc.concepts(), (std::vector<std::string>{"Seen[4,13)", "Moved[8,13)"}));
}

// Two domains sharing a dependency: the dependency runs once, in the first
// domain's run; each domain's own rules run in its own.
TEST(DomainProcess, SharedDependencyRunsOnce)
{
    SourceDomain const shared("rule:{ <\"dog\"> } = Dog;\nlexicon:{ walks } = Walks;\n");
    SourceDomain const first("rule:{ Dog <\"walks\"> } = First;\n", json{{"dependencies", {shared.dom()}}});
    SourceDomain const second("rule:{ Dog <\"walks\"> } = Second;\n", json{{"dependencies", {shared.dom()}}});
    auto const a = first.load();
    auto const b = second.load();
    ASSERT_EQ(a->run_list.size(), 2U);
    EXPECT_EQ(a->run_list.front().second, b->run_list.front().second);

    DomainDocument doc("The dog walks");
    a->process(doc.document);
    EXPECT_EQ(doc.concepts(), (std::vector<std::string>{"First[4,13)", "Dog[4,7)", "Walks[8,13)"}));
    rename(doc, "Dog", "SeenDog");
    rename(doc, "Walks", "SeenWalks");
    b->process(doc.document);
    // Second needs a Dog: the shared rules did not run again to make one.
    EXPECT_EQ(doc.concepts(), (std::vector<std::string>{"First[4,13)", "SeenDog[4,7)", "SeenWalks[8,13)"}));
    EXPECT_EQ(doc.document.domains_done.size(), 3U);
}

// A dependency named by two spellings of one file (and, in the second, a
// dependency of a dependency) is one file: its rules and lexicons run once.
TEST(DomainProcess, DependencyUnderTwoSpellingsRunsOnce)
{
    SourceDomain const shared("rule:{ <\"dog\"> } = Dog;\nlexicon:{ walks } = Walks;\n");
    fs::path const dom = shared.dom();
    std::string const other = (dom.parent_path() / "." / dom.filename()).string();
    SourceDomain const first("rule:{ Dog <\"walks\"> } = First;\n", json{{"dependencies", {shared.dom()}}});
    SourceDomain const second("rule:{ Dog <\"walks\"> } = Second;\n", json{{"dependencies", {other}}});
    auto const a = first.load();
    auto const b = second.load();
    DomainDocument doc("The dog walks");
    a->process(doc.document);
    rename(doc, "Dog", "SeenDog");
    rename(doc, "Walks", "SeenWalks");
    b->process(doc.document);
    EXPECT_EQ(doc.concepts(), (std::vector<std::string>{"First[4,13)", "SeenDog[4,7)", "SeenWalks[8,13)"}));
    EXPECT_EQ(doc.document.domains_done.size(), 3U);
}

// A document option of a type no flag has fails before the domain changes
// the document: no lexicon or rule has run.
TEST(DomainProcess, OptionErrorBeforeAnyWork)
{
    SourceDomain const source(walk_domain);
    auto const domain = source.load();
    DomainDocument doc("The dog walks", json::object(), json{{"anaphora", json::array()}});
    EXPECT_THROW(domain->process(doc.document), json::type_error);
    EXPECT_TRUE(doc.concepts().empty());
    EXPECT_TRUE(doc.document.domains_done.empty());
}

// The lexicons' concepts, of every domain of the run list, carry the ids the
// rules of the domain at hand look for.
TEST(DomainProcess, RulesFindTheLexiconsConcepts)
{
    SourceDomain const shared("lexicon:{ walks } = Walks;\n");
    SourceDomain const top("lexicon:{ dog } = Animal;\nrule:{ Animal Walks } = AnimalWalks;\n",
                           json{{"dependencies", {shared.dom()}}});
    auto const domain = top.load();
    DomainDocument doc("The dog walks");
    domain->process(doc.document);
    EXPECT_EQ(doc.concepts(), (std::vector<std::string>{"AnimalWalks[4,13)", "Animal[4,7)", "Walks[8,13)"}));
}

// With "print_annotations" every facade of the run list prints its block, in
// run order.
TEST(DomainProcess, PrintAnnotationsPerFacade)
{
    SourceDomain const shared("rule:{ <\"dog\"> } = Dog;\n");
    SourceDomain const top("rule:{ Dog <\"walks\"> } = DogWalks;\n", json{{"dependencies", {shared.dom()}}});
    auto const domain = top.load();
    std::optional<DomainDocument> doc;
    {
        velmor_test::CapturedStream const analysis(std::cout); // the analysis prints too
        doc.emplace("The dog walks", json{{"dbg", "print_annotations"}});
    }
    velmor_test::CapturedStream const out(std::cout);
    domain->process(doc->document);
    std::string const text = out.text();
    std::string const rule = std::string(58, '-');
    auto const first = text.find("Domain: " + domain->run_list[0].first + "\n" + rule + "\n");
    auto const second = text.find("Domain: " + domain->run_list[1].first + "\n" + rule + "\n");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_NE(text.find("Dog", first), std::string::npos);
}

// The compiler's name for an unnamed capture begins with '$': such a concept
// is gone after its facade's run, with its end-marker entry.
TEST(DomainProcess, IntermediateConceptsRemoved)
{
    SourceDomain const source("rule:{ { <\"dog\"> } <\"walks\"> } = DogWalks;\n");
    auto const domain = source.load();
    DomainDocument doc("The dog walks");
    domain->process(doc.document);
    EXPECT_EQ(doc.concepts(), (std::vector<std::string>{"DogWalks[4,13)"}));
    EXPECT_THAT(doc.layout(), testing::ElementsAre("The <DogWalks> dog walks |"));
}

// What the domain reports: its declared concepts and "Sentence", or every
// concept with ".*".
TEST(DomainProcess, OutputMarks)
{
    SourceDomain const source("rule:{ { <\"dog\"> } = Pet <\"walks\"> } = DogWalks;\n",
                              json{{"concepts", {"DogWalks"}}});
    DomainDocument declared("The dog walks");
    source.load()->process(declared.document);
    EXPECT_THAT(reported(declared), testing::ElementsAre("DogWalks"));

    DomainDocument everything("The dog walks");
    source.load({{"annotation_filter", ".*"}})->process(everything.document);
    EXPECT_THAT(reported(everything), testing::ElementsAre("DogWalks", "Pet"));
}

// Conjecture rules run first, through the document's conjecture collector;
// the conjecture lexicon then marks the other occurrences of what they
// found.
TEST(DomainProcess, ConjectureRulesAndTheirLexicon)
{
    SourceDomain const source("namespace conjecture { rule:{ <\"The\"> { <\"dog\"> } = Guess } = Seen; }\n");
    auto const domain = source.load({{"annotation_filter", ".*"}});
    DomainDocument doc("The dog walks. A dog sleeps.");
    domain->process(doc.document);
    ASSERT_NE(doc.document.conjecture_collector, nullptr) << "made on the first run";
    auto const concepts = doc.concepts();
    EXPECT_THAT(concepts, testing::Contains("Guess[4,7)"));
    EXPECT_THAT(concepts, testing::Contains("Guess[17,20)"));
}
