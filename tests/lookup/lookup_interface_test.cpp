/*
 * Checks how an entry of the language configuration is turned into a lookup kind and a word
 * converter, and what a lookup prints by default. The kind is read in two steps, first its name
 * from the JSON entry and then the number for that name. Unknown kind names fall back to 0, while
 * an unknown transform or a value that is not text raises an exception.
 */
#include "lookup/lookup_interface.hpp"

#include "foundation/exception.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

TEST(LookupKinds, NamesMapToNumbers)
{
    struct Case {
        char const* name;
        int kind;
    };
    // Names are matched exactly: the capital in "Plain", the empty name and the blank after "icu"
    // each lead to 0. That is also the number of "not_set", so 0 alone does not tell a wrong name
    // from a missing one.
    for (Case const& c : std::vector<Case>{{"not_set", 0},
                                           {"plain", 1},
                                           {"compound", 2},
                                           {"compound_v2", 3},
                                           {"compound_v3", 4},
                                           {"compound_numbers", 5},
                                           {"cleaner", 6},
                                           {"guesser", 7},
                                           {"endings", 8},
                                           {"tag", 9},
                                           {"icu", 10},
                                           {"Plain", 0},
                                           {"", 0},
                                           {"icu ", 0}}) {
        EXPECT_EQ(nox::core::get_lookup_type(c.name), c.kind) << c.name;
    }
    // Numbers 0 to 10 make eleven kinds; a new kind has to be added to the table above as well.
    EXPECT_EQ(nox::core::lookup_kinds().size(), 11u);
}

TEST(LookupKinds, KindNameOfAnEntry)
{
    EXPECT_EQ(nox::core::get_lookup_type_name(json{{"file", "en.fst"}}), "not_set");
    // Entries that are not objects have no "lookup" key to read and count as not set, even an
    // array containing that very word.
    EXPECT_EQ(nox::core::get_lookup_type_name(json("plain")), "not_set");
    EXPECT_EQ(nox::core::get_lookup_type_name(json::array({"lookup"})), "not_set");
    EXPECT_EQ(nox::core::get_lookup_type_name(json{{"lookup", "compound_v3"}}), "compound_v3");
    EXPECT_EQ(nox::core::get_lookup_type(nox::core::get_lookup_type_name(json{{"lookup", "bogus"}})), 0);
}

TEST(LookupKinds, NonTextKindNameIsATypeError)
{
    struct Case {
        json value;
        char const* type_name;
    };
    // A null is refused like the other types: a key that is present but null is not treated as
    // absent.
    for (Case const& c : std::vector<Case>{{json(3), "number"},
                                           {json(nullptr), "null"},
                                           {json::object(), "object"},
                                           {json::array(), "array"},
                                           {json(true), "boolean"}}) {
        try {
            nox::core::get_lookup_type_name(json{{"lookup", c.value}});
            ADD_FAILURE() << c.type_name;
        } catch (json::type_error const& e) {
            EXPECT_EQ(e.id, 302);
            EXPECT_NE(std::string(e.what()).find(std::string("type must be string, but is ") + c.type_name),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(LookupConverters, TransformNames)
{
    // A null converter means that the word is left as it is, so callers have to test for it before
    // converting.
    EXPECT_EQ(nox::core::get_convert(json{{"file", "x"}}), nullptr);
    EXPECT_EQ(nox::core::get_convert(json{{"transform", "none"}}), nullptr);
    EXPECT_EQ(nox::core::get_convert(json("tolower")), nullptr);

    auto const lower = nox::core::get_convert(json{{"transform", "tolower"}});
    ASSERT_NE(lower, nullptr);
    // Lowering works on whole characters beyond ASCII, and "ß", already lower case, stays.
    EXPECT_EQ((*lower)("ÉCOLE Straße ÀÖ"), "école straße àö");

    try {
        nox::core::get_convert(json{{"transform", "upper"}});
        ADD_FAILURE();
    } catch (nox::Exception const& e) {
        EXPECT_STREQ(
            e.what(),
            "invalid config file format, unknown transformer type. supported types are [tolower] and not:upper");
    }
    // A value that is not text fails in the JSON library, so it arrives as another exception type
    // than the unknown name above.
    EXPECT_THROW(nox::core::get_convert(json{{"transform", 1}}), json::type_error);
}

// A lookup that only provides `up`, to reach the default print form.
class TwoAnalyses : public nox::afst::LookupInterface {
public:
    int type() const override { return 1; }
    std::vector<std::string> up(std::string const& word) override { return {word + "+Nn", word + "+V"}; }
};

TEST(LookupInterface, DefaultPrintForm)
{
    TwoAnalyses lookup;
    testing::internal::CaptureStdout();
    // Printing goes through the overridden `up` and returns the number of analyses, here 2.
    auto const count = lookup.print_results("run");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "up [run]\n  -- run+Nn\n  -- run+V\n");
    EXPECT_EQ(count, 2);
}

} // namespace
