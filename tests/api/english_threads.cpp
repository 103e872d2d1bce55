// Eight host threads sharing one engine analyse the King James Bible, cut
// into documents of about 32 KB (12 KB under the sanitizers), and every
// document's result JSON is byte for byte the one a single thread wrote.
// Half the threads share one analyzer (an analyzer serves any number of
// documents at once), the other half have one each. Through the exported C
// API only.

#include "english_host.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace english_host;

// Under the sanitizers the first books only, in smaller documents, so the
// run stays short there.
#ifdef VELMOR_SANITIZED
constexpr std::size_t text_limit = 300000;
constexpr std::size_t document_size = 12 * 1024;
#else
constexpr std::size_t text_limit = std::string::npos;
constexpr std::size_t document_size = 32 * 1024;
#endif
constexpr unsigned thread_count = 8;

std::string result_json(nox_object* analyzer, std::string const& text, std::string& failure)
{
    nox_exception error = no_error();
    nox_object* result = nox_api_analyze_document(analyzer, text.data(), text.size(), nullptr, 0, &error);
    if (result == nullptr) {
        failure = message_of(error);
        return {};
    }
    std::size_t length = 0;
    char const* written = nox_api_get_result_json_buffer(result, &length, &error);
    std::string json = written != nullptr ? std::string(written, length) : std::string();
    if (written == nullptr) {
        failure = message_of(error);
    }
    if (nox_api_dec_ref(result, &error) != 0) {
        failure = "the result's count did not reach 0";
    }
    return json;
}

// Where two texts first differ, with some context.
std::string first_difference(std::string const& a, std::string const& b)
{
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        ++at;
    }
    std::size_t const from = at > 40 ? at - 40 : 0;
    return "at byte " + std::to_string(at) + ": '" + a.substr(from, 80) + "' vs '" + b.substr(from, 80) + "'";
}

TEST(EnglishThreads, EightThreadsWriteWhatOneThreadWrites)
{
    REQUIRE_ENGLISH();
    fs::path const kjv = bench_data_folder / "kjv.txt";
    VELMOR_REQUIRE_SET_UP_FILE(kjv, "scripts/make-bench-data.sh");
    std::string text = read_file(kjv);
    if (text_limit < text.size()) {
        text.resize(std::min(text.size(), text.find("\n\n", text_limit)));
    }
    std::vector<std::string> const documents = documents_of(text, document_size);
    ASSERT_GE(documents.size(), 2 * thread_count);

    English english;
    ASSERT_NE(english.analyzer, nullptr);
    std::vector<std::string> expected(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        std::string failure;
        expected[i] = result_json(english.analyzer, documents[i], failure);
        ASSERT_TRUE(failure.empty()) << "document " << i << ": " << failure;
        ASSERT_FALSE(expected[i].empty());
    }

    std::vector<nox_object*> own_analyzers(thread_count / 2, nullptr);
    for (nox_object*& analyzer : own_analyzers) {
        std::string const options = R"({"language": "english"})";
        nox_exception error = no_error();
        analyzer = nox_api_get_analyzer(english.engine, options.c_str(), options.size(), &error);
        ASSERT_NE(analyzer, nullptr) << message_of(error);
    }
    std::vector<std::string> written(documents.size());
    std::vector<std::string> failures(documents.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < thread_count; ++t) {
        nox_object* const analyzer = t % 2 == 0 ? english.analyzer : own_analyzers[t / 2];
        threads.emplace_back([&, analyzer] {
            for (std::size_t i = next++; i < documents.size(); i = next++) {
                written[i] = result_json(analyzer, documents[i], failures[i]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (nox_object* analyzer : own_analyzers) {
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_dec_ref(analyzer, &error), 0);
    }

    std::size_t differing = 0;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        EXPECT_TRUE(failures[i].empty()) << "document " << i << ": " << failures[i];
        if (written[i] != expected[i] && ++differing <= 3) {
            ADD_FAILURE() << "document " << i << " differs " << first_difference(expected[i], written[i]);
        }
    }
    EXPECT_EQ(differing, 0U) << "of " << documents.size() << " documents";
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
