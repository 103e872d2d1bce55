/*
 * Pins down, by exact text, how result JSON is read into a document and written back. Tests read a
 * text through the Document fixture, then compare what is written or walk the linked lists that
 * the read built. Some change the document in between, giving it shared readings, a shared
 * attribute block, instance stores or an offset table. The first member of a sentence's list is
 * its sentence concept, so head->next is the first member taken from the input.
 */
#include "analysis/result_json_reader.hpp"
#include "analysis/result_json_writer.hpp"
#include "document/blackboard.hpp"
#include "functions/instance_store.hpp"
#include "segmentation/offset_table.hpp"
#include "support/document_fixture.hpp"
#include "support/fresh_thread.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

using nlohmann::json;

namespace {

// A document of the test language, its language named "xx".
struct Document : velmor_test::AnalysedDocument {
    // The first argument configures the analyzer, the second the options of this one document.
    // annotation_filter works from either.
    explicit Document(json analyzer = json::object(), json options = json::object())
        : AnalysedDocument(std::move(analyzer), std::move(options))
    {
        document->language = "xx";
    }

    void read(std::string const& text) { nox::json_to_annotations_v2(*document, text.c_str(), text.size()); }

    std::string write()
    {
        std::ostringstream out;
        nox::stream_json_api_format(*document, out);
        return out.str();
    }
};

// Read and written, this gives full_out. The properties b, a, a, _x and the empty text come back
// as a and b: sorted, once each, without the empty one and the '_' key. A reading keeps its order
// and its empty text, but loses _q and the number 5. Of the attributes, _h, inherit_a and the null
// go, and the bare text "one" becomes a list of one.
std::string const full_in =
    R"({"language":"xx","sentences":[[1,0,9,[[3,0,3,"The",["b","a","a","_x",""],[["the","Det","p","_q","",5]]],)"
    R"([2,4,9,"City",{"k":["v","w"],"_h":["x"],"inherit_a":["y"],"n":null,"s":"one"}],)"
    R"([3,4,9,"ci\"ty",[],[["city","Nn",[["c","Nn-c",[["d","Nn-d"]]]]]]]]]]})";
// Spacing counts in the comparison: one space after the bracket opening the sentence list and one
// after the stem of each reading.
std::string const full_out =
    R"({"language":"xx","sentences":[ [1,0,9,[[3,0,3,"The",["a","b"],[["the", "Det","p",""]]],)"
    R"([2,4,9,"City",{"k":["v","w"],"s":["one"]}],)"
    R"([3,4,9,"ci\"ty",[],[["city", "Nn",[["c", "Nn-c",[["d", "Nn-d"]]]]]]]]]]})";

TEST(ResultJson, WritesWhatItReads)
{
    struct Case {
        char const* name;
        json analyzer;
        json options;
        std::string in;
        std::string out;
    };
    // Floats are cut to integers, so 1.5, 0 and 3.9 give 1, 0 and 3. A member whose type is true
    // counts as type 1, neither concept nor token, and vanishes. Sentences given as an object are
    // read in key order: a (0 to 3) before b (4 to 5), though b comes first in the text. With
    // rule_info the '_' key is written, but inherit still is not.
    Case const cases[] = {
        {"no sentences", json::object(), json::object(), R"({"language":"xx","sentences":[]})",
         R"({"language":"xx","sentences":[ ]})"},
        {"empty document object", json::object(), json::object(), R"({"language":"xx","document":{}})",
         R"({"language":"xx","sentences":[ ]})"},
        {"document wins over sentences", json::object(), json::object(),
         R"({"language":"xx","sentences":[[1,0,1,[]]],"document":{"sentences":[]}})",
         R"({"language":"xx","sentences":[ ]})"},
        {"id escaped, first", json::object(), json::object(), R"({"id":"d\"1","language":"xx","sentences":[]})",
         R"({"id":"d\"1","language":"xx","sentences":[ ]})"},
        {"analyzer id not written",
         {{"id", "all"}},
         json::object(),
         R"({"language":"xx","sentences":[]})",
         R"({"language":"xx","sentences":[ ]})"},
        {"tokens, readings, concepts", json::object(), json::object(), full_in, full_out},
        {"underscore keys with rule_info",
         {{"dbg", "rule_info"}},
         json::object(),
         R"({"language":"xx","sentences":[[1,0,3,[[2,0,3,"C",{"_h":["x"],"inherit":["y"]}]]]]})",
         R"({"language":"xx","sentences":[ [1,0,3,[[2,0,3,"C",{"_h":["x"]}]]]]})"},
        {"sentence attributes, fifth element", json::object(), json::object(),
         R"({"language":"xx","sentences":[[1,0,3,[[3,0,3,"abc",[],[]]],{"s":["1"],"_t":["2"]}]]})",
         R"({"language":"xx","sentences":[ [1,0,3,[[3,0,3,"abc",[],[]]],{"s":["1"]}]]})"},
        {"texts from hosts are escaped", json::object(), json::object(),
         "{\"language\":\"xx\",\"sentences\":[[1,0,3,[[2,0,3,\"a\\\"b\\\\c\\u0001\",{}],"
         "[3,0,3,\"x\\ty\",[\"t\\\"\"],[[\"s\",\"P\\\"\",\"q\\n\"]]]]]]}",
         "{\"language\":\"xx\",\"sentences\":[ [1,0,3,[[2,0,3,\"a\\\"b\\\\c\\u0001\",{}],"
         "[3,0,3,\"x\\ty\",[\"t\\\"\"],[[\"s\", \"P\\\"\",\"q\\n\"]]]]]]}"},
        {"internal URIs left out", json::object(), json::object(),
         R"({"language":"xx","sentences":[[1,0,3,[[2,0,3,"$x",{}],[2,0,3,":y",{}],[2,0,3,"",{}]]]]})",
         R"({"language":"xx","sentences":[ [1,0,3,[[2,0,3,"",{}]]]]})"},
        {"__compiler__ writes the sentence concept",
         {{"annotation_filter", "__compiler__"}},
         json::object(),
         R"({"language":"xx","sentences":[[1,0,3,[[2,0,3,"$x",{}]]]]})",
         R"({"language":"xx","sentences":[ [1,0,3,[[2,0,3,"Sentence",{}],[2,0,3,"$x",{}]]]]})"},
        {"__debug__ from the document options",
         json::object(),
         {{"annotation_filter", "__debug__"}},
         R"({"language":"xx","sentences":[[1,0,3,[[2,0,3,"$x",{}]]]]})",
         R"({"language":"xx","sentences":[ [1,0,3,[[2,0,3,"Sentence",{}],[2,0,3,"$x",{}]]]]})"},
        {"second Sentence concept is ordinary but not imported",
         {{"annotation_filter", "__debug__"}},
         json::object(),
         R"({"language":"xx","sentences":[[1,0,3,[[2,0,3,"Sentence",{"a":["1"]}],)"
         R"([2,0,3,"Sentence",{"b":["2"]}]]]]})",
         R"({"language":"xx","sentences":[ [1,0,3,[[2,0,3,"Sentence",{}],[2,0,3,"Sentence",{"b":["2"]}]]]]})"},
        {"numbers from floats and booleans", json::object(), json::object(),
         R"({"language":"xx","sentences":[[1.5,0,3.9,[[true,0,1,"x"],[3,0.2,3.9,"abc",[],[]]]]]})",
         R"({"language":"xx","sentences":[ [1,0,3,[[3,0,3,"abc",[],[]]]]]})"},
        {"sentence list as an object", json::object(), json::object(),
         R"({"language":"xx","sentences":{"b":[1,4,5,[]],"a":[1,0,3,[]]}})",
         R"({"language":"xx","sentences":[ [1,0,3,[]],[1,4,5,[]]]})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Document first(c.analyzer, c.options);
        first.read(c.in);
        std::string const written = first.write();
        EXPECT_EQ(written, c.out);
        // Writing must not change the document, so a second write gives the same text.
        EXPECT_EQ(first.write(), written);
        // A sentence concept holding only '_' keys writes an empty fifth
        // element, which reads back as none; such input is not in this table.
        Document second(c.analyzer, c.options);
        second.read(written);
        // The writer's output must be stable: a fresh document with the same settings writes it
        // unchanged, even where the first pass altered c.in.
        EXPECT_EQ(second.write(), written);
    }
}

// A long document in the writer's own layout, so that the writer hands its
// text to the stream in several runs: reading and writing it gives it back
// byte for byte.
std::string long_document()
{
    std::string text = R"({"id":"long \"one\"","language":"xx","sentences":[ )";
    std::uint32_t offset = 0;
    for (int sentence = 0; sentence < 2000; ++sentence) {
        std::string const n = std::to_string(sentence);
        // Sentences span nine offsets and start ten apart: sentence 1 has at 10, mid 14 and end
        // 19. Token texts need not fit these ranges, as they are written from the JSON text and
        // not cut out by offset.
        std::string const at = std::to_string(offset);
        std::string const mid = std::to_string(offset + 4);
        std::string const end = std::to_string(offset + 9);
        text += (sentence == 0 ? "" : ",");
        text += "[1," + at + "," + end + ",[[2," + at + "," + end + ",\"Pair\",{\"k\":[\"v" + n +
                "\",\"w\\\"\"],\"z\":[\"\\u0001\"]}],";
        text += "[3," + at + "," + mid + ",\"Wör\\t" + n + "\",[\"cap\",\"x\"],[[\"w" + n +
                "\", \"Nn\",\"sg\",\"\",[[\"c\", \"Nn-c\",[[\"d\", \"Nn-d\",\"e\"]]]]],[\"v\", \"Vb\"]]],";
        // The second token has no readings; SharedReadingsWriteAsOwnOnes relies on this when it
        // picks its lists.
        text += "[3," + mid + "," + end + ",\"b\",[],[]]]";
        text += sentence % 3 == 0 ? ",{\"s\":[\"" + n + "\"]}]" : "]";
        offset += 10;
    }
    text += "]}";
    return text;
}

TEST(ResultJson, LongDocumentWritesBackAsRead)
{
    std::string const text = long_document();
    // 262144 bytes, or about 131 per sentence. A much shorter text might reach the stream in one
    // run and no longer test the joins.
    ASSERT_GT(text.size(), std::size_t{1} << 18);
    Document doc;
    doc.read(text);
    EXPECT_EQ(doc.write(), text);
}

// Tokens sharing readings lists (as the analysis hands them out) write as
// tokens with lists of their own, also where a list falls across two runs of
// the writer: two lists shared by every token, and a list per pair of tokens
// (more lists than the writer keeps texts of).
TEST(ResultJson, SharedReadingsWriteAsOwnOnes)
{
    // Gives pointers into the document's own lists, in text order, so they are usable only while
    // doc lives. The long document yields 4000, two per sentence.
    auto const tokens_of = [](Document& doc) {
        std::vector<nox::Token*> tokens;
        for (nox::Annotation* sentence : *doc.document->annotations) {
            for (nox::Annotation* a : static_cast<nox::Sentence*>(sentence)->annotations) {
                if (a->type == nox::annotation_token) {
                    tokens.push_back(static_cast<nox::Token*>(a));
                }
            }
        }
        return tokens;
    };
    for (bool const pairs : {false, true}) {
        SCOPED_TRACE(pairs ? "a list per pair" : "two lists");
        Document shared;
        Document own;
        // The same text is read twice, so token i of one document matches token i of the other,
        // and only the way their readings are held will differ.
        shared.read(long_document());
        own.read(long_document());
        std::vector<nox::Token*> const many = tokens_of(shared);
        std::vector<nox::Token*> const single = tokens_of(own);
        ASSERT_EQ(many.size(), single.size());
        ASSERT_GT(many.size(), pairs ? 2048u : 2u);
        // Token 1 is the second of its sentence and has no readings, hence tokens 0 and 2. The
        // lists are taken before the loop overwrites any token.
        nox::Readings const lists[] = {many[0]->morph_data, many[2]->morph_data};
        ASSERT_FALSE(lists[0].empty() || lists[1].empty());
        for (std::size_t i = 0; i < many.size(); ++i) {
            // With pairs, an odd token takes the list of the even one before it: tokens 4 and 5
            // both use that of token 4. Otherwise tokens 0 and 1 take the first list, 2 the
            // second, 3 and 4 the first again.
            nox::Readings const list = pairs ? many[i - i % 2]->morph_data : lists[i % 3 == 2 ? 1 : 0];
            if (list.empty()) {
                continue;
            }
            many[i]->morph_data = list;
            // Built from the items and not from the handle, so this token gets a list that no
            // other token holds.
            single[i]->morph_data = nox::Readings(list.items());
            ASSERT_FALSE(single[i]->morph_data.shared());
        }
        // Without this the test could pass with nothing shared, comparing two documents of the
        // same kind.
        ASSERT_TRUE(many[0]->morph_data.shared());
        std::string const written = own.write();
        EXPECT_EQ(shared.write(), written);
        EXPECT_EQ(shared.write(), written);
    }
}

TEST(ResultJson, SharedBlockAfterOwnEntries)
{
    struct Case {
        char const* name;
        std::vector<std::pair<std::string, std::string>> shared;
        std::string written;
        std::string reread;
    };
    // The concept's own entries are a=1 and b=2. In the first case the shared b=4 joins the own b,
    // giving 2 and 4, and c is a new member. In the second, the shared 3 follows the own 1 under
    // a, and the shared 1 is dropped as a repeat.
    Case const cases[] = {
        {"last own key continues",
         {{"b", "4"}, {"c", "5"}},
         R"({"language":"xx","sentences":[ [1,0,3,[[2,0,3,"C",{"a":["1"],"b":["2","4"],"c":["5"]}]]]]})",
         R"({"language":"xx","sentences":[ [1,0,3,[[2,0,3,"C",{"a":["1"],"b":["2","4"],"c":["5"]}]]]]})"},
        // A key in both lists is one member (JSON readers keep one member
        // per key), the own values first; a value held twice is written once.
        {"key in both lists",
         {{"a", "3"}, {"a", "1"}},
         R"({"language":"xx","sentences":[ [1,0,3,[[2,0,3,"C",{"a":["1","3"],"b":["2"]}]]]]})",
         R"({"language":"xx","sentences":[ [1,0,3,[[2,0,3,"C",{"a":["1","3"],"b":["2"]}]]]]})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        doc.read(R"({"language":"xx","sentences":[[1,0,3,[[2,0,3,"C",{"a":["1"],"b":["2"]}]]]]})");
        auto* const sentence = static_cast<nox::Sentence*>(doc.document->annotations->head);
        auto* const concept_ = static_cast<nox::Concept*>(sentence->annotations.head->next);
        concept_->attributes.shared = std::make_shared<nox::Attributes>();
        for (auto const& [key, value] : c.shared) {
            concept_->attributes.shared->add(key, value);
        }
        EXPECT_EQ(doc.write(), c.written);
        Document again;
        again.read(doc.write());
        EXPECT_EQ(again.write(), c.reread);
    }
}

TEST(ResultJson, ConceptFilters)
{
    struct Case {
        char const* uri;
        unsigned flags;
        bool import_only, woc, nothing;
    };
    // A filter answers true for a concept to be left out. The flags are bits: 4 sets bit 2 alone,
    // 5 sets bits 0 and 2. Plain A passes ImportOnlyFilter only with bit 2 set and bit 0 clear,
    // while $A is held back even with 4. WocFilter holds back :A, and A with bit 0, but not
    // qel::filter:x with that same bit.
    Case const cases[] = {
        {"A", 0, true, false, false},
        {"A", 4, false, false, false},
        {"$A", 4, true, false, false},
        {":A", 0, true, true, false},
        {"A", 5, true, true, false},
        {"qel::filter:x", 1, true, false, false},
        {"", 4, false, false, false},
        {"qel::filter:x", 5, true, false, false},
        // Function calls are never results, though the compiler's test
        // runner sees those not deleted.
        {"qel::set_memento", 4, true, false, false},
        {"qel::has_memento", 4, true, false, false},
        {"qel::delete", 4, true, false, false},
        {"qel::anaphora", 4, true, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.uri) + " " + std::to_string(c.flags));
        nox::Concept concept_(c.uri, 0, 1);
        concept_.flags = std::bitset<6>(c.flags);
        EXPECT_EQ(nox::v2::ImportOnlyFilter()(concept_), c.import_only);
        EXPECT_EQ(nox::v2::WocFilter()(concept_), c.woc);
        EXPECT_EQ(nox::v2::FilterNothing()(concept_), c.nothing);
    }
}

TEST(ResultJson, UnicodeOffsetsOnlyForTextInput)
{
    struct Case {
        json options;
        std::string out;
    };
    // "aé" is three bytes but two characters, so the end 3 becomes 2 when characters are counted.
    // A missing input_type counts as text; with json the byte offsets stay.
    Case const cases[] = {
        {{{"unicode_offset", "true"}}, R"({"language":"xx","sentences":[ [1,0,2,[[3,0,2,"aé",[],[]]]]]})"},
        {{{"unicode_offset", "true"}, {"input_type", "text"}},
         R"({"language":"xx","sentences":[ [1,0,2,[[3,0,2,"aé",[],[]]]]]})"},
        {{{"unicode_offset", "true"}, {"input_type", "json"}},
         R"({"language":"xx","sentences":[ [1,0,3,[[3,0,3,"aé",[],[]]]]]})"},
        {json::object(), R"({"language":"xx","sentences":[ [1,0,3,[[3,0,3,"aé",[],[]]]]]})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.options.dump());
        Document doc(json::object(), c.options);
        doc.read(R"({"language":"xx","sentences":[[1,0,3,[[3,0,3,"aé",[],[]]]]]})");
        std::string const text = "a\xC3\xA9";
        // Set in each case, so the options alone decide whether it is used.
        doc.document->offset_table = std::make_shared<nox::OffsetTable>(text.data(), text.size());
        EXPECT_EQ(doc.write(), c.out);
    }
}

class FixedStore : public nox::instances::IStore {
public:
    explicit FixedStore(std::string value) : value_(std::move(value)) {}
    bool is_instance(nox::Concept* /*concept_*/) override { return false; }
    void check_concept(nox::Blackboard& /*blackboard*/, nox::Concept* /*concept_*/) override {}
    std::shared_ptr<nox::Attributes> get_instance(nox::Blackboard& /*blackboard*/,
                                                  nox::Concept const* concept_) override
    {
        // Counted before the URI check, so a query answered with null counts as well.
        ++asked;
        if (concept_->uri != "Linked") {
            return nullptr;
        }
        auto attributes = std::make_shared<nox::Attributes>();
        attributes->add("name", value_);
        return attributes;
    }
    int asked = 0;

private:
    std::string value_;
};

TEST(ResultJson, InstanceAttributesJoinTheConcept)
{
    Document doc;
    doc.read(R"({"language":"xx","sentences":[[1,0,3,[[2,0,3,"Linked",{}],[2,0,3,"Other",{}],)"
             R"([2,0,3,"Linked",{}]]]]})");
    auto* const sentence = static_cast<nox::Sentence*>(doc.document->annotations->head);
    auto* const linked = static_cast<nox::Concept*>(sentence->annotations.head->next);
    auto* const other = static_cast<nox::Concept*>(linked->next);
    // An id of either kind, lid or did, makes the writer ask the stores. The third concept is also
    // named Linked but has neither, so it is written without attributes.
    linked->lid = 7;
    other->did = std::string("x");
    auto const short_term = std::make_shared<FixedStore>("short");
    auto const long_term = std::make_shared<FixedStore>("long");
    doc.document->instance_store = short_term;
    doc.handle->analyzer->long_term_store = long_term;
    // The values of both stores join under one key, the document's store before the analyzer's.
    std::string const expected = R"({"language":"xx","sentences":[ [1,0,3,[[2,0,3,"Linked",{"name":["short","long"]}],)"
                                 R"([2,0,3,"Other",{}],[2,0,3,"Linked",{}]]]]})";
    EXPECT_EQ(doc.write(), expected);
    EXPECT_EQ(doc.write(), expected);
    // Two concepts with an id, written twice, make 4 queries per store: answers are not kept from
    // one write to the next.
    EXPECT_EQ(short_term->asked, 4);
    EXPECT_EQ(long_term->asked, 4);
}

TEST(ResultJson, EndMarkers)
{
    Document doc;
    doc.read(R"({"language":"xx","sentences":[[1,0,7,[[2,0,3,"A",{}],[2,2,3,"B",{}],[3,0,3,"abc",[],[]],)"
             R"([2,4,9,"Far",{}],[3,4,7,"def",[],[]]]]]})");
    ASSERT_EQ(doc.document->sentence_index.size(), 1u);
    auto* const sentence = static_cast<nox::Sentence*>(doc.document->annotations->head);
    EXPECT_EQ(doc.document->sentence_index[0].second.sentence, sentence);
    std::vector<std::string> layout;
    for (nox::Annotation const* at : sentence->annotations) {
        std::string item = std::to_string(at->type) + "(" + std::to_string(at->begin) + "," + std::to_string(at->end);
        if (at->type == nox::annotation_concept) {
            auto const& concept_ = static_cast<nox::Concept const&>(*at);
            item += "," + concept_.uri + (concept_.flags.test(nox::concept_import) ? ",import" : "");
            // Holds even for a concept that reaches beyond its sentence.
            EXPECT_NE(concept_.end_marker, nullptr);
        }
        if (at->type == nox::annotation_end) {
            for (auto const* ended : static_cast<nox::EndAnnotation const*>(at)->concepts) {
                item += "," + static_cast<nox::Concept const*>(ended)->uri;
            }
        }
        layout.push_back(item + ")");
    }
    // The members keep their input order. The read adds the sentence concept in front, type 4
    // markers where concepts end, and a type 5 entry last. A and B both end at 3 and share one
    // marker, with B first because it begins later. Far ends at 9, past the sentence's 7, so it is
    // closed at 7 together with the sentence, though its own end stays 9.
    std::vector<std::string> const expected = {
        "2(0,7,Sentence)",   "2(0,3,A,import)", "2(2,3,B,import)",     "3(0,3)", "4(3,3,B,A)",
        "2(4,9,Far,import)", "3(4,7)",          "4(7,7,Far,Sentence)", "5(7,7)",
    };
    EXPECT_EQ(layout, expected);
}

TEST(ResultJson, EndMarkerOrdersConceptsOfEqualBeginsLatestFirst)
{
    Document doc;
    doc.read(R"({"language":"xx","sentences":[[1,0,3,[[2,0,3,"C1",{}],[2,0,3,"C2",{}],[2,1,3,"D",{}],)"
             R"([2,0,3,"C3",{}],[3,0,3,"abc",[],[]]]]]})");
    auto* const sentence = static_cast<nox::Sentence*>(doc.document->annotations->head);
    std::vector<std::string> ended;
    for (nox::Annotation const* at : sentence->annotations) {
        if (at->type == nox::annotation_end) {
            for (auto const* concept_ : static_cast<nox::EndAnnotation const*>(at)->concepts) {
                ended.push_back(static_cast<nox::Concept const*>(concept_)->uri);
            }
        }
    }
    // All five end at 3. D begins at 1 and comes first; the others begin at 0 and follow in
    // reverse list order, which puts the sentence concept last.
    EXPECT_EQ(ended, (std::vector<std::string>{"D", "C3", "C2", "C1", "Sentence"}));
}

std::string read_error(std::string const& text)
{
    Document doc;
    try {
        doc.read(text);
    } catch (std::exception const& error) {
        return error.what();
    }
    // Not an empty string, so a read that succeeds differs from an exception with an empty
    // message.
    return "<none>";
}

TEST(ResultJson, ReadErrors)
{
    struct Case {
        std::string in;
        std::string error;
    };
    // The first two messages are the reader's own. The others are the JSON library's, compared
    // whole, so an upgrade that rewords them fails here. An index error names the first missing
    // element: a token of four elements lacks index 4.
    Case const cases[] = {
        {"[]", "Invalid document object, missing 'sentence' section."},
        {R"({"language":"xx"})", "Invalid document object, missing 'sentence' section."},
        {"{", "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing "
              "object key - unexpected end of input; expected string literal"},
        {R"({"language":"xx","sentences":[[1,0,3,[[3,0,3,7,[],[]]]]]})",
         "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"language":"xx","sentences":[[1,"0",3,[]]]})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"language":"xx","sentences":[[1,0,3]]})",
         "[json.exception.out_of_range.401] array index 3 is out of range"},
        {R"({"language":"xx","sentences":[[1,0,3,[[3,0,3,"abc"]]]]})",
         "[json.exception.out_of_range.401] array index 4 is out of range"},
        {R"({"language":"xx","sentences":[5]})",
         "[json.exception.type_error.305] cannot use operator[] with a numeric argument with number"},
        {R"({"language":"xx","sentences":[[1,0,3,[[2,0,3,"C",{"k":{"a":"b"}}]]]]})",
         "[json.exception.type_error.302] type must be string, but is object"},
        {R"({"language":"xx","sentences":[[1,0,3,[[2,0,3,"C",["a"]]]]]})",
         "[json.exception.type_error.302] type must be object, but is array"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(read_error(c.in), c.error);
    }
}

// A token whose one reading holds its component `depth - 1` times nested.
std::string nested_readings(int depth)
{
    // Depth 2 gives [["s","N",[["s","N"]]]]. Openings and closings are appended in two loops,
    // which keeps the work linear even for 30000 levels.
    std::string readings;
    for (int level = 0; level < depth; ++level) {
        readings += level == 0 ? "[[\"s\",\"N\"" : ",[[\"s\",\"N\"";
    }
    for (int level = 0; level < depth; ++level) {
        readings += "]]";
    }
    return R"({"language":"xx","sentences":[[1,0,1,[[3,0,1,"s",[],)" + readings + "]]]]}";
}

TEST(ResultJson, ReadingsNestTo256Levels)
{
    // The limit itself still reads; one level more is refused with an error.
    std::string const deepest = nested_readings(nox::max_reading_depth);
    Document doc;
    doc.read(deepest);
    std::string const written = doc.write();
    EXPECT_EQ(written.find(std::string(nox::max_reading_depth, '[')), std::string::npos);
    EXPECT_NE(written.find("[[\"s\", \"N\",[[\"s\""), std::string::npos) << written.substr(0, 200);

    std::string const refused = "Invalid document object, readings nested deeper than 256 levels.";
    EXPECT_EQ(read_error(nested_readings(nox::max_reading_depth + 1)), refused);
    // Deep enough to end an 8 MB stack, read on a thread of 1 MB.
    std::string const deep = nested_readings(30000);
    std::string error;
    // 30000 levels share 1 MB of stack, under 35 bytes each, so a call per level would overflow it
    // and the refusal must come without such recursion. Reading error afterwards relies on the
    // thread having finished.
    velmor_test::run_on_small_stack(1 << 20, [&] { error = read_error(deep); });
    EXPECT_EQ(error, refused);
}

TEST(ResultJson, FailedReadLeavesWellFormedLists)
{
    Document doc;
    // The reading [1] has a number in place of its stem, so the read fails within the second
    // sentence, after the first is complete.
    EXPECT_ANY_THROW(doc.read(R"({"language":"xx","sentences":[[1,0,3,[]],[1,4,7,[[3,4,7,"x",[],[[1]]]]]]})"));
    // Both sentences stay, the second with only its sentence concept.
    auto* const first = static_cast<nox::Sentence*>(doc.document->annotations->head);
    auto* const second = static_cast<nox::Sentence*>(first->next);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->annotations.head, second->annotations.tail);
    // Even the completed first sentence has no index entry after a failed read.
    EXPECT_TRUE(doc.document->sentence_index.empty());
}

TEST(ResultJson, ReadsAtMostLengthBytesAndUpToNul)
{
    std::string const text = R"({"language":"xx","sentences":[[1,0,1,[]]]})";
    {
        Document doc;
        // The garbage stands before the terminating NUL but beyond the given length, so only the
        // length can stop the reader.
        std::string const padded = text + "garbage";
        nox::json_to_annotations_v2(*doc.document, padded.c_str(), text.size());
        EXPECT_EQ(doc.write(), R"({"language":"xx","sentences":[ [1,0,1,[]]]})");
    }
    {
        Document doc;
        // The count 8 is needed: from the pointer alone, the string would end at its leading NUL
        // and be empty. Here the length covers the garbage, so the NUL must end the reading.
        std::string const nul = text + std::string("\0garbage", 8);
        nox::json_to_annotations_v2(*doc.document, nul.c_str(), nul.size());
        EXPECT_EQ(doc.write(), R"({"language":"xx","sentences":[ [1,0,1,[]]]})");
    }
}

TEST(ResultJson, IdGoesToTheDocumentOptions)
{
    Document doc;
    doc.read(R"({"id":"doc-1","language":"xx","sentences":[]})");
    EXPECT_EQ(doc.document->document_options->get("id"), "doc-1");
    EXPECT_EQ(doc.document->id(), "doc-1");
}

TEST(ResultJson, TokenStreamsAndEncoding)
{
    Document doc;
    doc.read(R"({"language":"xx","sentences":[[1,0,12,[[2,0,12,"C",{}],[3,0,2,"ab",[],[["AB","N"]]],)"
             R"([3,2,3,",",[],[]],[3,4,8,"cdef",[],[["CD","N"]]],[3,9,12,"ghi",[],[]]]]]})");
    auto* const sentence = static_cast<nox::Sentence*>(doc.document->annotations->head);
    auto const& concept_ = static_cast<nox::Concept const&>(*sentence->annotations.head->next);
    std::stringstream literals;
    nox::v2::get_token_literal_stream(concept_, literals);
    // A space appears only where offsets leave a gap: the comma starts at 2, where ab ends, but
    // cdef starts at 4, after the comma's end at 3.
    EXPECT_EQ(literals.str(), "ab, cdef ghi");
    std::stringstream stems;
    nox::v2::get_token_stem_stream(concept_, stems);
    // The comma and ghi have no readings, so they add no stem.
    EXPECT_EQ(stems.str(), "AB CD");
    EXPECT_EQ(nox::v2::json_encode_text(R"(a"b\"c)"), R"(a\"b\\"c)");
}

} // namespace
