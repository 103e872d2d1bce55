/*
 * Turns the cached lexicon entries into stored networks, one per input type, and keeps the row of
 * entry counts up to date. Control runs from ResultStore::build_lexicons, which chooses sequential
 * or concurrent building, through build_lexicon to build_lexicon_no_exceptions for one type. There
 * the end markers are decided first, then the entries are cut into plain and pattern buckets and
 * built, and last the context is finalized. The buckets of one type share the context's symbols
 * and plain states, and their results are collected on the calling thread by the keep overloads.
 * The thread count read once in build_lexicons governs both levels of concurrency.
 */
#include "compiler/builder/lexicon_plan.hpp"

#include "compiler/builder/lexicon_build.hpp"
#include "compiler/builder/result_store.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "core-afst/src/files_store.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "foundation/stream_type.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <future>
#include <iostream>
#include <map>
#include <thread>

namespace ser = nox::afst::serialization;

namespace nox::compiler {

namespace {

constexpr std::uint16_t lexicon_logger_id = 0;
constexpr int max_buckets = 16;
// Serves both as the threshold and divisor of get_nrof_buckets_st and as the largest piece
// build_plain hands to its builder.
constexpr int sequential_bucket_size = 5000;

// A count of zero leaves no key in the object, so that the stored row names just the types that
// have entries.
void add_count(json& info, std::string const& name, std::uint64_t count, std::int32_t& sum)
{
    if (count != 0) {
        info[name] = count;
    }
    sum += static_cast<std::int32_t>(count);
}

// Moves the built buckets into the context; a default constructed bucket counts as empty and is
// dropped. The two overloads let await_all collect either kind of task result with the same call.
void keep(BuildLexiconContext& context, std::vector<PlainBucket>&& buckets)
{
    for (auto& bucket : buckets) {
        if (!bucket.empty()) {
            context.plain_buckets.push_back(std::move(bucket));
        }
    }
}

// An empty name stands for a bucket that gave no file. A name kept here makes the context
// responsible for that file.
void keep(BuildLexiconContext& context, std::string&& file)
{
    if (!file.empty()) {
        context.bucket_files.push_back(std::move(file));
    }
}

// The pattern entries cut into buckets of a fixed size, in order.
BucketPlan pattern_plan(std::vector<EntryInfo const*> const& patterns)
{
    BucketPlan plan;
    // The last bucket takes what is left, and no patterns give an empty plan, so that the callers'
    // loops start nothing.
    for (std::size_t first = 0; first < patterns.size(); first += pattern_bucket_size) {
        auto const last = std::min(patterns.size(), first + pattern_bucket_size);
        plan.emplace_back(patterns.begin() + static_cast<std::ptrdiff_t>(first),
                          patterns.begin() + static_cast<std::ptrdiff_t>(last));
    }
    return plan;
}

// The plain entries of one bucket of the plan, built on the caller's thread
// in pieces of at most this many entries, so that a thread holds the words
// of one piece at a time (the united network does not depend on the cut).
std::vector<PlainBucket> build_plain(Bucket const& bucket, LexiconSymbols& symbols, PlainStates& states)
{
    std::vector<PlainBucket> built;
    // One builder serves all pieces, so its buffers and the states it froze last carry over from
    // piece to piece. It belongs to this thread alone; just the symbols and states are shared with
    // other tasks.
    PlainBuilder builder(symbols, states);
    // A bucket of 12000 entries is built as pieces of 5000, 5000 and 2000, each giving a
    // PlainBucket of its own; an empty bucket gives no pieces.
    for (std::size_t first = 0; first < bucket.size(); first += sequential_bucket_size) {
        auto const last = std::min<std::size_t>(bucket.size(), first + sequential_bucket_size);
        built.push_back(builder.build(bucket.data() + first, bucket.data() + last));
    }
    return built;
}

// Waits for every task in order and keeps what it gave, also after a failure
// (so that the context removes every bucket file it was given); then throws
// the first failure.
template <typename Result>
void await_all(BuildLexiconContext& context, std::vector<std::future<Result>>& tasks, std::exception_ptr& failure)
{
    // get() blocks until the task has ended and rethrows what it threw. The failure slot is the
    // caller's, so two calls in a row with the same slot keep the first failure of both lists.
    for (auto& task : tasks) {
        try {
            keep(context, task.get());
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
}

// Whether a logger takes the entries the build marks, one by one.
bool logs_entries()
{
    // The level must reach debug on the compiler logger itself; other loggers do not matter, since
    // the lines of the marking loop go to that id.
    for (auto const& logger : nox::wlog::loggers()) {
        if (logger.id == nox::wlog::compiler_logger_id && logger.level >= nox::wlog::debug) {
            return true;
        }
    }
    return false;
}

} // namespace

// Text that strtol cannot read gives 0 and so falls back to the hardware count, as "0" does. The
// result can still be negative, or 0 where the library cannot tell the hardware concurrency, so
// callers that need a real thread count clamp it to at least 1.
std::int32_t get_concurrency_number(Blackboard& blackboard)
{
    auto const hardware = static_cast<std::int32_t>(std::thread::hardware_concurrency());
    auto const value = blackboard.options ? blackboard.options->get("threads", "auto") : std::string("auto");
    if (value == "auto") {
        return hardware;
    }
    auto const number = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::strtol(value.c_str(), nullptr, 10)));
    return number == 0 ? hardware : number;
}

// The thread count caps the limit: 3000 entries allow 8 buckets, but 4 threads make it 4. A result
// of 1 or less makes build_lexicon_buckets work on the calling thread.
int get_nrof_buckets(int threads, int entries)
{
    int limit = max_buckets;
    if (entries <= 499) {
        limit = 1;
    } else if (entries <= 2499) {
        limit = 4;
    } else if (entries <= 9999) {
        limit = 8;
    }
    return std::min(threads, limit);
}

int get_nrof_buckets_st(int entries)
{
    // Integer division drops the remainder: 12000 entries give 2.
    return entries <= sequential_bucket_size - 1 ? 1 : entries / sequential_bucket_size;
}

// Each step gives the current bucket an equal share of what remains, rounded down, so 10 entries
// in 4 buckets become 2, 2, 3 and 3. The last step divides by 1 and so takes the whole rest. With
// fewer entries than buckets the first ones stay empty: 2 entries in 4 buckets give 0, 0, 1 and 1.
BucketPlan generate_buckets(std::vector<EntryInfo const*> const& entries, std::uint32_t count)
{
    BucketPlan plan;
    plan.reserve(count);
    auto remaining = static_cast<std::uint32_t>(entries.size());
    auto next = entries.begin();
    for (std::uint32_t i = count; i >= 1; --i) {
        auto const size = remaining / i;
        plan.emplace_back(next, next + size);
        next += size;
        remaining -= size;
    }
    return plan;
}

void release_free_heap_pages()
{
#ifdef __GLIBC__
    // malloc_trim is a glibc extension; with other C libraries the function does nothing.
    malloc_trim(0);
#endif
}

void mark_lexicon_entries(BuildLexiconContext& context)
{
    // The bulk way is open just when the context can count in order and no logger wants a line per
    // entry; otherwise the loop below visits the entries one at a time. Without a store the bulk
    // way runs on one thread.
    if (context.counts_in_order() && !logs_entries()) {
        context.add_all_entries(context.store != nullptr ? context.store->nrof_threads : 1);
        return;
    }
    for (auto& entry : context.type_cache->entries) {
        if (entry.added) {
            continue;
        }
        NOX_LOG(nox::wlog::compiler_logger_id, nox::wlog::debug,
                "-- DBG_INFO:{\"literal\":" << entry.entry << ",\"uri\":\"" << entry.group->uri()
                                            << "\",\"input_type\":\"" << context.table_name << "\"}\n");
        context.add_deterministic_entry(entry);
        // Set after the marker is decided, so an entry whose marking throws stays unmarked. The
        // flag also keeps a second call from counting an entry twice.
        entry.added = true;
    }
}

// Needs the end markers decided beforehand, as the plain builder takes them as given. Results
// reach the context on the calling thread only, so its bucket lists need no lock.
void build_lexicon_buckets(BuildLexiconContext& context, std::int32_t threads)
{
    auto const& table_name = context.table_name;
    auto const entry_count = static_cast<std::int32_t>(context.type_cache->entries.size());
    // Counts patterns as well as plain entries, so a type of mostly patterns still builds
    // concurrently although the plan divides just the plain ones.
    auto const bucket_count = get_nrof_buckets(threads, entry_count);
    // Plain entries go into buckets of the plan; pattern entries into
    // buckets of a fixed size, whatever the thread count.
    auto const parts = split_plain_entries(context.type_cache->entries, static_cast<std::size_t>(std::max(threads, 1)));
    auto const patterns = pattern_plan(parts.patterns);
    auto& symbols = context.symbols;
    auto& states = context.plain_states;
    // Must come before any builder freezes a state: the room is sized once for all the plain
    // entries, and the tasks then share it.
    states.expect(parts.plain.size(), static_cast<std::size_t>(std::max(threads, 1)));
    // A negative thread count also ends here, since get_nrof_buckets returns it unchanged.
    if (bucket_count <= 1) {
        NOX_LOG(lexicon_logger_id, nox::wlog::debug,
                "-- lunch bucket st"
                    << "{ nrof_buckets:" << get_nrof_buckets_st(entry_count) << ", name:" << table_name
                    << ", entries:" << entry_count << "}");
        keep(context, build_plain(parts.plain, symbols, states));
        for (auto const& bucket : patterns) {
            keep(context, union_bucket_ptr(bucket, table_name));
        }
        return;
    }
    // The tasks hold references into this plan, so it must outlive them. The futures are declared
    // later and so destroyed earlier, and a future of an async task waits in its destructor, which
    // keeps the references valid even when starting a later task throws.
    auto const plan = generate_buckets(parts.plain, static_cast<std::uint32_t>(bucket_count));
    NOX_LOG(lexicon_logger_id, nox::wlog::debug,
            "-- lunch bucket mt"
                << "{ nrof_buckets: " << bucket_count << ", name: " << table_name << ", entries: " << entry_count
                << ", nr_of_threads: " << threads << ", bucket_size: " << entry_count / bucket_count << "}");
    std::vector<std::future<std::vector<PlainBucket>>> plain_tasks;
    for (auto const& bucket : plan) {
        if (!bucket.empty()) {
            plain_tasks.push_back(std::async(
                std::launch::async, [&bucket, &symbols, &states] { return build_plain(bucket, symbols, states); }));
        }
    }
    std::vector<std::future<std::string>> pattern_tasks;
    for (auto const& bucket : patterns) {
        // Each pattern bucket gets a task of its own beyond the plain ones, so many patterns can
        // mean more tasks than the bucket count.
        pattern_tasks.push_back(
            std::async(std::launch::async, [&bucket, &table_name] { return union_bucket_ptr(bucket, table_name); }));
    }
    std::exception_ptr failure;
    // Both lists are drained before anything is rethrown. Plain tasks come first, so a plain
    // failure wins over a pattern failure that happened earlier in time.
    await_all(context, plain_tasks, failure);
    await_all(context, pattern_tasks, failure);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void ResultStore::build_lexicons()
{
    auto* const db = domain_database->main_db.get();
    // The counts of the types this build leaves alone stay as the earlier
    // build wrote them; a row present but unreadable fails the build.
    json kept = json::object();
    auto const earlier = ser::get_binary_data(db, "lexicon_info");
    if (!earlier.second.empty()) {
        kept = json::parse(earlier.second.begin(), earlier.second.end());
        if (!kept.is_object()) {
            throw ser::FileFormatException("The row lexicon_info of " + domain_database->domain_file +
                                           " is no JSON object");
        }
    }
    // The total is worked out anew below and must not be summed as if it were a type. From a:3,
    // b:5, entries:8 with a updated to 4 entries, b:5 is kept, a:4 joins it and the new total is
    // 9.
    kept.erase("entries");
    for (auto const& name : update_lexicon_types) {
        kept.erase(name);
    }

    json info = json::object();
    release_free_heap_pages();
    // Stored as unsigned, a negative option value becomes a huge number and takes the concurrent
    // path. build_lexicon_no_exceptions casts it back, so within each type it then means a
    // sequential build.
    nrof_threads = static_cast<std::uint32_t>(get_concurrency_number(blackboard));
    if (nrof_threads <= 2) {
        build_lexicons_st(info);
    } else {
        build_lexicons_mt(info);
    }
    std::int64_t entries = 0;
    for (auto const& [name, count] : info.items()) {
        // The sum of this run covers just the types built now, so it is left out and the total is
        // taken over kept and new counts together.
        if (name != "entries") {
            kept[name] = count;
        }
    }
    for (auto const& [name, count] : kept.items()) {
        entries += count.get<std::int64_t>();
    }
    if (entries == 0) {
        // No lexicon row is left to describe.
        ser::delete_binary_data(db, "lexicon_info");
        return;
    }
    kept["entries"] = entries;
    auto const text = kept.dump();
    NOX_LOG(nox::wlog::compiler_logger_id, nox::wlog::info,
            "lexicon_info"
                << ": " << text);
    ser::store_binary_data(db, "lexicon_info", "", text.data(), text.size());
}

void ResultStore::build_lexicons_st(json& info)
{
    // Like the concurrent loop, every updated type starts without its row: a
    // type whose lexicons are gone must not keep an earlier network.
    for (auto const& name : update_lexicon_types) {
        ser::delete_binary_data(domain_database->main_db.get(), make_lexicon_table_name(name));
    }
    std::int32_t sum = 0;
    // Goes over all stream types, not just the updated ones; a type without cached entries returns
    // 0 at once and leaves no count.
    for (auto const& [name, type] : nox::stream_types()) {
        add_count(info, name, build_lexicon(blackboard, name), sum);
    }
    info["entries"] = sum;
}

// Rows are deleted on the calling thread, also for types that have no cached entries and so get no
// task. Each task copies the name, because it outlives the loop variable.
void ResultStore::build_lexicons_mt(json& info)
{
    std::map<std::string, std::future<std::uint64_t>> tasks;
    for (auto const& name : update_lexicon_types) {
        auto const table_name = make_lexicon_table_name(name);
        ser::delete_binary_data(domain_database->main_db.get(), table_name);
        if (entry_cache.count(table_name) != 0) {
            // The library may choose to defer a task; it then runs on the calling thread inside
            // get() below.
            tasks.emplace(name, std::async(std::launch::async | std::launch::deferred,
                                           [this, name] { return build_lexicon(blackboard, name); }));
        }
    }
    std::int32_t sum = 0;
    // Waits in order of the type names, as the map sorts them. If one get() throws, destroying the
    // map still waits for the tasks that are running.
    for (auto& [name, task] : tasks) {
        add_count(info, name, task.get(), sum);
    }
    info["entries"] = sum;
}

std::uint64_t ResultStore::build_lexicon(Blackboard& compile_blackboard, std::string const& input_type)
{
    try {
        // Set before any build step, on the thread that does the build.
        get_ctx().set_blackboard(&compile_blackboard);
        return build_lexicon_no_exceptions(input_type);
    } catch (...) {
        std::cerr << "!!!! Internal Exception in build_lexicon: " << input_type << std::endl;
        // Rethrown unchanged, so that a concurrent build carries it through the future to
        // build_lexicons_mt.
        throw;
    }
}

// Returns the number the count row records for this type, 0 when nothing is cached. The lookup
// uses find rather than operator[], so concurrent tasks do not insert into the shared cache map.
std::uint64_t ResultStore::build_lexicon_no_exceptions(std::string const& input_type)
{
    auto const table_name = make_lexicon_table_name(input_type);
    auto const found = entry_cache.find(table_name);
    if (found == entry_cache.end() || found->second.entries.empty()) {
        return 0;
    }
    auto& cache = found->second;
    NOX_LOG(lexicon_logger_id, nox::wlog::debug, "-- build_lexicon:" << table_name);

    BuildLexiconContext context(this, table_name, &cache);
    mark_lexicon_entries(context);
    build_lexicon_buckets(context, static_cast<std::int32_t>(nrof_threads));
    // Without added entries there is nothing to finalize; the callers have already deleted the
    // rows of the updated types.
    if (context.added_entries() != 0) {
        context.finalize(*this);
    }
    return static_cast<std::uint64_t>(context.added_entries());
}

} // namespace nox::compiler
