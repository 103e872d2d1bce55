// Look-ups of already compiled patterns in the process-wide regex cache, from
// 1 and 8 threads, alone and while another thread keeps compiling new
// patterns. The "SingleMutex" variants serve the same look-ups from a factory
// whose one mutex is also held while compiling, for comparison.

#include "foundation/regex_cache.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int cached_count = 64;

std::vector<std::string> const& cached_patterns()
{
    // Built once, on the first call; the initialisation of a function-local static is thread-safe,
    // so the benchmark threads can share the list by reference and only read it.
    static std::vector<std::string> const patterns = [] {
        std::vector<std::string> list;
        for (int i = 0; i < cached_count; ++i) {
            list.push_back("bench-" + std::to_string(i) + "-(?:[a-z]+|[0-9]{2,4})_\\w*");
        }
        return list;
    }();
    return patterns;
}

// A pattern that takes a while to compile and has never been asked for.
std::string fresh_pattern()
{
    // Shared by all callers, so no two calls in the process get the same id; a repeated pattern
    // could be answered from a cache instead of being compiled.
    static std::atomic<int> counter{0};
    std::string pattern = "(?:";
    int const id = counter++;
    for (int word = 0; word < 200; ++word) {
        // Only word 0 goes without the "|". With id 5 the result is
        // (?:w0_5[a-f]+|w1_5[a-f]+|...|w199_5[a-f]+).
        pattern += (word ? "|" : "") + std::string("w") + std::to_string(word) + "_" + std::to_string(id) + "[a-f]+";
    }
    return pattern + ")";
}

struct SingleMutexCache {
    std::mutex mutex;
    nox::RegexFactory factory;

    nox::Regex get(std::string const& pattern)
    {
        // Held until make_regex has returned, so a look-up of a known pattern waits while another
        // thread compiles a new one.
        std::lock_guard<std::mutex> const lock(mutex);
        return factory.make_regex(pattern, false);
    }
};

SingleMutexCache& single_mutex_cache()
{
    static SingleMutexCache cache;
    return cache;
}

nox::Regex process_cache_get(std::string const& pattern)
{
    return nox::qel_regex(pattern);
}

nox::Regex single_mutex_get(std::string const& pattern)
{
    return single_mutex_cache().get(pattern);
}

// Keeps compiling fresh patterns through `get` while the benchmark runs.
class BackgroundCompiler {
public:
    explicit BackgroundCompiler(nox::Regex (*get)(std::string const&))
        : thread_([this, get] {
              while (!stop_) {
                  get(fresh_pattern());
                  ++compiled_;
              }
          })
    {}
    ~BackgroundCompiler()
    {
        // The flag is read only between patterns, so join waits for a compilation in progress.
        // Without the join, destroying the running thread would end the process.
        stop_ = true;
        thread_.join();
    }
    int compiled() const { return compiled_; }

private:
    // Declared before thread_, because members are initialised in this order and the new thread
    // uses both atomics at once.
    std::atomic<bool> stop_{false};
    std::atomic<int> compiled_{0};
    std::thread thread_;
};

template <nox::Regex (*Get)(std::string const&)>
void BM_Lookup(benchmark::State& state, bool compile_meanwhile)
{
    auto const& patterns = cached_patterns();
    // One pointer per Get, shared by the threads of a run and by both benchmarks using that Get.
    // Only thread 0 touches it.
    static BackgroundCompiler* compiler = nullptr;
    // Threads meet at the start of the timed loop, so the patterns are compiled and the compiler
    // is started before any look-up is timed.
    if (state.thread_index() == 0) {
        for (auto const& pattern : patterns) {
            Get(pattern);
        }
        if (compile_meanwhile) {
            compiler = new BackgroundCompiler(Get);
        }
    }
    // Staggers the threads over the 64 patterns: thread 1 starts at 7, thread 7 at 49.
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7;
    for (auto _ : state) {
        nox::Regex regex = Get(patterns[i++ % patterns.size()]);
        benchmark::DoNotOptimize(regex);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0 && compiler != nullptr) {
        state.counters["compiled"] = compiler->compiled();
        delete compiler;
        // Keeps a later run without a compiler from reporting or deleting this one again.
        compiler = nullptr;
    }
}

void BM_ProcessCache(benchmark::State& state)
{
    BM_Lookup<process_cache_get>(state, false);
}
void BM_ProcessCacheWhileCompiling(benchmark::State& state)
{
    BM_Lookup<process_cache_get>(state, true);
}
void BM_SingleMutex(benchmark::State& state)
{
    BM_Lookup<single_mutex_get>(state, false);
}
void BM_SingleMutexWhileCompiling(benchmark::State& state)
{
    BM_Lookup<single_mutex_get>(state, true);
}

} // namespace

// Wall-clock time, since time spent blocked on a mutex does not show up as CPU time.
BENCHMARK(BM_ProcessCache)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ProcessCacheWhileCompiling)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SingleMutex)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SingleMutexWhileCompiling)->Threads(1)->Threads(8)->UseRealTime();
