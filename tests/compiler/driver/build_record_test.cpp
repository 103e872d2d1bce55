#include "compiler/driver/build_record.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

// The options two builds record make the same domain when only the data
// folder differs and no language is named.
TEST(BuildRecordOptions, TheDataFolderCountsOnlyWithALanguage)
{
    struct Case {
        char const* installed;
        char const* own;
        bool same;
    };
    for (Case const& c : std::vector<Case>{
             {R"({"zorvik":"/a"})", R"({"zorvik":"/b"})", true},
             {R"({})", R"({"zorvik":"/b"})", true},
             {R"({"strict":"true","zorvik":"/a"})", R"({"zorvik":"/a"})", false},
             {R"({"language":"english","zorvik":"/a"})", R"({"language":"english","zorvik":"/a"})", true},
             {R"({"language":"english","zorvik":"/a"})", R"({"language":"english","zorvik":"/b"})", false},
             {R"({"language":"english"})", R"({"language":"english","zorvik":"/b"})", false},
             {"no record", R"({})", false},
         }) {
        SCOPED_TRACE(std::string(c.installed) + " / " + c.own);
        EXPECT_EQ(nox::compiler::same_result_options(c.installed, c.own), c.same);
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
