#include "compiler/builder/lexicon_build.hpp"

#include "compiler/builder/lexicon_statements.hpp"
#include "compiler/builder/lexicon_union.hpp"
#include "compiler/builder/parallel_ranges.hpp"
#include "compiler/builder/result_store.hpp"
#include "compiler/builder/wildcard_matches.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/lexicon_entry_text.hpp"
#include "compiler/driver/uniq_name.hpp"
#include "core-afst/src/builder.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "core-afst/src/pattern_parser.hpp"
#include "foundation/logger.hpp"
#include "foundation/regex.hpp"
#include "foundation/regex_cache.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <set>
#include <sstream>
#include <system_error>

namespace nox::compiler {

namespace {

constexpr std::uint16_t lexicon_logger_id = 0;
constexpr char raw_quotes[] = R"(""")";

// The literal text every whole match of `pattern` starts with (bytes before
// the first operator; the last of them is dropped when the operator may
// repeat or omit it). Empty when the pattern has an alternative anywhere.
std::string literal_prefix(std::string const& pattern)
{
    if (pattern.find('|') != std::string::npos) {
        return {};
    }
    std::size_t end = 0;
    while (end < pattern.size() && std::string_view(".[]()\\{}*+?^$").find(pattern[end]) == std::string_view::npos) {
        ++end;
    }
    if (end < pattern.size() && end > 0 && std::string_view("*?{").find(pattern[end]) != std::string_view::npos) {
        --end;
    }
    return pattern.substr(0, end);
}

// Whether a logger takes the lexicon build's warnings: the scan per pattern
// names each overlap and each match it gave up on.
bool logs_lexicon_warnings()
{
    for (auto const& logger : nox::wlog::loggers()) {
        if (logger.id == lexicon_logger_id && logger.level >= nox::wlog::warning) {
            return true;
        }
    }
    return false;
}

// The automaton of the factors gets at most this many bytes of them (one
// node of 1 KiB each): the other patterns are scanned one by one.
constexpr std::size_t max_factor_bytes = 1 << 16;
// A factor's first bytes are required as well; fewer bytes, fewer nodes.
constexpr std::size_t max_factor_length = 8;
// The factor scan runs on up to this many threads, each over this many keys
// at least.
constexpr std::int64_t max_factor_threads = 16;
constexpr std::size_t min_keys_per_thread = 1000;
// A walk over all entries runs on threads for this many entries each at
// least.
constexpr std::size_t min_entries_per_thread = 50000;

bool holds_rules(nox::afst::Builder const& builder)
{
    return !builder.stack.empty() && !builder.stack.front()->children.empty();
}

// A new empty file only its owner may read, for the builder to write into.
std::string create_private_file(std::filesystem::path const& path)
{
    int const descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "Cannot create " + path.string());
    }
    ::close(descriptor);
    return path.string();
}

} // namespace

BuildLexiconContext::BuildLexiconContext(ResultStore* store_, std::string table_name_, EntryCache* type_cache_)
    : store(store_), table_name(std::move(table_name_)), type_cache(type_cache_)
{
    // Keys sort in byte order: raw ones, if any, start at the first key not
    // below the quotes.
    auto const first = type_cache->entries.lower_bound(raw_quotes);
    has_raw_keys_ = first != type_cache->entries.end() && first->entry.compare(0, 3, raw_quotes) == 0;
    // Whether any entry was handled before, over ranges on threads.
    auto const first_entry = type_cache->entries.begin();
    auto const count = static_cast<std::size_t>(type_cache->entries.end() - first_entry);
    auto const threads = store != nullptr ? std::max<std::size_t>(store->nrof_threads, 1) : 1;
    std::atomic<bool> added{false};
    for_ranges(count, std::clamp<std::size_t>(count / min_entries_per_thread, 1, threads),
               [&](std::size_t from, std::size_t to, std::size_t) {
                   for (auto index = from; index < to && !added.load(std::memory_order_relaxed); ++index) {
                       if ((first_entry + static_cast<std::ptrdiff_t>(index))->added) {
                           added = true;
                       }
                   }
               });
    counted_in_order_ = !added;
}

std::int32_t BuildLexiconContext::handled_with_text(std::string_view s) const
{
    // A handled entry's key is its text as cached: either s itself or, for a
    // raw entry, s between three quotes on each side.
    std::int32_t count = 0;
    auto const count_added = [&](std::string const& key) {
        auto const [first, last] = type_cache->entries.equal_range(key);
        for (auto it = first; it != last; ++it) {
            count += it->added ? 1 : 0;
        }
    };
    std::string text(s);
    count_added(text);
    if (has_raw_keys_) {
        count_added(raw_quotes + text + raw_quotes);
    }
    return count;
}

std::int32_t BuildLexiconContext::handled_before(EntryInfo const& e)
{
    auto const stripped = stripped_entry(e);
    if (!counted_in_order_) {
        return handled_with_text(stripped);
    }
    // Every entry is handled here, in cache order: the entries handled
    // before with the same key are the run of that key so far; raw ones are
    // counted by their stripped text.
    if (stripped.size() != e.entry.size()) {
        std::string const text(stripped);
        std::int32_t count = 0;
        auto const [first, last] = type_cache->entries.equal_range(text);
        for (auto it = first; it != last; ++it) {
            count += it->added ? 1 : 0;
        }
        return count + raw_handled_[text]++;
    }
    std::int32_t count = 0;
    if (e.entry == last_key_) {
        count = run_++;
    } else {
        last_key_ = e.entry;
        run_ = 1;
    }
    if (has_raw_keys_) {
        auto const found = raw_handled_.find(e.entry);
        count += found == raw_handled_.end() ? 0 : found->second;
    }
    return count;
}

void BuildLexiconContext::add_deterministic_entry(EntryInfo& e)
{
    std::int64_t k = handled_before(e);
    auto const stripped = stripped_entry(e);
    if (!has_wildcards(stripped)) {
        ++entry_count;
        e.end = static_cast<std::uint32_t>(k);
        return;
    }

    count_factor_matches_once();
    mark_wildcard(e, k, stripped);
    ++entry_count;
}

void BuildLexiconContext::mark_wildcard(EntryInfo& e, std::int64_t k, std::string_view stripped)
{
    std::int32_t const n = ++wildcard_count;
    std::string const s(stripped);
    auto const counted = factor_counts_.find(s);
    k += counted != factor_counts_.end() ? counted->second : scan_matches(s, e);
    auto marker = std::max<std::int64_t>(n + k, last_wildcard_marker_ + 1);
    last_wildcard_marker_ = static_cast<std::int32_t>(marker);
    e.end = static_cast<std::uint32_t>(marker);
}

void BuildLexiconContext::add_all_entries(std::size_t threads)
{
    if (!counted_in_order_) {
        throw std::logic_error("lexicon entries marked together after some were marked one by one");
    }
    // As add_deterministic_entry for each entry in cache order, in passes:
    // an entry's count is the run of its key so far (ranges of keys on
    // threads of their own, a run cut by a range's start joined after),
    // plus, between a raw entry and the entries of its stripped text, the
    // count of the others before it; then the wildcards in order.
    auto& entries = type_cache->entries;
    auto const first = entries.begin();
    auto const count = static_cast<std::size_t>(entries.end() - first);
    auto const at = [first](std::size_t index) -> EntryInfo& { return *(first + static_cast<std::ptrdiff_t>(index)); };
    auto const is_raw = [](EntryInfo const& entry) { return stripped_entry(entry).size() != entry.entry.size(); };
    auto const parts = std::clamp<std::size_t>(count / min_entries_per_thread, 1, std::max<std::size_t>(threads, 1));
    // Per range, the raw and the wildcard entries, by index.
    std::vector<std::vector<std::size_t>> special(parts);
    for_ranges(count, parts, [&](std::size_t from, std::size_t to, std::size_t part) {
        std::string const* key = nullptr;
        std::uint32_t run = 0;
        for (auto index = from; index < to; ++index) {
            auto& entry = at(index);
            auto const stripped = stripped_entry(entry);
            bool const raw = stripped.size() != entry.entry.size();
            entry.end = 0;
            if (!raw) {
                run = key != nullptr && *key == entry.entry ? run + 1 : 0;
                key = &entry.entry;
                entry.end = run;
            }
            if (raw || has_wildcards(stripped)) {
                special[part].push_back(index);
            }
            entry.added = true;
        }
    });
    for (std::size_t part = 1; part < parts; ++part) {
        auto const start = count * part / parts;
        auto const end = count * (part + 1) / parts;
        auto const& before = at(start - 1);
        if (is_raw(before)) {
            continue;
        }
        for (auto index = start; index < end && at(index).entry == before.entry; ++index) {
            at(index).end += before.end + 1;
        }
    }
    std::vector<std::size_t> specials;
    for (auto const& part : special) {
        specials.insert(specials.end(), part.begin(), part.end());
    }
    // The range of a key's entries, as indices.
    auto const run_of = [&](std::string const& key) {
        auto const [low, high] = entries.equal_range(key);
        return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(low - first),
                                                   static_cast<std::size_t>(high - first));
    };
    std::unordered_map<std::string, std::vector<std::size_t>> raw_by_text;
    for (auto const index : specials) {
        auto& entry = at(index);
        if (!is_raw(entry)) {
            continue;
        }
        std::string text(stripped_entry(entry));
        auto const [low, high] = run_of(text);
        auto& earlier = raw_by_text[text];
        entry.end = static_cast<std::uint32_t>((high <= index ? high - low : 0) + earlier.size());
        earlier.push_back(index);
    }
    for (auto const& [text, indices] : raw_by_text) {
        auto const [low, high] = run_of(text);
        if (low == high || is_raw(at(low))) {
            continue;
        }
        auto const before =
            static_cast<std::uint32_t>(std::lower_bound(indices.begin(), indices.end(), low) - indices.begin());
        for (auto index = low; index < high; ++index) {
            at(index).end += before;
        }
    }
    std::vector<EntryInfo const*> wildcards;
    for (auto const index : specials) {
        if (has_wildcards(stripped_entry(at(index)))) {
            wildcards.push_back(&at(index));
        }
    }
    if (!wildcards.empty()) {
        factor_counts_made_ = true;
        count_factor_matches_of(wildcards);
    }
    for (auto const index : specials) {
        auto& entry = at(index);
        if (has_wildcards(stripped_entry(entry))) {
            mark_wildcard(entry, entry.end, stripped_entry(entry));
        }
    }
    entry_count += static_cast<std::int32_t>(count);
}

std::int64_t BuildLexiconContext::scan_matches(std::string const& s, EntryInfo const& e) const
{
    std::int64_t k = 0;
    auto const expression = nox::qel_regex(lexicon_entry_regex(s));
    auto const prefix = literal_prefix(lexicon_entry_regex(s));
    auto const& entries = type_cache->entries;
    for (auto it = entries.lower_bound(prefix); it != entries.end() && it->entry.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        auto const& key = it->entry;
        if (key == s) {
            continue;
        }
        bool matched = false;
        try {
            matched = expression.regex_match(key);
        } catch (std::runtime_error const& error) {
            // Boost gives up on a match that grows too complex: no overlap.
            NOX_LOG(lexicon_logger_id, nox::wlog::warning,
                    "Lexicon entry `" << s << "` not matched against `" << key << "`: " << error.what());
        }
        if (!matched) {
            continue;
        }
        if (it->group->uri() == e.group->uri()) {
            NOX_LOG(lexicon_logger_id, nox::wlog::warning,
                    "Overlapping matches found in lexicons ! `" << key << "=" << it->group->uri() << "` And `" << s
                                                                << "=" << e.group->uri() << "`");
        }
        ++k;
    }
    return k;
}

void BuildLexiconContext::count_factor_matches_once()
{
    if (factor_counts_made_) {
        return;
    }
    factor_counts_made_ = true;
    // The wildcard entries still to be handled.
    std::vector<EntryInfo const*> wildcards;
    for (auto const& entry : type_cache->entries) {
        if (!entry.added && has_wildcards(stripped_entry(entry))) {
            wildcards.push_back(&entry);
        }
    }
    count_factor_matches_of(wildcards);
}

void BuildLexiconContext::count_factor_matches_of(std::vector<EntryInfo const*> const& wildcards)
{
    if (logs_lexicon_warnings()) {
        return;
    }
    // The wildcard texts, as add_deterministic_entry will see them (raw ones
    // stripped), each once.
    std::vector<std::string> patterns;
    std::vector<std::string> factors;
    std::vector<nox::Regex> expressions;
    std::set<std::string> seen;
    std::size_t factor_bytes = 0;
    for (auto const* entry : wildcards) {
        std::string text(stripped_entry(*entry));
        if (!seen.insert(text).second) {
            continue;
        }
        auto const regex = lexicon_entry_regex(text);
        auto const factor = required_factor(regex).substr(0, max_factor_length);
        if (factor.empty() || factor_bytes + factor.size() > max_factor_bytes) {
            continue;
        }
        factor_bytes += factor.size();
        expressions.push_back(nox::qel_regex(regex));
        patterns.push_back(std::move(text));
        factors.push_back(factor);
    }
    if (patterns.empty()) {
        return;
    }
    auto const first = type_cache->entries.begin();
    std::vector<std::string const*> keys(static_cast<std::size_t>(type_cache->entries.end() - first));
    auto const matches = [&](std::size_t i, std::string const& key) {
        if (key == patterns[i]) {
            return false;
        }
        try {
            return expressions[i].regex_match(key);
        } catch (std::runtime_error const&) {
            // Boost gives up on a match that grows too complex: no overlap,
            // as in the scan per pattern.
            return false;
        }
    };
    // Counts are sums over the keys: ranges of keys are counted on threads
    // of their own (the expressions are shared read-only) and added up.
    auto const threads =
        store != nullptr ? static_cast<std::int64_t>(static_cast<std::int32_t>(store->nrof_threads)) : 1;
    auto const parts =
        static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(keys.size() / min_keys_per_thread),
                                                          1, std::clamp<std::int64_t>(threads, 1, max_factor_threads)));
    for_ranges(keys.size(), parts, [&](std::size_t from, std::size_t to, std::size_t) {
        for (auto index = from; index < to; ++index) {
            keys[index] = &(first + static_cast<std::ptrdiff_t>(index))->entry;
        }
    });
    auto const counts = count_factor_matches(factors, keys, matches, parts);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        factor_counts_.emplace(std::move(patterns[i]), counts[i]);
    }
}

BuildLexiconContext::~BuildLexiconContext()
{
    for (auto const& path : bucket_files) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

void BuildLexiconContext::finalize(ResultStore& result_store)
{
    auto builder = std::make_shared<nox::afst::Builder>();
    auto const unite = [&](std::string const& path) {
        builder->read(path);
        std::filesystem::remove(path);
    };
    for (auto const& path : bucket_files) {
        unite(path);
    }
    if (builder->stack.front()->children.size() > 1) {
        builder->applyUnion(0);
    }
    NOX_LOG(lexicon_logger_id, nox::wlog::info, "Total " << table_name << " " << entry_count << " entries ...");
    auto const& db = result_store.domain_database->main_db;
    if (plain_buckets.empty()) {
        nox::afst::serialization::store_fsm(builder, db, table_name, type_cache->options);
    } else {
        std::shared_ptr<nox::afst::Network> others;
        if (holds_rules(*builder)) {
            builder->build(true);
            others = builder->simple_copy();
        }
        builder.reset();
        auto const bytes = unite_lexicon_networks(plain_buckets, plain_states, others, symbols).bytes;
        std::ostringstream attributes;
        attributes << type_cache->options;
        nox::afst::serialization::store_binary_data(db.get(), table_name, attributes.str(), bytes.data(), bytes.size());
    }
    bucket_files.clear();
    plain_buckets.clear();
}

void add_entry_to_builder(std::shared_ptr<nox::afst::Builder>& builder, char const* entry,
                          AssignCaptureGroup const& group, char const* text, std::string const& /*table_name*/)
{
    builder->open_rule();
    builder->open_group();
    nox::afst::add_formatted_string(builder, entry);
    builder->close_group("");
    if (text != nullptr && *text != '\0') {
        builder->open_group();
        for (char const* byte = text; *byte != '\0'; ++byte) {
            builder->pushArc("eps", std::string(1, *byte));
        }
        builder->pushArc("eps", "+");
        builder->close_group("");
    }
    builder->pushArc("eps", group.uri());
    if (!group.attributes().empty()) {
        std::ostringstream pairs;
        pairs << group.attributes();
        builder->pushArc("eps", "@" + pairs.str());
    }
    builder->close_rule();
}

std::string create_intermediate_union_fsm(std::shared_ptr<nox::afst::Builder> builder,
                                          std::string const& /*table_name*/)
{
    if (!holds_rules(*builder)) {
        return {};
    }
    builder->applyUnion(0);
    auto const path =
        create_private_file(std::filesystem::temp_directory_path() / generate_uniq_name("tmp-qel-", ".fsm"));
    try {
        builder->build(false);
        builder->save(path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
    builder->clear();
    return path;
}

template <typename Sequence>
std::string union_bucket_base(Sequence const& bucket, std::string const& table_name)
{
    auto builder = std::make_shared<nox::afst::Builder>();
    std::int64_t count = 0;
    for (auto const& element : bucket) {
        auto const& entry = get_entry_info_union_bucket(element);
        add_entry_to_builder(builder, marked_entry(entry).c_str(), *entry.group, entry.text.c_str(), table_name);
        builder->build(false);
        if (++count % bucket_union_interval == 0) {
            builder->applyUnion(0);
        }
    }
    return create_intermediate_union_fsm(builder, table_name);
}

template std::string union_bucket_base(std::vector<EntryInfo const*> const&, std::string const&);

std::string union_bucket_ptr(std::vector<EntryInfo const*> const& bucket, std::string const& table_name)
{
    return union_bucket_base(bucket, table_name);
}

std::string marked_entry(EntryInfo const& entry)
{
    std::string text(stripped_entry(entry));
    if (entry.end != 0) {
        text += '[';
        text += end_marker_symbol(entry.end);
        text += ']';
    }
    return text;
}

LexiconParts split_plain_entries(LexiconEntries const& entries, std::size_t threads)
{
    // Ranges of the entries sorted out on threads of their own, each into
    // its place in the lists, which the calling thread makes (memory a thread
    // of its own takes would stay in that thread's heap).
    auto const first = entries.begin();
    auto const count = static_cast<std::size_t>(entries.end() - first);
    auto const parts = std::clamp<std::size_t>(count / min_entries_per_thread, 1, std::max<std::size_t>(threads, 1));
    auto const at = [first](std::size_t index) { return first + static_cast<std::ptrdiff_t>(index); };
    std::vector<unsigned char> plain(count);
    std::vector<std::size_t> plain_before(parts + 1, 0);
    for_ranges(count, parts, [&](std::size_t from, std::size_t to, std::size_t part) {
        std::size_t sum = 0;
        for (auto index = from; index < to; ++index) {
            plain[index] = is_plain_lexicon_text(stripped_entry(*at(index))) ? 1 : 0;
            sum += plain[index];
        }
        plain_before[part + 1] = sum;
    });
    std::partial_sum(plain_before.begin(), plain_before.end(), plain_before.begin());
    LexiconParts lists;
    lists.plain.resize(plain_before.back());
    lists.patterns.resize(count - plain_before.back());
    for_ranges(count, parts, [&](std::size_t from, std::size_t to, std::size_t part) {
        auto next_plain = plain_before[part];
        auto next_pattern = from - plain_before[part];
        for (auto index = from; index < to; ++index) {
            auto const* entry = &*at(index);
            if (plain[index] != 0) {
                lists.plain[next_plain++] = entry;
            } else {
                lists.patterns[next_pattern++] = entry;
            }
        }
    });
    return lists;
}

} // namespace nox::compiler
