/*
 * Converts UTF-8 words: lower-casing, reducing letters to their base form, and joining capitalised
 * words into names. The word functions choose a policy and go through converted to
 * append_converted, which copies ASCII runs directly, answers most of U+0080..U+07FF from a table
 * per policy and calls the policy's map for the rest. The normalizing policies ask ICU for an NFKD
 * decomposition and fall back on nox_convert when there is none. The ICU normalizers are obtained
 * once per process and may be null, which compose and decompose test for.
 */
#include "foundation/case_folding.hpp"

#include "foundation/icu_normalizers.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unicode.hpp"

#include <unicode/uchar.h>

#include <iostream>

namespace nox::string {

namespace {

void report_init_failure(char const* what, UErrorCode status)
{
    std::cerr << "Could not init " << what << " 0x" << std::hex << static_cast<int>(status) << std::dec << "\n";
}

} // namespace

// ICU owns the returned singleton, so it must not be deleted. A failure is reported and becomes
// null.
UNormalizer2 const* init_decomposer()
{
    UErrorCode status = U_ZERO_ERROR;
    UNormalizer2 const* instance = unorm2_getNFKDInstance(&status);
    if (U_FAILURE(status) || instance == nullptr) {
        report_init_failure("unorm2_getNFKDInstance", status);
        return nullptr;
    }
    return instance;
}

icu::Normalizer2 const* init_composer()
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Normalizer2 const* instance = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || instance == nullptr) {
        report_init_failure("unorm2_getNFKCInstance", status);
        return nullptr;
    }
    return instance;
}

// The local static runs init_decomposer once, so a failure is reported once and lasts for the
// process. Functions here call this getter instead of reading the constant `decomposer`, which
// could still be null while other files' statics are being initialised.
UNormalizer2 const* get_decomposer()
{
    static UNormalizer2 const* const instance = init_decomposer();
    return instance;
}

icu::Normalizer2 const* get_composer()
{
    static icu::Normalizer2 const* const instance = init_composer();
    return instance;
}

UNormalizer2 const* const decomposer = get_decomposer();
icu::Normalizer2 const* const composer = get_composer();

icu::UnicodeString compose(icu::UnicodeString const& text)
{
    icu::Normalizer2 const* const normalizer = get_composer();
    if (normalizer == nullptr) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer->normalize(text, status);
    return U_FAILURE(status) ? text : result;
}

bool is_decomposed(icu::UnicodeString const& text)
{
    for (int32_t i = 0; i < text.length(); ++i) {
        if (is_decomposed(text.charAt(i))) {
            return true;
        }
    }
    return false;
}

namespace {

std::uint32_t lower(std::uint32_t c)
{
    return static_cast<std::uint32_t>(u_tolower(static_cast<UChar32>(c)));
}

// The NFKD decomposition of `c` in at most eight UTF-16 units. Returns the
// number of units, -1 for none, -2 when ICU fails (too long included).
int decompose(std::uint32_t c, UChar (&units)[CodePoints::capacity])
{
    UNormalizer2 const* const normalizer = get_decomposer();
    if (normalizer == nullptr) {
        return -1;
    }
    UErrorCode status = U_ZERO_ERROR;
    // A decomposition longer than the capacity counts as a failure: U+FDFA needs 18 units, so the
    // normalizing policies turn it into a space.
    int32_t const length = unorm2_getDecomposition(normalizer, static_cast<UChar32>(c), units,
                                                   static_cast<int32_t>(CodePoints::capacity), &status);
    if (U_FAILURE(status)) {
        return -2;
    }
    return length <= 0 ? -1 : length;
}

} // namespace

CodePoints ToLowerCharTraits::map(std::uint32_t c)
{
    return CodePoints(lower(c));
}

CodePoints NormalizeCharTraits::map(std::uint32_t c)
{
    if (c <= 0x7F) {
        return CodePoints(c);
    }
    UChar units[CodePoints::capacity];
    int const length = decompose(c, units);
    if (length == -2) {
        return CodePoints(0x20);
    }
    if (length < 0) {
        return CodePoints(nox_convert.map_or_self(c));
    }
    // Keeping just the first unit drops accents: U+00E9 decomposes to 'e' and U+0301 and gives
    // 'e'. A first unit above 0x7FFE, which covers every surrogate half, is discarded in favour of
    // `c`.
    return CodePoints(units[0] <= 0x7FFE ? units[0] : c);
}

CodePoints NormalizeToLowerCharTraits::map(std::uint32_t c)
{
    if (c <= 0x7F) {
        return CodePoints(lower(c));
    }
    UChar units[CodePoints::capacity];
    int const length = decompose(c, units);
    if (length == -2) {
        return CodePoints(0x20);
    }
    if (length < 0) {
        auto const found = nox_convert.find(c);
        // A table entry is used as it stands; lower-casing applies only to characters the table
        // lacks.
        return CodePoints(found != nox_convert.end() ? found->second : lower(c));
    }
    if (units[0] > 0x7FFE) {
        return CodePoints(c);
    }
    CodePoints result(lower(units[0]));
    // Further units are kept up to the first one above 0x7E: U+2122 gives "tm", while U+00BD ('1',
    // U+2044, '2') stops at "1".
    for (int i = 1; i < length && units[i] <= 0x7E; ++i) {
        result.push_back(lower(units[i]));
    }
    return result;
}

namespace {

// A code-point policy with its results for U+0080..U+07FF (Latin, Greek,
// Cyrillic, Hebrew, Arabic and their neighbours) computed once, so the common
// two-byte letters cost a table read instead of an ICU call. Entries with a
// result other than one code point are computed on every call.
template <typename Policy>
class TwoByteCache {
public:
    static constexpr std::uint32_t first = 0x80;
    static constexpr std::uint32_t last = 0x7FF;
    // Lies above U+10FFFF, so it cannot be mistaken for a code point.
    static constexpr std::uint32_t not_single = 0xFFFFFFFF;

    TwoByteCache()
    {
        for (std::uint32_t c = first; c <= last; ++c) {
            CodePoints const result = Policy::map(c);
            // Under NormalizeToLowerCharTraits U+0132 yields "ij", two code points, so it gets the
            // marker and append_mapped asks the policy again.
            single_[c - first] = result.size() == 1 ? result[0] : not_single;
        }
    }

    static TwoByteCache const& instance()
    {
        static TwoByteCache const cache;
        return cache;
    }

    // `c` must lie within first..last.
    std::uint32_t single(std::uint32_t c) const { return single_[c - first]; }

private:
    std::array<std::uint32_t, last - first + 1> single_{};
};

// Needs `c` to be at least 0x80: only the upper bound is tested, and a smaller value would wrap
// the table index. append_converted handles ASCII bytes beforehand.
template <typename Policy>
inline void append_mapped(std::string& out, std::uint32_t c, TwoByteCache<Policy> const& cache)
{
    if (c <= TwoByteCache<Policy>::last) {
        std::uint32_t const single = cache.single(c);
        if (single != TwoByteCache<Policy>::not_single) {
            append_utf8(out, single);
            return;
        }
    }
    for (std::uint32_t const mapped : Policy::map(c)) {
        append_utf8(out, mapped);
    }
}

} // namespace

// `text` must not view `out`, because an append may reallocate the buffer being read.
template <typename Policy>
void append_converted(std::string& out, std::string_view text)
{
    TwoByteCache<Policy> const& cache = TwoByteCache<Policy>::instance();
    char const* it = text.data();
    char const* const end = it + text.size();
    while (it != end) {
        auto const byte = static_cast<unsigned char>(*it);
        if (byte < 0x80) {
            // ASCII: copied, or lower-cased for the lowering policies.
            char const* run = it;
            while (run != end && static_cast<unsigned char>(*run) < 0x80) {
                ++run;
            }
            std::size_t const start = out.size();
            out.append(it, static_cast<std::size_t>(run - it));
            if (Policy::lowers_ascii) {
                for (std::size_t i = start; i < out.size(); ++i) {
                    char& c = out[i];
                    if (c >= 'A' && c <= 'Z') {
                        c = static_cast<char>(c + ('a' - 'A'));
                    }
                }
            }
            it = run;
            continue;
        }
        append_mapped(out, unicode::next(it, end), cache);
    }
}

// The template's body is visible only here, so other files can link just these instantiations; a
// new policy needs its own line.
template void append_converted<ToLowerCharTraits>(std::string&, std::string_view);
template void append_converted<NormalizeCharTraits>(std::string&, std::string_view);
template void append_converted<NormalizeToLowerCharTraits>(std::string&, std::string_view);

namespace {

template <typename Policy>
std::string converted(std::string_view text)
{
    std::string result;
    // An estimate, not a limit: U+023A takes two bytes, its lower case U+2C65 three.
    result.reserve(text.size());
    append_converted<Policy>(result, text);
    return result;
}

} // namespace

std::string to_lower(std::string_view text)
{
    return converted<ToLowerCharTraits>(text);
}

std::string lowercase_word(std::string_view text)
{
    return converted<ToLowerCharTraits>(text);
}

std::string normalize_word_keep_case(std::string_view text)
{
    return converted<NormalizeCharTraits>(text);
}

std::string normalize_word(std::string_view text)
{
    return converted<NormalizeToLowerCharTraits>(text);
}

bool starts_with_lowercase(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    char const* it = text.data();
    return u_islower(static_cast<UChar32>(unicode::next(it, it + text.size())));
}

// Lowers just the first character: "NATO" becomes "nATO". Without a leading capital it returns
// false and leaves `out` alone. The result is built apart and swapped in last, so `text` may view
// `out`.
bool lower_initial_cap_word(std::string_view text, std::string& out)
{
    char const* it = text.data();
    char const* const end = it + text.size();
    std::uint32_t const first = unicode::next(it, end);
    if (!u_isupper(static_cast<UChar32>(first))) {
        return false;
    }
    std::string result;
    result.reserve(text.size() + 4);
    append_utf8(result, lower(first));
    result.append(it, static_cast<std::size_t>(end - it));
    out.swap(result);
    return true;
}

namespace {

// The capitalisation walk shared by camel_case_word and uri_camel_case_word.
// With `keep_inner_capitals`, capitals inside a word are lower-cased only
// until the word has shown a character that is not one.
std::string camel_case(std::string_view text, char separator, bool keep_inner_capitals)
{
    std::string result;
    result.reserve(text.size());
    char const* it = text.data();
    char const* const end = it + text.size();
    bool word_start = true;
    bool seen_other = false;
    while (it != end) {
        std::uint32_t const c = unicode::next(it, end);
        auto const cp = static_cast<UChar32>(c);
        if (word_start) {
            // The first character does not set seen_other, so "iPhone" becomes "Iphone" even with
            // `keep_inner_capitals`: no non-capital has been counted when the P arrives.
            append_utf8(result, u_islower(cp) ? static_cast<std::uint32_t>(u_toupper(cp)) : c);
            word_start = false;
            seen_other = false;
        } else if (c == ' ' || c == '-') {
            if (separator != 0) {
                result.push_back(separator);
            }
            word_start = true;
        } else if (c == '.') {
            result.push_back('.');
            word_start = true;
        } else if (keep_inner_capitals && seen_other) {
            // "McDonald" keeps its D here, since the 'c' set seen_other; without
            // `keep_inner_capitals` it becomes "Mcdonald".
            append_utf8(result, c);
        } else if (u_isupper(cp)) {
            append_utf8(result, lower(c));
        } else {
            append_utf8(result, c);
            seen_other = true;
        }
    }
    return result;
}

} // namespace

std::string camel_case_word(std::string_view text, char separator)
{
    return camel_case(text, separator, false);
}

std::string uri_camel_case_word(std::string_view text, char separator)
{
    return camel_case(text, separator, true);
}

// Accents go first, then the words are capitalised and, with separator 0, joined directly: "café
// noir" becomes "CafeNoir".
std::string make_uri(std::string_view text)
{
    return uri_camel_case_word(normalize_word_keep_case(text), 0);
}

// `flag` keeps the caller's value except in two cases: 2 when normalizing changed an entry without
// '-' or '_', 1 when the first such character stands between spaces. Later ones are not examined:
// in "a-b - c" the first is at index 1, right after 'a', so clean_dashes is not called.
std::string cleanup_normalized_entry(std::string_view text, int& flag)
{
    std::string result = normalize_word(text);
    std::size_t const p = result.find_first_of("-_");
    if (p == std::string::npos) {
        if (result != text) {
            flag = 2;
        }
    } else if (p > 0 && result[p - 1] == ' ' && p + 1 < result.size() && result[p + 1] == ' ') {
        clean_dashes(result);
        flag = 1;
    }
    return result;
}

} // namespace nox::string
