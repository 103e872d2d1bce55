#include "segmentation/tokenizer_cache.hpp"

#include "engine/language_module_data.hpp"
#include "foundation/exception.hpp"
#include "foundation/file.hpp"
#include "foundation/fnv1a.hpp"
#include "foundation/logger.hpp"
#include "foundation/shared_objects.hpp"

#include <unicode/parseerr.h>
#include <unicode/unistr.h>
#include <unicode/uvernum.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <cstring>
#include <sstream>
#include <system_error>
#include <limits>
#include <memory>

namespace fs = std::filesystem;

namespace nox {

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// The cache is the binary rules followed by this trailer: a mark and a digest
// of the ICU version, the rule text and the binary rules. ICU's own check of
// binary rules trusts their state tables, so damaged rules could make the
// break iterator read outside them; a cache whose digest does not match is
// never handed to ICU.
constexpr char trailer_mark[8] = {'V', 'L', 'M', 'R', 'B', 'R', 'K', '1'};
constexpr std::size_t trailer_size = sizeof trailer_mark + sizeof(std::uint64_t);

std::uint64_t cache_digest(std::string const& rule_text, std::uint8_t const* rules, std::size_t size)
{
    std::uint64_t hash = fnv1a(fnv1a_basis, U_ICU_VERSION, sizeof U_ICU_VERSION);
    std::uint64_t const text_size = rule_text.size();
    hash = fnv1a(hash, &text_size, sizeof text_size);
    hash = fnv1a(hash, rule_text.data(), rule_text.size());
    return fnv1a(hash, rules, size);
}

fs::path cache_path(fs::path const& rule_file)
{
    return fs::path(rule_file.string() + "_cache");
}

void release_owned_rules(LanguageModuleData& data)
{
    data.cached_tokenizer_rules.reset();
    data.tokenizer_rules = nullptr;
    data.tokenizer_rules_size = 0;
    data.owns_tokenizer_rules = false;
}

// The cache's binary rules when the file holds a trailer whose digest matches
// them and the rule text, else null (with the reason logged); `digest` is the
// stored one.
std::unique_ptr<std::uint8_t[]> read_cache(fs::path const& cache, std::string const& rule_text, std::uint32_t& size,
                                           std::uint64_t& digest)
{
    std::ifstream in(cache, std::ios::binary | std::ios::ate);
    std::streamoff const length = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (length < 0 || !fs::is_regular_file(cache)) {
        NOX_LOG(log_id, wlog::warning, "[Tokenizer] The cache " << cache.string() << " cannot be read");
        return nullptr;
    }
    if (length < static_cast<std::streamoff>(trailer_size) ||
        length - trailer_size > std::numeric_limits<std::uint32_t>::max()) {
        NOX_LOG(log_id, wlog::info, "[Tokenizer] The cache " << cache.string() << " has no digest");
        return nullptr;
    }
    std::size_t const rules_size = static_cast<std::size_t>(length) - trailer_size;
    auto bytes = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(length));
    in.seekg(0, std::ios::beg);
    in.read(reinterpret_cast<char*>(bytes.get()), length);
    if (!in) {
        NOX_LOG(log_id, wlog::warning, "[Tokenizer] The cache " << cache.string() << " cannot be read");
        return nullptr;
    }
    std::uint64_t stored = 0;
    std::memcpy(&stored, bytes.get() + rules_size + sizeof trailer_mark, sizeof stored);
    if (std::memcmp(bytes.get() + rules_size, trailer_mark, sizeof trailer_mark) != 0 ||
        stored != cache_digest(rule_text, bytes.get(), rules_size)) {
        NOX_LOG(log_id, wlog::info,
                "[Tokenizer] The cache " << cache.string() << " does not match its rules and ICU version");
        return nullptr;
    }
    size = static_cast<std::uint32_t>(rules_size);
    digest = stored;
    return bytes;
}

// Binary rules read from a cache, shared by every language of the process
// whose cache holds the same bytes (found by their digest, compared in full):
// a language's break iterators only read them.
struct CachedRules {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size = 0;
};

std::shared_ptr<CachedRules const> share(std::uint64_t digest, std::unique_ptr<std::uint8_t[]> bytes,
                                         std::uint32_t size)
{
    static WeakRegistry<std::uint64_t, CachedRules const> shared;
    std::shared_ptr<CachedRules const> live = shared.find(digest);
    if (live != nullptr && live->size == size && std::memcmp(live->bytes.get(), bytes.get(), size) == 0) {
        return live;
    }
    auto rules = std::make_shared<CachedRules>();
    rules->bytes = std::move(bytes);
    rules->size = size;
    if (live != nullptr) {
        // Other bytes under the same digest: this language keeps its own.
        return rules;
    }
    return shared.keep(digest, std::move(rules));
}

// Writes the cache through a file beside it that is renamed into place, so
// that a reader never sees half a cache. A cache that cannot be written
// costs the next load a compile, nothing more: it is logged, not raised.
void write_cache(fs::path const& cache, std::string const& rule_text, std::uint8_t const* rules, std::uint32_t size)
{
    // Unique per process and write: engines on other threads may compile the
    // same rules at once.
    static std::atomic<std::uint64_t> writes{0};
    fs::path const partial = fs::path(cache.string() + ".partial-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(writes.fetch_add(1, std::memory_order_relaxed)));
    try {
        std::uint64_t const digest = cache_digest(rule_text, rules, size);
        {
            std::ofstream out;
            out.exceptions(std::ios::badbit | std::ios::failbit);
            out.open(partial, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<char const*>(rules), size);
            out.write(trailer_mark, sizeof trailer_mark);
            out.write(reinterpret_cast<char const*>(&digest), sizeof digest);
            out.close();
        }
        fs::rename(partial, cache);
        NOX_LOG(log_id, wlog::info, "[Tokenizer] Write cached : " << cache.string());
    } catch (std::exception const& error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        NOX_LOG(log_id, wlog::warning,
                "[Tokenizer] The cache at " << cache.string() << " could not be written (" << error.what()
                                            << "); the compiled rules are kept in memory");
    }
}

// Compiles the rule text into `data`; see create_tokenizer_cache_file.
void compile_rules(fs::path const& rule_file, std::string const& text, std::string const& name,
                   LanguageModuleData& data)
{
    if (text.empty()) {
        return;
    }
    NOX_LOG(log_id, wlog::info, "Optimizing the " << name << " tokenizer file, this will take a while ...");
    UParseError error{};
    UErrorCode status = U_ZERO_ERROR;
    auto compiled = std::make_shared<icu::RuleBasedBreakIterator>(icu::UnicodeString::fromUTF8(text), error, status);
    if (U_FAILURE(status)) {
        std::ostringstream message;
        message << "Loading regex parser :\n - file:" << rule_file.string() << "\n - line:" << error.line << ":"
                << error.offset;
        throw Exception(message);
    }
    // Bytes read from an earlier cache go; the iterator owns its own.
    release_owned_rules(data);
    data.compiled_tokenizer = std::move(compiled);
    std::uint32_t size = 0;
    data.tokenizer_rules = data.compiled_tokenizer->getBinaryRules(size);
    data.tokenizer_rules_size = size;
    write_cache(cache_path(rule_file), text, data.tokenizer_rules, data.tokenizer_rules_size);
}

} // namespace

void check_tokenizer_cache_file(fs::path const& rule_file, std::string const& name, LanguageModuleData& data)
{
    std::string const text = file::load(rule_file.c_str());
    fs::path const cache = cache_path(rule_file);
    std::error_code ignored;
    if (!text.empty() && fs::exists(fs::symlink_status(cache, ignored))) {
        NOX_LOG(log_id, wlog::trace, "[Tokenizer] Read cached : " << cache.string());
        std::uint32_t size = 0;
        std::uint64_t digest = 0;
        std::unique_ptr<std::uint8_t[]> bytes = read_cache(cache, text, size, digest);
        if (bytes != nullptr) {
            UErrorCode status = U_ZERO_ERROR;
            // The digest vouches for the bytes; ICU still checks its header.
            icu::RuleBasedBreakIterator const scratch(bytes.get(), size, status);
            if (U_SUCCESS(status)) {
                std::shared_ptr<CachedRules const> rules = share(digest, std::move(bytes), size);
                release_owned_rules(data);
                data.cached_tokenizer_rules = std::shared_ptr<std::uint8_t const>(rules, rules->bytes.get());
                data.tokenizer_rules = rules->bytes.get();
                data.tokenizer_rules_size = size;
                data.owns_tokenizer_rules = true;
                return;
            }
        }
    }
    compile_rules(rule_file, text, name, data);
}

void create_tokenizer_cache_file(fs::path const& rule_file, std::string const& name, LanguageModuleData& data)
{
    compile_rules(rule_file, file::load(rule_file.c_str()), name, data);
}

void create_tokenizer_cache_file(std::string const& rule_file)
{
    LanguageModuleData scratch;
    fs::path const path(rule_file);
    check_tokenizer_cache_file(path, path.filename().string(), scratch);
}

void compile_tokenizer_rules(std::string const& rule_file)
{
    LanguageModuleData scratch;
    fs::path const path(rule_file);
    create_tokenizer_cache_file(path, path.filename().string(), scratch);
}

} // namespace nox
