#include "segmentation/tokenizer_cache.hpp"

#include "engine/language_module_data.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "foundation/file.hpp"
#include "foundation/logger.hpp"

#include <unicode/parseerr.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>

namespace fs = std::filesystem;

namespace nox {

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

fs::path cache_path(fs::path const& rule_file)
{
    return fs::path(rule_file.string() + "_cache");
}

void release_owned_rules(LanguageModuleData& data)
{
    if (data.owns_tokenizer_rules) {
        delete[] data.tokenizer_rules;
    }
    data.tokenizer_rules = nullptr;
    data.tokenizer_rules_size = 0;
    data.owns_tokenizer_rules = false;
}

// The cache's bytes, or null when the file is too large to be break rules.
std::unique_ptr<std::uint8_t[]> read_cache(fs::path const& cache, std::uint32_t& size)
{
    if (!fs::is_regular_file(cache)) {
        throw std::ios_base::failure("cannot read the tokenizer cache " + cache.string());
    }
    std::ifstream in;
    in.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
    in.open(cache, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::streamoff const length = in.tellg();
    if (length < 0 || length > std::numeric_limits<std::uint32_t>::max()) {
        return nullptr;
    }
    size = static_cast<std::uint32_t>(length);
    auto bytes = std::make_unique<std::uint8_t[]>(size);
    in.seekg(0, std::ios::beg);
    in.read(reinterpret_cast<char*>(bytes.get()), length);
    return bytes;
}

} // namespace

void check_tokenizer_cache_file(fs::path const& rule_file, std::string const& name, LanguageModuleData& data)
{
    fs::path const cache = cache_path(rule_file);
    if (!fs::exists(fs::status(cache))) {
        create_tokenizer_cache_file(rule_file, name, data);
        return;
    }
    NOX_LOG(log_id, wlog::trace,
            "[Tokenizer] "
                << "Check : " << rule_file << ":" << file_time_seconds(rule_file) << " <= " << cache.string() << ":"
                << file_time_seconds(cache));
    NOX_LOG(log_id, wlog::trace,
            "[Tokenizer] "
                << "Read cached : " << cache.string());
    std::uint32_t size = 0;
    std::unique_ptr<std::uint8_t[]> bytes = read_cache(cache, size);
    if (bytes != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        // ICU checks the header and the lengths; the scratch iterator only
        // validates and leaves the bytes with us.
        icu::RuleBasedBreakIterator const scratch(bytes.get(), size, status);
        if (U_SUCCESS(status)) {
            release_owned_rules(data);
            data.tokenizer_rules = bytes.release();
            data.tokenizer_rules_size = size;
            data.owns_tokenizer_rules = true;
            return;
        }
    }
    create_tokenizer_cache_file(rule_file, name, data);
}

void create_tokenizer_cache_file(fs::path const& rule_file, std::string const& name, LanguageModuleData& data)
{
    std::string const text = file::load(rule_file.c_str());
    if (text.empty()) {
        return;
    }
    std::cout << "Optimizing the " << name << " tokenizer file, this will take a while ..." << std::endl;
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

    fs::path const cache = cache_path(rule_file);
    std::ofstream out;
    out.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
    out.open(cache, std::ios::binary | std::ios::trunc);
    NOX_LOG(log_id, wlog::info,
            "[Tokenizer] "
                << "Write cached : " << cache.string());
    out.write(reinterpret_cast<char const*>(data.tokenizer_rules), data.tokenizer_rules_size);
    out.close();
}

void create_tokenizer_cache_file(std::string const& rule_file)
{
    LanguageModuleData scratch;
    fs::path const path(rule_file);
    check_tokenizer_cache_file(path, path.filename().string(), scratch);
}

} // namespace nox
