// The discourse steps of a domain run, end to end: rule sources compiled
// with a hand-written ".dom_info", applied to documents of the test language
// through nox::Domain::process — conjecture rules and their lexicon, instance
// linking after the "instances" cluster, anaphora resolution after the
// "anaphora" cluster.

#include "runtime/domain.hpp"

#include "document/blackboard.hpp"
#include "functions/conjecture.hpp"
#include "support/domain_document.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using velmor_test::DomainDocument;
using velmor_test::SourceDomain;

namespace {

// The document's concepts named `uri`, in document order.
std::vector<nox::Concept*> concepts_named(DomainDocument const& doc, std::string const& uri)
{
    std::vector<nox::Concept*> found;
    // Sentences share the document's linked list with annotations of other types, so the type is
    // tested before the cast to `nox::Sentence`.
    for (nox::Annotation* s = doc.document.annotations->head; s != nullptr; s = s->next) {
        if (s->type != nox::annotation_sentence) {
            continue;
        }
        for (nox::Annotation* a : static_cast<nox::Sentence*>(s)->annotations) {
            // The type test has to come first, since the cast to `nox::Concept` holds only for
            // concepts. Deleted concepts can still stand in a sentence's list and would otherwise
            // be counted.
            if (a->type == nox::annotation_concept && static_cast<nox::Concept*>(a)->uri == uri &&
                !static_cast<nox::Concept*>(a)->is_deleted()) {
                // The pointers are borrowed from the document, so the result must not be used
                // after `doc` is gone.
                found.push_back(static_cast<nox::Concept*>(a));
            }
        }
    }
    return found;
}

// "<covered text>:<lid>" of each concept (lid 0: none).
std::vector<std::string> linked(DomainDocument const& doc, std::string const& uri)
{
    std::vector<std::string> found;
    for (nox::Concept const* concept_ : concepts_named(doc, uri)) {
        // `end` is one past the last character: "John Smith" at 0-10 with lid 1 gives "John
        // Smith:1".
        found.push_back(doc.text.substr(concept_->begin, concept_->end - concept_->begin) + ":" +
                        std::to_string(concept_->lid.value_or(0)));
    }
    return found;
}

// In the "entities" cluster, which runs before "instances".
char const* const person_rules = "namespace entities {\n"
                                 "rule:{ { <\"John\"> } = PersonGiv { <\"Smith\"> } = PersonFam } = Person;\n"
                                 "rule:{ { { <\"Smith\"> } = PersonFam } = Person <\"said\"> };\n"
                                 "}\n";

} // namespace

TEST(DiscourseDomain, InstancesLinkMentionsWhenTheDomainAsks)
{
    std::string const text = "John Smith came. Smith said nothing. Then Smith said yes.";
    SourceDomain const linking(person_rules, json{{"instances", true}});
    DomainDocument doc(text);
    linking.load()->process(doc.document);
    // The first mention comes from the two-name rule, the others from the rule that needs "said"
    // after "Smith" but leaves it out of the capture. All three must carry the same lid.
    EXPECT_THAT(linked(doc, "Person"), testing::ElementsAre("John Smith:1", "Smith:1", "Smith:1"));
    auto const persons = concepts_named(doc, "Person");
    ASSERT_EQ(persons.size(), 3u);
    // This mention covers only "Smith", so the full name can reach it only through the instance it
    // is linked to.
    EXPECT_EQ(persons[2]->get_attribute("canonical"), "John Smith") << "the instance's attributes are shared";

    SourceDomain const plain(person_rules);
    DomainDocument unlinked(text);
    plain.load()->process(unlinked.document);
    // The same three mentions are still found, so the flag changes their linking and not the
    // matching.
    EXPECT_THAT(linked(unlinked, "Person"), testing::ElementsAre("John Smith:0", "Smith:0", "Smith:0"))
        << "no flag, no linking";
}

TEST(DiscourseDomain, AnaphoraResolvesAfterItsClusterUnlessTheDocumentSaysNo)
{
    std::string const source = "namespace entities { rule:{ <\"John\"> } = Person; }\n"
                               "namespace anaphora {\n"
                               "rule:{ { <\"he\"> } = qel::anaphora@(scope=\"-1:0\",concept=\"Person\") };\n"
                               "}\n";
    SourceDomain const domain(source, json{{"anaphora", true}});
    std::string const text = "John came. Then he left.";
    DomainDocument doc(text);
    domain.load()->process(doc.document);
    auto const persons = concepts_named(doc, "Person");
    // No rule makes a Person of "he": the second one has to come from the resolution. The
    // assertion also guards the indexing below.
    ASSERT_EQ(persons.size(), 2u);
    EXPECT_EQ(text.substr(persons[1]->begin, persons[1]->end - persons[1]->begin), "he");
    EXPECT_EQ(persons[1]->get_attribute("canonical"), "John");

    // The domain still has its flag on; the option is given with this document alone, as the
    // string "false".
    DomainDocument off(text, json::object(), json{{"anaphora", "false"}});
    domain.load()->process(off.document);
    EXPECT_EQ(concepts_named(off, "Person").size(), 1u) << "option anaphora false";
}

TEST(DiscourseDomain, ConjectureEntriesWithEndingsMarkLaterOccurrences)
{
    SourceDomain const domain("namespace conjecture {\n"
                              "rule:{ <\"Mrs\"> { <\"Doe\"> } = Person@(_ending=\"s\") };\n"
                              "}\n");
    std::string const text = "Mrs Doe came. The Does left. Doe stayed.";
    DomainDocument doc(text);
    domain.load({{"annotation_filter", ".*"}})->process(doc.document);
    std::vector<std::string> covered;
    for (nox::Concept const* person : concepts_named(doc, "Person")) {
        covered.push_back(text.substr(person->begin, person->end - person->begin));
    }
    // The rule matches only the "Doe" after "Mrs". "Does" and the last "Doe" have no "Mrs" before
    // them, so they are found through the conjecture entries.
    EXPECT_THAT(covered, testing::ElementsAre("Doe", "Does", "Doe"));
    ASSERT_NE(doc.document.conjecture_collector, nullptr);
    // One rule match leaves two entries while three concepts are marked, so entries do not grow
    // with each occurrence.
    EXPECT_EQ(doc.document.conjecture_collector->entries.size(), 2u);
}
