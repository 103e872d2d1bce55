/*
 * Holds two ways of reading result JSON to the same outcome: the reader's entry, which tries a
 * pull parser and falls back on the JSON library's tree, and the tree alone. Each text goes
 * through both, and what a read leaves, its error text included, is flattened into one string and
 * compared. A separate call to the pull parser records whether it took the text. One test walks a
 * table of shapes and syntax errors, the other damages one varied text at random but repeatably.
 */
#include "analysis/result_json_pull_reader.hpp"
#include "analysis/result_json_reader.hpp"
#include "document/annotation.hpp"
#include "document/printers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <sstream>
#include <string>

namespace {

// What a read leaves behind: the annotations (with readings, properties and
// attributes), the language, the id and the error text.
std::string outcome(nox::AnnotationCollection const& list, nox::JsonToResult const& result, std::string const& error)
{
    // Annotations read before a failure are printed too, so two readers failing with the same
    // message must also leave the same partial list.
    std::ostringstream out;
    nox::RawAnnotationPrinter printer(out);
    printer.visit(list);
    out << "language=" << result.language << " id=" << result.id << " error=" << error;
    return out.str();
}

// Through the reader's entry: the pull parser, else the JSON library's tree.
std::string read_by_entry(std::string const& text)
{
    auto const list = nox::make_annotation_collection();
    nox::JsonToResult result;
    result.annotations = list.get();
    std::string error;
    try {
        nox::json_to_nox_results_v2(result, text.c_str());
    } catch (std::exception const& failure) {
        error = failure.what();
    }
    return outcome(*list, result, error);
}

// Through the JSON library's tree only.
std::string read_by_tree(std::string const& text)
{
    auto const list = nox::make_annotation_collection();
    nox::JsonToResult result;
    result.annotations = list.get();
    std::string error;
    try {
        // Parsing sits inside the try as well, so a syntax error is recorded just as a wrong type
        // is.
        nox::json_to_nox_results_v2(result, nlohmann::json::parse(text));
    } catch (std::exception const& failure) {
        error = failure.what();
    }
    return outcome(*list, result, error);
}

// Whether the pull parser takes the text; when it does not, it must have left
// the result as it was.
bool pulled(std::string const& text)
{
    auto const list = nox::make_annotation_collection();
    nox::JsonToResult result;
    result.annotations = list.get();
    bool const taken = nox::pull_result_json(result, text);
    if (!taken) {
        // EXPECT and not ASSERT, since a fatal assertion needs a function returning void.
        EXPECT_TRUE(list->empty());
        EXPECT_TRUE(result.language.empty() && result.id.empty());
    }
    return taken;
}

// In the second sentence true stands for type 1, and the offsets are -1 and 4294967297, which is
// 2^32 + 1 and would be 1 in 32 bits, so both readers must convert integers alike. The attributes
// b, a and b again must come out as the library's tree holds them: one member per key, in key
// order.
std::string const usual =
    R"({"id":"d-1","language":"xx","sentences":[[1,0,20,[[2,0,20,"Sentence",{"z":["1"]}],)"
    R"([3,0,3,"The",["b","a","a","_x",""],[["the","Det","p","_q","",5,null,{"o":1}],["th\u00e9","Det"]]],)"
    R"([2,4,9,"City",{"k":["v","w"],"_h":["x"],"inherit_a":["y"],"n":null,"s":"one"}],)"
    R"([3,4,9,"ci\"ty",[],[["city","Nn",[["c","Nn-c",[["d","Nn-d","e"]]]],"after"]]],)"
    R"([2,4,9,"Sentence",{"b":["2"],"a":["1"],"b":["3","4"]}],[5,1,2,"ignored",[[{}]]],)"
    R"([3,10,20,"\/\b\f\n\r\t\\\u0000\ud83d\ude00 wörd",[],[]]],{"s":["x"],"_t":[]},{"extra":[1,[2]]}],)"
    R"([true,-1,4294967297,[[true,0,1,"x"],[false,0,1],[2,0,1,"Later",{},"more"]]]],)"
    R"("unknown":{"a":[true,false,null,-0,"\u00e9",{"b":{}},[]]}})";

// A token whose reading has a chain of `depth` component readings.
std::string deep_components(int depth)
{
    // Wraps from the inside out, two arrays per level: depth 1 gives ["s","P",[["s","P"]]]. The 70
    // used below makes 71 nested readings.
    std::string reading = R"(["s","P"])";
    for (int level = 0; level < depth; ++level) {
        reading = R"(["s","P",[)" + reading + "]]";
    }
    return R"({"sentences":[[1,0,1,[[3,0,1,"a",[],[)" + reading + "]]]]]}";
}

TEST(ResultJsonPullReader, ReadsAsTheTreeReaderDoes)
{
    // pulled is the answer expected of the pull parser itself. False does not mean that the read
    // fails: floats, for instance, are read by the tree.
    struct Case {
        char const* name;
        std::string text;
        bool pulled;
    };
    // When a document object follows the sentences, the pull parser has already passed [1,0,1,[]]
    // before it learns that [1,2,3,[]] counts instead. The short token and the late member error
    // come after good members, so they check that declining a text also undoes what was read.
    Case const cases[] = {
        {"usual shape", usual, true},
        {"white space everywhere",
         " \t\r\n{ \"language\" : \"xx\" , \"sentences\" : [ [ 1 , 0 , 3 , [ [ 3 , 0 , 3 , "
         "\"abc\" , [ \"p\" ] , [ [ \"s\" , \"P\" , [ ] ] ] ] ] , { } ] ] } \n",
         true},
        {"no sentences", R"({"language":"xx","sentences":[]})", true},
        {"document wins, after sentences", R"({"sentences":[[1,0,1,[]]],"document":{"x":1,"sentences":[[1,2,3,[]]]}})",
         true},
        {"document wins, before sentences", R"({"document":{"sentences":[[1,2,3,[]]]},"sentences":[[1,0,1,[]]]})",
         true},
        {"document without sentences", R"({"language":"xx","document":{"other":[]}})", true},
        {"empty document", R"({"document":{}})", true},
        {"concept after a token still first", R"({"sentences":[[1,0,3,[[3,0,3,"a",[],[]],[2,0,3,"Sentence"]]]]})",
         true},
        {"escaped key names", R"({"langu\u0061ge":"xx","sent\u0065nces":[[1,0,1,[]]]})", true},
        {"UTF-8 texts",
         "{\"sentences\":[[1,0,9,[[3,0,9,\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF\",[],[]]]]]}", true},
        // Left to the tree reader, with the same outcome.
        {"byte-order mark", "\xEF\xBB\xBF{\"sentences\":[]}", false},
        {"floating numbers", R"({"sentences":[[1.5,0,3.9,[[3,0.2,3.9,"abc",[],[]]]]]})", false},
        {"floating number skipped", R"({"sentences":[],"x":1.5})", false},
        {"number overflow", R"({"sentences":[],"x":1e999})", false},
        {"long integer", R"({"sentences":[[1,0,12345678901234567890,[]]]})", false},
        {"sentence list as an object", R"({"sentences":{"b":[1,4,5,[]],"a":[1,0,3,[]]}})", false},
        {"members as an object", R"({"sentences":[[1,0,3,{"b":[3,0,1,"b",[],[]],"a":[3,0,1,"a",[],[]]}]]})", false},
        {"single sentence value", R"({"sentences":[1,0,3,[]]})", false},
        {"null sentence list", R"({"sentences":null})", false},
        {"document not an object", R"({"document":5,"sentences":[[1,0,1,[]]]})", false},
        {"repeated language", R"({"language":"a","language":"b","sentences":[]})", false},
        {"repeated sentences", R"({"sentences":[[1,0,1,[]]],"sentences":[]})", false},
        {"language not a text", R"({"language":5,"sentences":[]})", false},
        {"top-level array", "[]", false},
        {"empty object", "{}", false},
        {"neither list", R"({"language":"xx"})", false},
        {"short sentence", R"({"sentences":[[1,0,1,[]],[1,0,3]]})", false},
        {"short token", R"({"sentences":[[1,0,1,[]],[1,0,3,[[3,0,3,"abc",[]]]]]})", false},
        {"short reading", R"({"sentences":[[1,0,3,[[3,0,3,"abc",[],[["s"]]]]]]})", false},
        {"number as literal", R"({"sentences":[[1,0,1,[]],[1,0,3,[[3,0,3,7,[],[]]]]]})", false},
        {"text as offset", R"({"sentences":[[1,"0",3,[]]]})", false},
        {"attribute value object", R"({"sentences":[[1,0,3,[[2,0,3,"C",{"a":["1"],"k":{"a":"b"}}]]]]})", false},
        {"attribute value number", R"({"sentences":[[1,0,3,[[2,0,3,"C",{"k":[1]}]]]]})", false},
        {"attributes as an array", R"({"sentences":[[1,0,3,[[2,0,3,"C",["a"]]]]]})", false},
        {"late member error", R"({"sentences":[[1,0,3,[[3,0,1,"a",[],[]],[2,0,3,"C",{}],[3,1,2,"b",[],[[1]]]]]]})",
         false},
        {"deep components", deep_components(70), false},
        // Syntax errors: the JSON library's texts.
        {"unterminated object", "{", false},
        {"trailing comma", R"({"sentences":[],})", false},
        {"trailing text", R"({"sentences":[]} x)", false},
        {"leading zero", R"({"sentences":[[1,01,3,[]]]})", false},
        {"lone minus", R"({"sentences":[[1,-,3,[]]]})", false},
        {"bad literal", R"({"sentences":[[tru,0,3,[]]]})", false},
        {"unknown escape", R"({"sentences":[],"x":"\x"})", false},
        {"short \\u escape", R"({"sentences":[],"x":"\u12"})", false},
        {"lone high surrogate", R"({"sentences":[],"x":"\ud800"})", false},
        {"high surrogate, no low", R"({"sentences":[],"x":"\ud800\u0041"})", false},
        {"lone low surrogate", R"({"sentences":[],"x":"\udc00"})", false},
        {"control byte in a text", "{\"sentences\":[],\"x\":\"a\tb\"}", false},
        {"overlong UTF-8", "{\"sentences\":[],\"x\":\"\xC0\x80\"}", false},
        {"UTF-8 surrogate", "{\"sentences\":[],\"x\":\"\xED\xA0\x80\"}", false},
        {"beyond U+10FFFF", "{\"sentences\":[],\"x\":\"\xF4\x90\x80\x80\"}", false},
        {"cut UTF-8 sequence", "{\"sentences\":[],\"x\":\"\xE2\x82\"}", false},
        {"stray continuation byte", "{\"sentences\":[],\"x\":\"\x80\"}", false},
        {"unterminated text", R"({"sentences":[],"x":"abc)", false},
        {"empty text", "", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed beside the comparison below: if the pull parser declined everything, the fallback
        // would still make both outcomes equal.
        EXPECT_EQ(pulled(c.text), c.pulled);
        EXPECT_EQ(read_by_entry(c.text), read_by_tree(c.text));
    }
}

// Damaged copies of the usual text: cut short, a byte replaced, a byte
// dropped or doubled. Whatever the damage, the entry reads what the tree
// reader reads, or fails with its error.
TEST(ResultJsonPullReader, DamagedTextsReadAsTheTreeReaderDoes)
{
    // JSON punctuation, digits, letters of literals and escapes, and bytes that start or continue
    // UTF-8 sequences, so that a replacement often hits a rule of the grammar.
    std::string const alphabet = "{}[],:\"\\0123456789-.eE tfnrux\x80\xC3\xA9\xED\xF0";
    // With a fixed seed and plain % the texts are the same on each platform: the standard fixes
    // the numbers of mt19937, but not how its distributions use them.
    std::mt19937 random(20261213);
    int pulled_count = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = usual;
        // Below text.size(), so each edit hits an existing byte. A cut at 0 leaves an empty text,
        // and an edit within the two bytes of ö breaks the UTF-8.
        std::size_t const at = random() % text.size();
        switch (random() % 4) {
        case 0:
            text.resize(at);
            break;
        case 1:
            text[at] = alphabet[random() % alphabet.size()];
            break;
        case 2:
            text.erase(at, 1);
            break;
        default:
            text.insert(at, 1, text[at]);
            break;
        }
        SCOPED_TRACE(text);
        pulled_count += pulled(text) ? 1 : 0;
        // Stops at the first differing text, which the trace shows, instead of reporting up to
        // 3000 failures.
        ASSERT_EQ(read_by_entry(text), read_by_tree(text));
    }
    // Some damage (a changed digit or letter) leaves a text of the usual shape.
    EXPECT_GT(pulled_count, 0);
}

} // namespace
