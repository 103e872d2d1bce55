// The class wrapper over English: a domain named by a folder of rule sources
// is compiled when loaded and applied to an analysed King James verse.

#include "english_host.hpp"
#include "velmor_analyzer.hpp"
#include "velmor_domain.hpp"

#include <unistd.h>

namespace {

using english_host::data_folder;
using english_host::have_data;

TEST(EnglishWrapper, ADomainFromSourcesFindsItsPhrase)
{
    REQUIRE_ENGLISH();
    // The process id keeps the folder of this run apart from that of another run going on at the
    // same time.
    english_host::fs::path const folder =
        english_host::fs::temp_directory_path() / ("velmor-english-wrapper-" + std::to_string(::getpid()));
    // An earlier process may have had the same id, so leftovers go first; a stray rule source
    // could otherwise end up in this domain.
    english_host::fs::remove_all(folder);
    english_host::fs::create_directories(folder);
    // The stream is a temporary destroyed at the end of this statement, which flushes and closes
    // the file before the domain reads the folder.
    std::ofstream(folder / "creation.qel") << "rule:{ <'create'> <\"the\"> <\"heaven\"> } = Creation;\n";

    velmor::engine::Engine const engine({{"root_path", data_folder.string()}, {"zorvik", data_folder.string()}});
    velmor::analyzer::Analyzer const analyzer(engine, {{"language", "english"}});
    velmor::domain::Domain const domain(engine, folder.string(), {});
    std::string const verse = "In the beginning God created the heaven and the earth.";
    velmor::analyzer::Results const results = domain(analyzer(verse));
    auto const sentences = results.parse_results(true);
    std::vector<std::string> found;
    for (velmor::common::Annotation const& sentence : *sentences) {
        for (velmor::common::Annotation const& member :
             static_cast<velmor::common::Sentence const&>(sentence).annotations) {
            if (member.type == velmor::common::annotation_concept) {
                auto const& concept_ = static_cast<velmor::common::Concept const&>(member);
                found.push_back(concept_.uri + " " + std::to_string(concept_.begin) + "-" +
                                std::to_string(concept_.end));
            }
        }
    }
    english_host::fs::remove_all(folder);
    // "created" begins at offset 21 and "heaven" stops before offset 39, so the span covers all
    // three matched words with an exclusive end. Searching the list, not comparing it whole,
    // leaves room for other concepts.
    EXPECT_NE(std::find(found.begin(), found.end(), "Creation 21-39"), found.end()) << ::testing::PrintToString(found);
}

} // namespace
