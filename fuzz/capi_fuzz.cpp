// libFuzzer target of the C interface over the English language data: one
// input is a byte of choices followed by up to three parts separated by NUL
// bytes,
//   text                                 a document text, no options
//   document options \0 text
//   analyzer options \0 document options \0 text (the text may hold NULs)
// Analyzer options make a new analyzer of the shared engine; when that fails
// the shared English analyzer takes the document. Its result JSON must
// parse; what else each input runs is chosen by the first byte (Choices), so
// that an input pays for one analysis and a few JSON texts mostly, while the
// corpus as a whole takes every path: every result call (JSON texts, id,
// language, offsets, concepts, part of speech removal), the result analysed
// again, its result JSON analysed once more as JSON input, and an engine of
// the analyzer options' own. Any crash, sanitizer report, leak, hang,
// exception crossing the C boundary, failure reported as success, result
// JSON that does not parse or reference count that does not end at 0 is a
// finding.
//
// The language folder: see c_api_checks.hpp.

#include "fuzz/c_api_checks.hpp"
#include "nox_api.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using velmor_fuzz::checked;
using velmor_fuzz::cleared;
using velmor_fuzz::engine_options;
using velmor_fuzz::finding;
using velmor_fuzz::parses;
using velmor_fuzz::release;

// What an input runs besides its analysis and result JSON, from its first
// byte: each bit one step, none of them needing another.
struct Choices {
    explicit Choices(std::uint8_t bits)
        : result_calls((bits & 1) != 0), analyse_again((bits & 2) != 0), reread((bits & 4) != 0),
          own_engine((bits & 8) != 0)
    {}
    bool result_calls;  // every other result call
    bool analyse_again; // nox_api_analyze_result on the result
    bool reread;        // the result JSON analysed as JSON input
    bool own_engine;    // an engine of the analyzer options (see own_analyzer)
};

// An offset from two bytes of the input, mostly inside the text.
unsigned int offset_from(std::uint8_t const* data, std::size_t size, std::size_t at, std::size_t text_size)
{
    if (size < 2 || at + 1 >= size) {
        return 0;
    }
    unsigned int const raw = static_cast<unsigned int>(data[at]) << 8 | data[at + 1];
    return static_cast<unsigned int>(raw % (text_size + 3));
}

// The other result calls: JSON texts, id, language, offsets, concepts, part
// of speech removal.
void result_calls(nox_object* result, std::string const& text, std::uint8_t const* data, std::size_t size)
{
    std::size_t length = 0;
    nox_exception error = cleared();
    char const* metadata = checked(nox_api_get_result_json_metadata_buffer(result, &length, &error), error, "metadata");
    if (!parses(metadata, length)) {
        finding("metadata JSON does not parse", error);
    }
    error = cleared();
    char const* internal = nox_api_get_internal_result_json_buffer(result, &length, &error);
    if (!parses(internal, length)) {
        finding("internal result JSON does not parse", error);
    }
    error = cleared();
    nox_api_get_profiling_json_buffer(result, &length, &error);
    error = cleared();
    nox_api_get_result_id_buffer(result, &length, &error);
    error = cleared();
    nox_api_get_result_language_buffer(result, &length, &error);
    error = cleared();
    nox_api_get_result_annotations(result, &error);

    unsigned int const begin = offset_from(data, size, 0, text.size());
    unsigned int const end = begin + offset_from(data, size, 2, text.size());
    bool const unicode = size > 4 && (data[4] & 1) != 0;
    error = cleared();
    nox_api_get_byte_offset(result, begin, &error);
    error = cleared();
    nox_api_add_concept(result, begin, end, "fuzz", unicode, &error);
    error = cleared();
    nox_api_get_concept(result, begin, end, "fuzz", unicode, &error);
    error = cleared();
    nox_api_remove_pos(result, begin, end, "Nn-Sg", unicode, &error);
}

// The result JSON and what `choices` asks for on `result`.
void read_back(nox_object* analyzer, nox_object* result, std::string const& text, std::uint8_t const* data,
               std::size_t size, Choices const& choices)
{
    std::size_t length = 0;
    nox_exception error = cleared();
    char const* json = checked(nox_api_get_result_json_buffer(result, &length, &error), error, "result JSON");
    if (!parses(json, length)) {
        finding("result JSON does not parse", error);
    }
    std::string const written = json != nullptr && choices.reread ? std::string(json, length) : std::string();

    if (choices.result_calls) {
        result_calls(result, text, data, size);
    }

    if (choices.analyse_again) {
        error = cleared();
        nox_object* again = nox_api_analyze_result(analyzer, result, &error);
        if (again != nullptr && again != result) {
            finding("analyse_result returned another handle", error);
        }
        if (again != nullptr) {
            error = cleared();
            json = checked(nox_api_get_result_json_buffer(result, &length, &error), error, "result JSON after analyse");
            if (!parses(json, length)) {
                finding("result JSON after analyse does not parse", error);
            }
        }
    }

    // The written result read back as JSON input.
    if (!written.empty() && written.size() < (64u << 10)) {
        char const json_input[] = R"({"input_type": "json"})";
        error = cleared();
        nox_object* reread = nox_api_analyze_document(analyzer, written.data(), written.size(), json_input,
                                                      sizeof json_input - 1, &error);
        if (reread != nullptr) {
            error = cleared();
            json = checked(nox_api_get_result_json_buffer(reread, &length, &error), error, "re-read result JSON");
            if (!parses(json, length)) {
                finding("re-read result JSON does not parse", error);
            }
            release(reread, "release of the re-read result");
        }
    }
}

// An engine of the fuzzed analyzer options (the language folder with the
// fuzzed keys laid over them), which loads nothing and is asked for a
// property and released: loading the English data afresh per input would
// take seconds under the sanitizers.
void make_engine(std::string const& options)
{
    nlohmann::json const parsed = nlohmann::json::parse(options, nullptr, false);
    std::string const made = engine_options(parsed.is_discarded() ? nlohmann::json() : parsed);
    nox_exception error = cleared();
    nox_object* engine = checked(nox_api_get_engine(made.c_str(), made.size(), &error), error, "engine");
    if (engine != nullptr) {
        char property[16];
        error = cleared();
        nox_api_engine_property(engine, "language", 8, property, sizeof property, &error);
        release(engine, "release of the engine");
    }
}

// An analyzer of the shared engine under the fuzzed analyzer options, or
// NULL; when `own_engine`, the options make an engine of their own first.
nox_object* own_analyzer(std::string const& options, nox_object* shared_engine, bool own_engine)
{
    if (own_engine) {
        make_engine(options);
    }
    nox_exception error = cleared();
    return checked(nox_api_get_analyzer(shared_engine, options.c_str(), options.size(), &error), error, "analyzer");
}

} // namespace

// The English data is loaded before the first input, not as part of it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    velmor_fuzz::english();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    velmor_fuzz::EnglishEngine& common = velmor_fuzz::english();
    if (size == 0) {
        return 0;
    }
    Choices const choices(data[0]);
    ++data;
    --size;
    char const* const bytes = reinterpret_cast<char const*>(data);
    char const* const end = bytes + size;
    char const* const first = static_cast<char const*>(std::memchr(bytes, '\0', size));
    char const* const second =
        first != nullptr ? static_cast<char const*>(std::memchr(first + 1, '\0', end - first - 1)) : nullptr;

    std::string analyzer_options;
    std::string document_options;
    std::string text;
    if (second != nullptr) {
        analyzer_options.assign(bytes, first);
        document_options.assign(first + 1, second);
        text.assign(second + 1, end);
    } else if (first != nullptr) {
        document_options.assign(bytes, first);
        text.assign(first + 1, end);
    } else {
        text.assign(bytes, end);
    }

    nox_object* analyzer =
        second != nullptr ? own_analyzer(analyzer_options, common.engine, choices.own_engine) : nullptr;
    nox_object* const used = analyzer != nullptr ? analyzer : common.analyzer;

    nox_exception error = cleared();
    // Option texts are read up to their NUL; the length is not used.
    nox_object* result = checked(nox_api_analyze_document(used, text.data(), text.size(), document_options.c_str(),
                                                          document_options.size(), &error),
                                 error, "analysis");
    if (result != nullptr) {
        read_back(used, result, text, data, size, choices);
        release(result, "release of the result");
    }
    if (analyzer != nullptr) {
        release(analyzer, "release of the analyzer");
    }
    return 0;
}
