// libFuzzer target of compiled domain files: one input is the bytes of a
// ".dom" (an SQLite database), written to a file of this process, loaded
// through the C interface as a domain of the English engine (not kept by the
// engine: every input is loaded afresh) and applied to a fixed analysed
// sentence; the result JSON and the domain information must parse. A
// damaged file must be refused with an error record, a loaded one must
// process the sentence or report why; any crash, sanitizer report, leak,
// hang, exception crossing the C boundary, failure reported as success or
// reference count that does not end at 0 is a finding.
//
// Seeds: the rule sources in fuzz/seeds/domain-sources/ are compiled once,
// at start, into the build tree's seeds-domain/ folder (scripts/fuzz.sh
// domain_fuzz hands that folder to the fuzzer), so the corpus starts from
// domains the compiler of this build writes; their rules match the sentence.
// The language folder: see c_api_checks.hpp.
//
// The input file is this process's own, written whole before each load and
// by nobody else: the engine is told so, and a cut database (whose header
// promises more pages than it holds, as mutations often make) is refused at
// once as damaged instead of waiting for a copy in progress to end. Hosts
// cannot say so; their loads wait as ever.

#include "api/handles.hpp"
#include "engine/engine.hpp"
#include "fuzz/c_api_checks.hpp"
#include "nox_api.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using velmor_fuzz::checked;
using velmor_fuzz::cleared;
using velmor_fuzz::finding;
using velmor_fuzz::parses;
using velmor_fuzz::release;

// Every kind of token the seed rules name: their words, a lexicon stem, a
// city of one and of two words.
constexpr char sentence[] = "mr smith said a walk in paris and new york, then c and g, was b.";
constexpr char domain_options[] = R"({"cache": "false", "annotation_filter": ".*"})";

// The file every input is written to, removed when the fuzzer exits (not
// after a crash, when it holds the input).
struct InputFile {
    fs::path path = fs::temp_directory_path() / ("velmor-domain-fuzz-" + std::to_string(::getpid()) + ".dom");
    ~InputFile()
    {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

fs::path const& domain_file()
{
    static InputFile const file;
    return file.path;
}

void compile_seed()
{
    fs::path const seeds(VELMOR_FUZZ_DOMAIN_SEEDS);
    fs::path const seed = seeds / "seed.dom";
    if (fs::exists(seed)) {
        return;
    }
    fs::create_directories(seeds);
    nlohmann::json const request{
        {"domains", VELMOR_FUZZ_DOMAIN_SOURCES}, {"output_file", seed.string()}, {"force", "true"}};
    std::string const options = request.dump();
    nox_exception error = cleared();
    char const* const answer = nox_api_compile_domain(options.c_str(), options.size(), &error);
    nlohmann::json const parsed = nlohmann::json::parse(answer != nullptr ? answer : "", nullptr, false);
    if (parsed.is_discarded() || parsed.value("return", false) != true) {
        std::fprintf(stderr, "domain_fuzz: the seed domain did not compile: %s %.*s\n", answer != nullptr ? answer : "",
                     static_cast<int>(sizeof error.message), error.message);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    get_engine(velmor_fuzz::english().engine)->set_domain_file_writers(nox::DomainFileWriters::none);
    compile_seed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    velmor_fuzz::EnglishEngine& english = velmor_fuzz::english();
    fs::path const& file = domain_file();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    nox_exception error = cleared();
    nox_object* const domain =
        checked(nox_api_load_domain(english.engine, file.c_str(), domain_options, sizeof domain_options - 1, &error),
                error, "domain load");
    if (domain == nullptr) {
        return 0; // a damaged domain, refused
    }
    error = cleared();
    // A failure (information the JSON writer refuses, as text that is no
    // UTF-8) answers "" with its error record.
    char const* const info = nox_api_domain_info(domain, &error);
    if (info == nullptr || (error.code == 0 ? !parses(info, std::strlen(info)) : *info != '\0')) {
        finding("domain information", error);
    }
    // The domain changes the document in place: a fresh one per input.
    error = cleared();
    nox_object* const result =
        checked(nox_api_analyze_document(english.analyzer, sentence, sizeof sentence - 1, "", 0, &error), error,
                "analysis of the fixed sentence");
    if (result == nullptr) {
        finding("the fixed sentence was not analysed", error);
    }
    error = cleared();
    nox_object* const processed = checked(nox_api_domain_process(domain, result, &error), error, "domain process");
    if (processed != nullptr && processed != result) {
        finding("domain process returned another handle", error);
    }
    if (processed != nullptr) {
        std::size_t length = 0;
        error = cleared();
        char const* const json =
            checked(nox_api_get_result_json_buffer(result, &length, &error), error, "result JSON after the domain");
        if (!parses(json, length)) {
            finding("result JSON after the domain does not parse", error);
        }
    }
    release(result, "release of the result");
    release(domain, "release of the domain");
    return 0;
}
