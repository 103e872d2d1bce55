// libFuzzer target of the domain loader: one input is the bytes of a
// compiled domain file (".dom", an SQLite database), written to a file of
// this process and loaded into a fresh facade as the engine loads a domain.
// A damaged file must end in the loader's nox::Exception naming the file;
// any crash, sanitizer report, leak, hang or other exception is a finding.
//
// Seeds: the rule sources in fuzz/seeds/domain-sources/ are compiled once,
// at start, into the build tree's seeds-domain/ folder (scripts/fuzz.sh
// domain_fuzz hands that folder to the fuzzer), so the corpus starts from
// domains the compiler of this build writes.

#include "compiler/driver/compile_driver.hpp"
#include "foundation/exception.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/domain_loader.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path const& domain_file()
{
    static fs::path const file =
        fs::temp_directory_path() / ("velmor-domain-fuzz-" + std::to_string(::getpid()) + ".dom");
    return file;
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
    auto const answer = nlohmann::json::parse(nox::compiler::build_domain(request.dump()));
    if (answer.value("return", false) != true) {
        std::fprintf(stderr, "domain_fuzz: the seed domain did not compile: %s\n", answer.dump().c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    compile_seed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fs::path const& file = domain_file();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    nox::DomainFacade facade(file.string());
    try {
        nox::load_domain(facade, {}, file.string());
    } catch (nox::Exception const&) {
        // A damaged domain, refused naming the file.
    }
    return 0;
}
