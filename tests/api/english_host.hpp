// What the English end-to-end programs share: the data folders, an engine
// with an English analyzer and an analysed document through the exported C
// API, and the checks on a result's sentences and tokens. Included by
// programs that link only libvelmor.so.
#pragma once

#include "nox_api.h"
#include "support/set_up_data.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace english_host {

namespace fs = std::filesystem;
using nlohmann::json;

inline fs::path const data_folder = VELMOR_ENGLISH_DATA_DIR;
inline fs::path const bench_data_folder = VELMOR_BENCH_DATA_DIR;

inline nox_exception no_error()
{
    nox_exception error;
    std::memset(&error, 0, sizeof error);
    return error;
}

inline std::string message_of(nox_exception const& error)
{
    return std::string(error.message, strnlen(error.message, sizeof error.message));
}

inline bool have_data()
{
    return fs::exists(data_folder / "english.language");
}

#define REQUIRE_ENGLISH()                                                                                              \
    VELMOR_REQUIRE_SET_UP(have_data(), "no English data in " << data_folder << " (scripts/make-english.sh makes it)")

// An engine and an English analyzer; every handle is released on the way
// out and must reach 0 there.
struct English {
    nox_object* engine = nullptr;
    nox_object* analyzer = nullptr;

    English()
    {
        json const options{{"root_path", data_folder.string()}, {"zorvik", data_folder.string()}};
        std::string const text = options.dump();
        nox_exception error = no_error();
        engine = nox_api_get_engine(text.c_str(), text.size(), &error);
        EXPECT_NE(engine, nullptr) << message_of(error);
        if (engine == nullptr) {
            return;
        }
        std::string const analyzer_options = R"({"language": "english"})";
        analyzer = nox_api_get_analyzer(engine, analyzer_options.c_str(), analyzer_options.size(), &error);
        EXPECT_NE(analyzer, nullptr) << message_of(error);
    }
    English(English const&) = delete;
    English& operator=(English const&) = delete;
    ~English()
    {
        nox_exception error = no_error();
        if (analyzer != nullptr) {
            EXPECT_EQ(nox_api_dec_ref(analyzer, &error), 0);
        }
        if (engine != nullptr) {
            EXPECT_EQ(nox_api_dec_ref(engine, &error), 0);
        }
        EXPECT_EQ(error.code, 0) << message_of(error);
    }
};

// One analysed document: its result handle (released at the end, its count
// must reach 0) and its result JSON.
struct Analysed {
    nox_object* result = nullptr;
    json tree;
    std::string written;

    Analysed(English const& english, std::string const& text, std::string const& options = "")
    {
        nox_exception error = no_error();
        result = nox_api_analyze_document(english.analyzer, text.data(), text.size(), options.c_str(), options.size(),
                                          &error);
        EXPECT_NE(result, nullptr) << message_of(error);
        if (result == nullptr) {
            return;
        }
        std::size_t length = 0;
        char const* buffer = nox_api_get_result_json_buffer(result, &length, &error);
        EXPECT_NE(buffer, nullptr) << message_of(error);
        if (buffer != nullptr) {
            written.assign(buffer, length);
            tree = json::parse(written); // throws (fails the test) on bad JSON
        }
    }
    Analysed(Analysed const&) = delete;
    Analysed& operator=(Analysed const&) = delete;
    ~Analysed()
    {
        if (result != nullptr) {
            nox_exception error = no_error();
            EXPECT_EQ(nox_api_dec_ref(result, &error), 0);
        }
    }
};

inline constexpr int token_type = 3;

struct TokenView {
    std::size_t begin;
    std::size_t end;
    std::string literal;
    json properties;
    json readings;
};

inline std::vector<std::vector<TokenView>> tokens_of(json const& tree)
{
    std::vector<std::vector<TokenView>> sentences;
    for (json const& sentence : tree.at("sentences")) {
        auto& tokens = sentences.emplace_back();
        for (json const& annotation : sentence.at(3)) {
            if (annotation.at(0).get<int>() == token_type) {
                tokens.push_back({annotation.at(1).get<std::size_t>(), annotation.at(2).get<std::size_t>(),
                                  annotation.at(3).get<std::string>(), annotation.at(4), annotation.at(5)});
            }
        }
    }
    return sentences;
}

inline bool is_space(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
}

// A token's literal is its text with the curly single quotes written as "'"
// and the en dash as "-".
inline std::string as_literal(std::string text)
{
    static std::pair<std::string, std::string> const replaced[] = {{"\u2018", "'"}, {"\u2019", "'"}, {"\u2013", "-"}};
    for (auto const& [from, to] : replaced) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// Sentences in order without overlap inside the text, tokens in order inside
// their sentence, each token's offsets slicing the text to its literal, and
// every byte that is not white space inside some token.
inline void expect_covers(std::string const& text, json const& tree)
{
    std::vector<bool> covered(text.size(), false);
    std::size_t sentence_end = 0;
    for (json const& sentence : tree.at("sentences")) {
        auto const begin = sentence.at(1).get<std::size_t>();
        auto const end = sentence.at(2).get<std::size_t>();
        ASSERT_LE(sentence_end, begin) << sentence.dump();
        ASSERT_LE(begin, end);
        ASSERT_LE(end, text.size());
        sentence_end = end;
        std::size_t token_end = begin;
        for (json const& annotation : sentence.at(3)) {
            if (annotation.at(0).get<int>() != token_type) {
                continue;
            }
            auto const token_begin = annotation.at(1).get<std::size_t>();
            auto const token_end_now = annotation.at(2).get<std::size_t>();
            ASSERT_LE(token_end, token_begin) << annotation.dump();
            ASSERT_LT(token_begin, token_end_now) << annotation.dump();
            ASSERT_LE(token_end_now, end) << annotation.dump();
            EXPECT_EQ(as_literal(text.substr(token_begin, token_end_now - token_begin)),
                      annotation.at(3).get<std::string>());
            std::fill(covered.begin() + static_cast<std::ptrdiff_t>(token_begin),
                      covered.begin() + static_cast<std::ptrdiff_t>(token_end_now), true);
            token_end = token_end_now;
        }
    }
    std::size_t uncovered = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!covered[i] && !is_space(text[i])) {
            if (++uncovered <= 5) {
                ADD_FAILURE() << "byte " << i << " is in no token: '" << text.substr(i > 20 ? i - 20 : 0, 40) << "'";
            }
        }
    }
    EXPECT_EQ(uncovered, 0U);
}

// Rule sources of a folder: (file name, text).
using SourceFiles = std::vector<std::pair<std::string, std::string>>;

// A folder of its own holding one rule source, "domain.qel", or the sources
// given; removed with everything the compilation wrote into it.
struct SourceFolder {
    explicit SourceFolder(std::string const& source) : SourceFolder(SourceFiles{{"domain.qel", source}}) {}
    explicit SourceFolder(SourceFiles const& files)
    {
        std::random_device random;
        path = fs::temp_directory_path() / ("velmor-domain-" + std::to_string(random()));
        fs::create_directories(path);
        for (auto const& [name, text] : files) {
            std::ofstream(path / name) << text;
        }
    }
    ~SourceFolder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
    SourceFolder(SourceFolder const&) = delete;
    SourceFolder& operator=(SourceFolder const&) = delete;

    fs::path path;
};

inline std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Documents of whole lines cut at empty lines (so mostly whole chapters),
// each at least `document_size` bytes but the last.
inline std::vector<std::string> documents_of(std::string const& text, std::size_t document_size)
{
    std::vector<std::string> documents;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t const empty_line = text.find("\n\n", std::min(text.size(), begin + document_size));
        std::size_t const end = empty_line == std::string::npos ? text.size() : empty_line + 1;
        documents.push_back(text.substr(begin, end - begin));
        begin = end;
    }
    return documents;
}

} // namespace english_host
