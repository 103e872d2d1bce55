// The shared checks of the C interface's fuzz targets, in a source of their
// own that no coverage allow-list names: validating every JSON text a call
// returns is the targets' own work, and instrumented it took an eighth of
// capi_fuzz's time and fed the fuzzer the JSON checker's branches as if they
// were the library's.

#include "fuzz/c_api_checks.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace velmor_fuzz {

nox_exception cleared()
{
    nox_exception error;
    std::memset(&error, 0, sizeof error);
    return error;
}

void finding(char const* what, nox_exception const& error)
{
    std::fprintf(stderr, "fuzz finding: %s (code %d: %.*s)\n", what, error.code, static_cast<int>(sizeof error.message),
                 error.message);
    std::abort();
}

void release(nox_object* handle, char const* what)
{
    nox_exception error = cleared();
    if (nox_api_dec_ref(handle, &error) != 0 || error.code != 0) {
        finding(what, error);
    }
}

namespace {

// The checks below accept what nlohmann's parser accepts (RFC 8259 over
// well-formed UTF-8, a \u escape of a surrogate only as a pair), without
// its token buffer and per-character dispatch: validating every JSON text a
// call returns took as long as a third of the analysis itself.

bool space(char const*& p, char const* end)
{
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
        ++p;
    }
    return p != end;
}

bool take(char const*& p, char const* end, char c)
{
    if (!space(p, end) || *p != c) {
        return false;
    }
    ++p;
    return true;
}

bool in(unsigned char c, unsigned char low, unsigned char high)
{
    return c >= low && c <= high;
}

// One UTF-8 sequence of two to four bytes from `p`, as RFC 3629 allows them.
bool utf8(char const*& p, char const* end)
{
    auto const at = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
    unsigned char const lead = at(0);
    std::ptrdiff_t const left = end - p;
    std::ptrdiff_t size = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (in(lead, 0xC2, 0xDF)) {
        size = 2;
    } else if (in(lead, 0xE0, 0xEF)) {
        size = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (in(lead, 0xF0, 0xF4)) {
        size = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false;
    }
    if (left < size || !in(at(1), low, high)) {
        return false;
    }
    for (std::ptrdiff_t i = 2; i < size; ++i) {
        if (!in(at(i), 0x80, 0xBF)) {
            return false;
        }
    }
    p += size;
    return true;
}

// The four hex digits of a \u escape after `p`; `p` moves past them.
bool hex4(char const*& p, char const* end, unsigned& code)
{
    if (end - p < 4) {
        return false;
    }
    code = 0;
    for (int i = 0; i < 4; ++i, ++p) {
        char const c = *p;
        unsigned const digit = c >= '0' && c <= '9'   ? c - '0'
                               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : 16;
        if (digit == 16) {
            return false;
        }
        code = code << 4 | digit;
    }
    return true;
}

// A string from its opening quote at `p`.
bool string(char const*& p, char const* end)
{
    ++p;
    while (p != end) {
        unsigned char const c = static_cast<unsigned char>(*p);
        if (c == '"') {
            ++p;
            return true;
        }
        if (c < 0x20) {
            return false;
        }
        if (c >= 0x80) {
            if (!utf8(p, end)) {
                return false;
            }
            continue;
        }
        ++p;
        if (c != '\\') {
            continue;
        }
        if (p == end) {
            return false;
        }
        char const escaped = *p++;
        if (std::strchr("\"\\/bfnrt", escaped) != nullptr && escaped != '\0') {
            continue;
        }
        unsigned code = 0;
        if (escaped != 'u' || !hex4(p, end, code)) {
            return false;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (end - p < 2 || p[0] != '\\' || p[1] != 'u') {
                return false;
            }
            p += 2;
            if (!hex4(p, end, code) || code < 0xDC00 || code > 0xDFFF) {
                return false;
            }
        }
    }
    return false;
}

bool digits(char const*& p, char const* end)
{
    char const* const from = p;
    while (p != end && *p >= '0' && *p <= '9') {
        ++p;
    }
    return p != from;
}

// A number; like nlohmann's parser, one whose value overflows a double is
// refused.
bool number(char const*& p, char const* end)
{
    char const* const from = p;
    if (*p == '-') {
        ++p;
    }
    if (p != end && *p == '0') {
        ++p;
    } else if (!digits(p, end)) {
        return false;
    }
    if (p != end && *p == '.') {
        ++p;
        if (!digits(p, end)) {
            return false;
        }
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (!digits(p, end)) {
            return false;
        }
        return std::isfinite(std::strtod(std::string(from, p).c_str(), nullptr));
    }
    return p - from < 300 || std::isfinite(std::strtod(std::string(from, p).c_str(), nullptr));
}

bool word(char const*& p, char const* end, char const* literal)
{
    std::size_t const size = std::strlen(literal);
    if (static_cast<std::size_t>(end - p) < size || std::memcmp(p, literal, size) != 0) {
        return false;
    }
    p += size;
    return true;
}

// A value other than an array or object at `p` (not at the end).
bool scalar(char const*& p, char const* end)
{
    switch (*p) {
    case '"':
        return string(p, end);
    case 't':
        return word(p, end, "true");
    case 'f':
        return word(p, end, "false");
    case 'n':
        return word(p, end, "null");
    default:
        return number(p, end);
    }
}

// A member's name and its colon, from before the name's quote.
bool key(char const*& p, char const* end)
{
    return space(p, end) && *p == '"' && string(p, end) && take(p, end, ':');
}

} // namespace

bool parses(char const* json, std::size_t length)
{
    if (json == nullptr) {
        return true;
    }
    char const* p = json;
    char const* const end = json + length;
    std::string open; // the '[' and '{' around the next value
    for (;;) {
        if (!space(p, end)) {
            return false;
        }
        if (*p == '[' || *p == '{') {
            char const kind = *p++;
            char const close = kind == '[' ? ']' : '}';
            if (!space(p, end)) {
                return false;
            }
            if (*p != close) {
                open.push_back(kind);
                if (kind == '{' && !key(p, end)) {
                    return false;
                }
                continue;
            }
            ++p;
        } else if (!scalar(p, end)) {
            return false;
        }
        // After a value: close what it ends, then a comma or the end.
        for (;;) {
            if (open.empty()) {
                space(p, end);
                return p == end;
            }
            if (!space(p, end)) {
                return false;
            }
            char const c = *p++;
            if (c == ',') {
                if (open.back() == '{' && !key(p, end)) {
                    return false;
                }
                break;
            }
            if (c != (open.back() == '[' ? ']' : '}')) {
                return false;
            }
            open.pop_back();
        }
    }
}

std::string language_folder()
{
    char const* const from_environment = std::getenv("VELMOR_FUZZ_LANGUAGE_DIR");
    return from_environment != nullptr ? from_environment : VELMOR_FUZZ_LANGUAGE_DIR;
}

std::string engine_options(nlohmann::json const& extra)
{
    nlohmann::json options{{"root_path", language_folder()}, {"zorvik", language_folder()}};
    if (extra.is_object()) {
        for (auto const& [key, value] : extra.items()) {
            options[key] = value;
        }
    }
    return options.dump();
}

EnglishEngine::EnglishEngine()
{
    if (!std::filesystem::exists(std::filesystem::path(language_folder()) / "english.language")) {
        std::fprintf(stderr, "fuzz: no English data in %s (scripts/make-english.sh, or set VELMOR_FUZZ_LANGUAGE_DIR)\n",
                     language_folder().c_str());
        std::exit(1);
    }
    std::string const options = engine_options(nullptr);
    nox_exception error = cleared();
    engine = nox_api_get_engine(options.c_str(), options.size(), &error);
    char const analyzer_options[] = R"({"language": "english"})";
    analyzer = engine != nullptr ? nox_api_get_analyzer(engine, analyzer_options, sizeof analyzer_options - 1, &error)
                                 : nullptr;
    if (analyzer == nullptr) {
        finding("the English analyzer", error);
    }
}

EnglishEngine& english()
{
    static EnglishEngine instance;
    return instance;
}

} // namespace velmor_fuzz
