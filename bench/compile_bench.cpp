// The domain builder's compile-time work, one core: registering token
// patterns (ids and token encoder paths) and storing the encoder, for 10,000
// distinct patterns; for contrast, the same patterns united with the encoder
// one at a time.
//
// Whole compilations through build_domain of a domain of 50 generated sources
// (the front end's generator) holding a 100,000-entry lexicon: the full build,
// and the incremental build after one rule or one lexicon entry changed, or
// after a small source was added after the others (they keep their indexes)
// or before them (the rule rows of all others are renamed to keep the order
// of the sources).
//
// Long lines, whose cost must grow with the line's length and not its square:
// one rule of n `<"x">` tokens on one line, against the same rule written one
// token per line; n rules on one line, against one rule per line; and a rule
// made of doubling definitions of another source (`define: V1 = ${V0}
// ${V0};` ...), n levels deep: from 22 levels on (past 16 MiB) the
// definition is refused at its line before anything is parsed; below, the
// rule is refused by the network's state budget, after the front end has
// read it. Beside them, a word list defined in one source and used by each
// of hundreds or thousands of rules in another, or by each of the phrases of
// one definition, which must compile.

#include "compiler/builder/result_store.hpp"
#include "compiler/driver/compile_driver.hpp"
#include "compiler/builder/token_encoder.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "core-afst/src/builder.hpp"
#include "foundation/options.hpp"

#include "support/rule_source.hpp"
#include "support/rule_tree.hpp"
#include "support/temp_dir.hpp"
#include "support/word_list_sources.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using velmor_test::tree::token;
namespace node = nox::compiler::ast::node;

char const* const words[] = {"new",  "york",   "city",  "big",   "red",     "car",   "john",  "smith",
                             "bank", "museum", "river", "grand", "station", "north", "hotel", "art"};
constexpr std::uint32_t word_count = sizeof(words) / sizeof(words[0]);

// Distinct patterns of the kinds rules write: literals, stems with a part of
// speech, properties, character patterns with closures, lengths.
std::vector<node::RuleToken> patterns(std::size_t count)
{
    std::vector<node::RuleToken> made;
    made.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto const word = std::string(words[i % word_count]) + std::to_string(i / word_count);
        switch (i % 5) {
        case 0:
            made.push_back(token().literal(word));
            break;
        case 1:
            made.push_back(token().stem(word).pos(i % 2 ? "Nn" : "V"));
            break;
        case 2:
            made.push_back(token().literal(word).property("nf"));
            break;
        case 3:
            made.push_back(token().stem(word + "(s|es)?"));
            break;
        default:
            made.push_back(token().literal(word + "[:digit:]+").length(2, 40));
            break;
        }
    }
    return made;
}

void BM_RegisterAndStoreTokenPatterns(benchmark::State& state)
{
    auto const tokens = patterns(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        velmor_test::TempDir dir;
        nox::compiler::Blackboard blackboard(std::make_shared<nox::Options>());
        blackboard.options->add("update_lexicons", "none");
        nox::compiler::get_ctx().set_blackboard(&blackboard);
        blackboard.database =
            std::make_shared<nox::compiler::DomainDatabase>(blackboard, (dir.path() / "domain.dom").string(), 1, true);
        nox::compiler::ResultStore store(blackboard);
        state.ResumeTiming();

        for (auto const& pattern : tokens) {
            benchmark::DoNotOptimize(store.add_token(pattern));
        }
        store.finalize();

        state.PauseTiming();
        nox::compiler::get_ctx().set_blackboard(nullptr);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegisterAndStoreTokenPatterns)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Each path built and united with the whole encoder as it comes.
void BM_UniteEachPathAtOnce(benchmark::State& state)
{
    auto const tokens = patterns(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        nox::afst::Builder builder;
        std::uint64_t id = 0;
        for (auto const& pattern : tokens) {
            nox::compiler::add_encoder_path(builder, pattern, ++id);
            builder.build(true);
            nox::compiler::unite_encoder_paths(builder, 0);
        }
        builder.build(true);
        benchmark::DoNotOptimize(builder.current);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UniteEachPathAtOnce)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// A domain of 50 generated sources: 40 rules and 2,000 lexicon entries each.
constexpr int domain_sources = 50;
constexpr char const* domain_threads = "4";

std::vector<std::string> const& domain_texts()
{
    static std::vector<std::string> const texts = [] {
        std::vector<std::string> made;
        for (int i = 0; i < domain_sources; ++i) {
            velmor_test::RuleSourceShape shape;
            shape.rules = 40;
            shape.lexicon_entries = 2000;
            shape.seed = static_cast<std::uint64_t>(i + 1);
            auto text = velmor_test::generate_rule_source(shape).text;
            // Each source defines its own variables: a name defined twice
            // ends a compilation.
            std::string const from = "WORD_";
            std::string const to = "W" + std::to_string(i) + "_";
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
            made.push_back(std::move(text));
        }
        return made;
    }();
    return texts;
}

std::string source_name(int i)
{
    return "s" + std::to_string(100 + i) + ".qel";
}

// Writes the sources into `dir`, older than any output built afterwards.
void write_domain(velmor_test::TempDir const& dir)
{
    auto const old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (int i = 0; i < domain_sources; ++i) {
        std::filesystem::last_write_time(dir.write(source_name(i), domain_texts()[static_cast<std::size_t>(i)]), old);
    }
}

void compile_domain(velmor_test::TempDir const& dir)
{
    auto const options = nlohmann::json{{"domains", dir.path().string()}, {"threads", domain_threads}};
    auto const answer = nlohmann::json::parse(nox::compiler::build_domain(options.dump()));
    if (answer["return"] != true) {
        throw std::runtime_error("the benchmark's domain does not compile: " + answer.dump());
    }
}

void BM_DomainFullBuild(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        velmor_test::TempDir dir;
        write_domain(dir);
        state.ResumeTiming();
        compile_domain(dir);
    }
}
BENCHMARK(BM_DomainFullBuild)->Unit(benchmark::kSecond)->Iterations(2);

// After a full build, source 25 changes in one rule (`rule`) or in one
// lexicon entry; each iteration makes another change.
void incremental_after_edit(benchmark::State& state, bool rule)
{
    velmor_test::TempDir dir;
    write_domain(dir);
    compile_domain(dir);
    int edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = domain_texts()[25];
        if (rule) {
            text.replace(text.find("rule:{ "), 7, "rule:{ <\"edit" + std::to_string(edit++) + "\"> ");
        } else {
            auto const entry = text.find("\n  ", text.find("lexicon:")) + 3;
            text.insert(entry, "edit" + std::to_string(edit++));
        }
        dir.write(source_name(25), text);
        state.ResumeTiming();
        compile_domain(dir);
        state.PauseTiming();
        auto const old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
        std::filesystem::last_write_time(dir.path() / source_name(25), old);
        state.ResumeTiming();
    }
}

void BM_DomainIncrementalRuleEdit(benchmark::State& state)
{
    incremental_after_edit(state, true);
}
BENCHMARK(BM_DomainIncrementalRuleEdit)->Unit(benchmark::kSecond)->Iterations(3);

void BM_DomainIncrementalEntryEdit(benchmark::State& state)
{
    incremental_after_edit(state, false);
}
BENCHMARK(BM_DomainIncrementalEntryEdit)->Unit(benchmark::kSecond)->Iterations(2);

// After a full build, a source of one rule added after the others (0) or
// before them (1).
void BM_DomainIncrementalSourceAdded(benchmark::State& state)
{
    char const* const added = state.range(0) == 0 ? "z.qel" : "a.qel";
    for (auto _ : state) {
        state.PauseTiming();
        velmor_test::TempDir dir;
        write_domain(dir);
        compile_domain(dir);
        dir.write(added, "rule:{ <\"added\"> } = Added;\n");
        state.ResumeTiming();
        compile_domain(dir);
    }
}
BENCHMARK(BM_DomainIncrementalSourceAdded)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

// A full build of one source. What it must answer: compiled, refused with a
// message holding `refusal`, or either (a rule past the network's state
// budget is refused; its time still counts).
enum class Answer { compiled, refused, either };

// The sources, by file name.
using Sources = std::vector<std::pair<std::string, std::string>>;

void compile_sources(Sources const& sources, Answer expected, std::string const& refusal = {})
{
    velmor_test::TempDir dir;
    for (auto const& [name, text] : sources) {
        dir.write(name, text);
    }
    auto const options = nlohmann::json{{"domains", dir.path().string()}, {"force", "true"}};
    auto const answer = nlohmann::json::parse(nox::compiler::build_domain(options.dump()));
    bool const compiled = answer["return"] == true;
    bool const fits = expected == Answer::either || (expected == Answer::compiled && compiled) ||
                      (expected == Answer::refused && !compiled && answer.dump().find(refusal) != std::string::npos);
    if (!fits) {
        throw std::runtime_error("unexpected answer of the compiler: " + answer.dump().substr(0, 500));
    }
}

void compile_source(std::string const& text, Answer expected, std::string const& refusal = {})
{
    compile_sources({{"a.qel", text}}, expected, refusal);
}

void BM_CompileLongRule(benchmark::State& state)
{
    bool const one_line = state.range(1) != 0;
    std::string text = "rule:{";
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        text += one_line ? " <\"x\">" : "\n<\"x\">";
    }
    text += " } = Long;\n";
    for (auto _ : state) {
        compile_source(text, Answer::either);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CompileLongRule)
    ->ArgNames({"tokens", "one_line"})
    ->Args({16384, 1})
    ->Args({65536, 1})
    ->Args({65536, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_CompileRulesOnOneLine(benchmark::State& state)
{
    bool const one_line = state.range(1) != 0;
    std::string text;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        text += "rule:{ <\"w" + std::to_string(i) + "\"> } = Word;" + (one_line ? " " : "\n");
    }
    text += "\n";
    for (auto _ : state) {
        compile_source(text, Answer::compiled);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CompileRulesOnOneLine)
    ->ArgNames({"rules", "one_line"})
    ->Args({20000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The definitions in one source and the rule in another, as a domain
// keeps them: the refusal is the definition's, whichever source holds it.
void BM_CompileDoublingDefinitions(benchmark::State& state)
{
    auto const levels = state.range(0);
    std::string definitions = "define: V0 = <\"x\">;\n";
    for (std::int64_t i = 1; i <= levels; ++i) {
        auto const previous = "${V" + std::to_string(i - 1) + "}";
        definitions += "define: V" + std::to_string(i) + " = " + previous + " " + previous + ";\n";
    }
    Sources const files{{"a_defs.qel", definitions},
                        {"b_rules.qel", "rule:{ ${V" + std::to_string(levels) + "} } = Doubled;\n"}};
    for (auto _ : state) {
        if (levels >= 22) {
            compile_sources(files, Answer::refused, "Variable expansion too large");
        } else {
            compile_sources(files, Answer::either);
        }
    }
}
BENCHMARK(BM_CompileDoublingDefinitions)
    ->ArgName("levels")
    ->Arg(16)
    ->Arg(21)
    ->Arg(25)
    ->Arg(40)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// Against the doubling definitions, growth that users write: a word list of
// one source used once by every rule of another, megabytes once substituted.
void BM_CompileWordListUsedByEveryRule(benchmark::State& state)
{
    auto const sources = velmor_test::word_list_sources({static_cast<std::size_t>(state.range(0)),
                                                         static_cast<std::size_t>(state.range(1)),
                                                         static_cast<std::size_t>(state.range(2))});
    for (auto _ : state) {
        Sources files{{"a_defs.qel", sources.definitions}, {"b_rules.qel", sources.rules}};
        if (!sources.phrases.empty()) {
            files.emplace_back("ab_phrases.qel", sources.phrases);
        }
        compile_sources(files, Answer::compiled);
    }
    state.SetBytesProcessed(
        state.iterations() *
        static_cast<std::int64_t>(sources.definitions.size() + sources.phrases.size() + sources.rules.size()));
}
BENCHMARK(BM_CompileWordListUsedByEveryRule)
    ->ArgNames({"alternatives", "rules", "phrases"})
    ->Args({100, 2500, 0})
    ->Args({300, 1000, 0})
    ->Args({1000, 200, 0})
    ->Args({5000, 1, 20})
    ->Args({1000, 1, 100})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
