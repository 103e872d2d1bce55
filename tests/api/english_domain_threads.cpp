// Eight host threads sharing one engine and one rule domain analyse the
// first books of the King James Bible and apply the domain; every document's
// result JSON is byte for byte the one a single thread wrote. Through the
// exported C API only.

#include "english_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace english_host;

// The sanitizer build reads less text in smaller documents: still two
// documents per thread at least.
#ifdef VELMOR_SANITIZED
constexpr std::size_t text_limit = 200000;
constexpr std::size_t document_size = 8 * 1024;
#else
constexpr std::size_t text_limit = 800000;
constexpr std::size_t document_size = 16 * 1024;
#endif
constexpr unsigned thread_count = 8;

// Literal rules, a lexicon over stems and one over the text, a capture and a
// chain: every kind of work a domain does on a document.
char const* const domain_source = R"(rule:{ <"the"> <"LORD"> } = Lord;
rule:{ <"And"> <"God"> <"said"> } = GodSaid;
rule:{ <"the"> { <"sons"> <"of"> } = SonsOf } = Lineage;
lexicon:(input="stem"){ beget, create, begin, say } = Act;
lexicon:{ Israel, Egypt, Jerusalem, land of Egypt } = Place;
chain [
rule:{ <"the"> <"land"> } = TheLand;
rule:{ <"land"> } = Land;
]
)";

std::string domain_json(nox_object* analyzer, nox_object* domain, std::string const& text, std::string& failure)
{
    nox_exception error = no_error();
    nox_object* result = nox_api_analyze_document(analyzer, text.data(), text.size(), nullptr, 0, &error);
    if (result == nullptr) {
        failure = message_of(error);
        return {};
    }
    std::string json;
    if (nox_api_domain_process(domain, result, &error) != result) {
        failure = message_of(error);
    } else {
        std::size_t length = 0;
        char const* written = nox_api_get_result_json_buffer(result, &length, &error);
        if (written == nullptr) {
            failure = message_of(error);
        } else {
            json.assign(written, length);
        }
    }
    if (nox_api_dec_ref(result, &error) != 0) {
        failure = "the result's count did not reach 0";
    }
    return json;
}

TEST(EnglishDomainThreads, EightThreadsWriteWhatOneThreadWrites)
{
    REQUIRE_ENGLISH();
    fs::path const kjv = bench_data_folder / "kjv.txt";
    VELMOR_REQUIRE_SET_UP_FILE(kjv, "scripts/make-bench-data.sh");
    std::string text = read_file(kjv);
    text.resize(std::min(text.size(), text.find("\n\n", text_limit)));
    std::vector<std::string> const documents = documents_of(text, document_size);
    ASSERT_GE(documents.size(), 2 * thread_count);

    English english;
    ASSERT_NE(english.analyzer, nullptr);
    SourceFolder const sources(domain_source);
    nox_exception error = no_error();
    nox_object* const domain = nox_api_load_domain(english.engine, sources.path.string().c_str(), nullptr, 0, &error);
    ASSERT_NE(domain, nullptr) << message_of(error);

    std::vector<std::string> expected(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        std::string failure;
        expected[i] = domain_json(english.analyzer, domain, documents[i], failure);
        ASSERT_TRUE(failure.empty()) << "document " << i << ": " << failure;
    }
    for (char const* concept_ : {"\"Lord\"", "\"GodSaid\"", "\"Act\"", "\"Place\"", "\"TheLand\"", "\"Lineage\""}) {
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [&](std::string const& json) { return json.find(concept_) != std::string::npos; }))
            << concept_ << " in no document";
    }

    std::vector<std::string> written(documents.size());
    std::vector<std::string> failures(documents.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < thread_count; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < documents.size(); i = next++) {
                written[i] = domain_json(english.analyzer, domain, documents[i], failures[i]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(nox_api_dec_ref(domain, &error), 0);

    std::size_t differing = 0;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        EXPECT_TRUE(failures[i].empty()) << "document " << i << ": " << failures[i];
        if (written[i] != expected[i] && ++differing <= 3) {
            ADD_FAILURE() << "document " << i << " differs";
        }
    }
    EXPECT_EQ(differing, 0U) << "of " << documents.size() << " documents";
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
