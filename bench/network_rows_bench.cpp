// Network rows in a FILES store: 10,000 small rule-sized networks (built
// beforehand from pattern lines) stored in one transaction, stored one
// autocommitted row at a time (first 1,000 only: every commit syncs the file),
// read back one by one, and enumerated by key pattern. Each network is a few
// words through the builder, about 20 states with both symbol tables.

#include "core-afst/src/builder.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/files_transaction.hpp"
#include "core-afst/src/network_rows.hpp"
#include "core-afst/src/pattern_parser.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace ser = nox::afst::serialization;

namespace {

// Shared by the list of networks, the stored rows and the checks on reading back, which expect
// exactly this many.
constexpr int row_count = 10000;

// Built once, on the first call. The storing benchmarks call it before their loop and drop the
// result, so that building the networks does not fall into the measured time.
std::vector<std::shared_ptr<nox::afst::Network>> const& networks()
{
    static auto const list = [] {
        std::vector<std::shared_ptr<nox::afst::Network>> made;
        for (int i = 0; i < row_count; ++i) {
            nox::afst::Builder builder;
            std::string const n = std::to_string(i);
            // For i = 7 the lines are "walk7:walk7[+V]", "talk7s:talk7[+N+Pl]" and
            // "regex:(a|b)7:[+X]". The number in each line makes every network different from the
            // others.
            for (auto const& line : {"walk" + n + ":walk" + n + "[+V]", "talk" + n + "s:talk" + n + "[+N+Pl]",
                                     "regex:(a|b)" + n + ":[+X]"}) {
                builder.open_rule();
                if (nox::afst::push_arcs_line(builder, line) != 0) {
                    // An exception leaves the static list uninitialised, so a later call would
                    // start building it from the beginning.
                    throw std::runtime_error("bad bench line " + line);
                }
                builder.close_rule();
            }
            // Comes after the loop, when all three rules are closed, and before the build.
            builder.applyUnion(0);
            made.push_back(std::make_shared<nox::afst::Network>(*builder.build(true)));
        }
        return made;
    }();
    return list;
}

// Row 1234 gets "rule_$MCF:bench_l234_rule:1234". The full number at the end keeps keys distinct,
// while the part before it repeats every 1,000 rows. BM_EnumerateRuleRows relies on the leading
// "rule_" and the later "rule:".
std::string key(int i)
{
    return "rule_$MCF:bench_l" + std::to_string(i % 1000) + "_rule:" + std::to_string(i);
}

// A database file in a temporary folder of its own, named with a random number so that runs do not
// meet in one folder. The folder lives as long as the object.
class ScratchDb {
public:
    ScratchDb()
    {
        std::random_device rd;
        folder_ = std::filesystem::temp_directory_path() / ("velmor-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(folder_);
        db = ser::open_file(folder_ / "bench.dom");
        ser::create_cbf_table(db.get());
    }
    ~ScratchDb()
    {
        // The connection is released before the folder is removed, so that the file is not deleted
        // while this object still holds it open.
        db.reset();
        // With an error code, remove_all reports a failed removal instead of throwing, and an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::shared_ptr<sqlite3> db;

private:
    std::filesystem::path folder_;
};

// Opens no transaction, so the caller decides how the rows are committed. The count must not
// exceed row_count, the length of the list.
void store_rows(std::shared_ptr<sqlite3> const& db, int count)
{
    auto const& list = networks();
    for (int i = 0; i < count; ++i) {
        ser::store_fsm(*list[static_cast<std::size_t>(i)], db, key(i), "rt=1;captures=;groups=");
    }
}

void BM_StoreRowsOneTransaction(benchmark::State& state)
{
    networks();
    for (auto _ : state) {
        state.PauseTiming();
        ScratchDb scratch;
        state.ResumeTiming();
        {
            ser::Transaction transaction(scratch.db.get());
            store_rows(scratch.db, row_count);
            transaction.commit();
        }
        state.PauseTiming();
        scratch.db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * row_count);
}
// A fixed count, since every iteration writes 10,000 rows into a new database.
BENCHMARK(BM_StoreRowsOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StoreRowsAutocommit(benchmark::State& state)
{
    networks();
    // Ten times fewer rows than in the other storing benchmark; compare the two by items per
    // second, not by time.
    constexpr int count = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        ScratchDb scratch;
        state.ResumeTiming();
        store_rows(scratch.db, count);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StoreRowsAutocommit)->Unit(benchmark::kMillisecond)->Iterations(1);

// A filled database for the reading benchmarks, set up before their loops. The rows go in under
// one transaction to keep the setup short. If storing throws, the scratch member is already
// complete, so its destructor still removes the folder.
class StoredRows {
public:
    StoredRows()
    {
        ser::sql_exec(scratch_.db.get(), "BEGIN;");
        store_rows(scratch_.db, row_count);
        ser::sql_exec(scratch_.db.get(), "COMMIT;");
    }
    std::shared_ptr<sqlite3> const& db() const { return scratch_.db; }

private:
    ScratchDb scratch_;
};

void BM_ReadRowsBack(benchmark::State& state)
{
    StoredRows rows;
    for (auto _ : state) {
        std::size_t states = 0;
        for (int i = 0; i < row_count; ++i) {
            auto const [attributes, network] = ser::get_fsm_attr(rows.db(), key(i));
            // A row without its network or its attributes ends the benchmark with an error instead
            // of a time for incomplete reads. The loop has to be left after SkipWithError, hence
            // the return.
            if (!network || attributes.empty()) {
                state.SkipWithError("row did not read back");
                return;
            }
            // The sum gives the loop a result that depends on every network read.
            states += static_cast<std::size_t>(network->NumStates());
        }
        benchmark::DoNotOptimize(states);
    }
    state.SetItemsProcessed(state.iterations() * row_count);
}
BENCHMARK(BM_ReadRowsBack)->Unit(benchmark::kMillisecond);

void BM_EnumerateRuleRows(benchmark::State& state)
{
    StoredRows rows;
    for (auto _ : state) {
        std::size_t count = 0;
        ser::foreach_rule(
            rows.db(),
            [&count](ser::RuleRow const&) {
                ++count;
                return true;
            },
            "rule_%rule:%");
        // A full count shows that the pattern matched every key and that the callback was run for
        // each row.
        if (count != row_count) {
            state.SkipWithError("enumeration missed rows");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * row_count);
}
BENCHMARK(BM_EnumerateRuleRows)->Unit(benchmark::kMillisecond);

} // namespace
