/*
 * Tests, cuts, joins, cleans and escapes text byte by byte. The split_vector overloads end in
 * cut_at_char or cut_at_any and hand their pieces to add_piece; split_set shares the first cutter,
 * and both join forms share join_range. Several cleaners compact the string in place with a read
 * and a write index, while clean_and_trim and the cleanup_input pair go through the unicode
 * functions, whose exceptions pass on to the caller. The JSON part applies one escaping rule
 * twice, into a string and into a stream, so a change to one must be made in the other.
 */
#include "foundation/string_utils.hpp"

#include <cstring>

namespace nox::string {

bool starts_with(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(std::string_view text, std::string_view suffix) noexcept
{
    // The size test must come first: the subtraction is unsigned, and for a shorter text it would
    // wrap to a position at which compare throws, ending the program because of noexcept.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string_view trim_blanks_and_controls(std::string_view text) noexcept
{
    // Without the cast, bytes from 0x80 up are negative where char is signed and would pass the
    // test, so the ends of UTF-8 text would be eaten.
    auto const trimmed = [](char c) { return c == ' ' || static_cast<unsigned char>(c) <= 13; };
    std::size_t first = 0;
    while (first < text.size() && trimmed(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    // Stopping at first keeps a text made only of blanks from being counted twice; it ends as an
    // empty view. The result points into the caller's memory and lives no longer than that.
    while (last > first && trimmed(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

namespace {

char ascii_lower(char c)
{
    // Independent of the locale; bytes of multi-byte UTF-8 sequences pass unchanged, so accented
    // letters match only in the same case.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

bool iequals(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::size_t findn(std::string_view text, char ch, int n) noexcept
{
    if (n <= 0) {
        return 0;
    }
    std::size_t pos = 0;
    // The loop's ++pos steps past the match just counted. For "a,b,c" and n = 2 the first comma is
    // found at 1, the search resumes at 2 and answers 3. Resuming at the text's length is allowed
    // and finds nothing.
    for (int found = 0;; ++pos) {
        pos = text.find(ch, pos);
        if (pos == std::string_view::npos) {
            return text.size();
        }
        if (++found == n) {
            return pos;
        }
    }
}

namespace {

void add_piece(std::vector<std::string>& out, std::string_view piece, bool skip_empty)
{
    // The piece is copied into a string of its own, so the results do not depend on the memory
    // that was cut.
    if (!piece.empty() || !skip_empty) {
        out.emplace_back(piece);
    }
}

// One delimiter character: a run of delimiters is one cut.
template <typename Add>
void cut_at_char(std::string_view text, char ch, Add add)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t const pos = text.find(ch, start);
        if (pos == std::string_view::npos) {
            // After a trailing delimiter start equals the size, which substr accepts: the last
            // piece is then empty, not missing.
            add(text.substr(start));
            return;
        }
        add(text.substr(start, pos - start));
        start = pos + 1;
        // Skips the rest of the run, so no empty piece arises between two others: "a,,b" gives "a"
        // and "b", while ",,a" gives "" and "a".
        while (start < text.size() && text[start] == ch) {
            ++start;
        }
    }
}

// A list of delimiters: every delimiter is a cut. (With skip_empty a run of
// them is one cut, which gives the same pieces once the empty ones are gone.)
void cut_at_any(std::vector<std::string>& out, std::string_view text, char const* chars, bool skip_empty)
{
    // The terminating null is not part of the count, so a null byte inside the text is not taken
    // for a delimiter. With an empty list the whole text is one piece.
    std::size_t const count = std::strlen(chars);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (count != 0 && std::memchr(chars, text[i], count) != nullptr) {
            // Two neighbouring delimiters leave i equal to start, hence an empty piece: "a,;b" cut
            // at ",;" gives "a", "" and "b" unless skip_empty is set.
            add_piece(out, text.substr(start, i - start), skip_empty);
            start = i + 1;
        }
    }
    add_piece(out, text.substr(start), skip_empty);
}

std::string_view view_of(std::string::const_iterator begin, std::string::const_iterator end)
{
    // An empty range is answered apart because its iterator may be the string's end, which must
    // not be dereferenced to get a pointer.
    return begin == end ? std::string_view() : std::string_view(&*begin, static_cast<std::size_t>(end - begin));
}

} // namespace

void split_vector(std::vector<std::string>& out, std::string_view view, char ch, bool skip_empty)
{
    // Pieces are added behind what out already holds; a caller reusing a vector has to clear it
    // first.
    cut_at_char(view, ch, [&](std::string_view piece) { add_piece(out, piece, skip_empty); });
}

void split_vector(std::vector<std::string>& out, std::string::const_iterator begin, std::string::const_iterator end,
                  char ch, bool skip_empty)
{
    split_vector(out, view_of(begin, end), ch, skip_empty);
}

void split_vector(std::vector<std::string>& out, std::string::const_iterator begin, std::string::const_iterator end,
                  char const* chars, bool skip_empty)
{
    cut_at_any(out, view_of(begin, end), chars, skip_empty);
}

void split_vector(std::vector<std::string>& out, std::string const& text, char const* chars, bool skip_empty)
{
    cut_at_any(out, text, chars, skip_empty);
}

std::vector<std::string> split_vector(std::string const& text, char ch, bool skip_empty)
{
    std::vector<std::string> result;
    if (!text.empty()) {
        split_vector(result, std::string_view(text), ch, skip_empty);
    }
    return result;
}

std::vector<std::string> split_vector(std::string const& text, char const* chars, bool skip_empty)
{
    std::vector<std::string> result;
    if (!text.empty()) {
        cut_at_any(result, text, chars, skip_empty);
    }
    return result;
}

std::vector<std::string> split_vector(std::string::const_iterator begin, std::string::const_iterator end, char ch,
                                      bool skip_empty)
{
    std::vector<std::string> result;
    split_vector(result, view_of(begin, end), ch, skip_empty);
    return result;
}

void split_set(std::set<std::string>& out, std::string const& text, char ch)
{
    if (text.empty()) {
        return;
    }
    // Runs before the text is read, so text must not be an element of out. Equal pieces then
    // collapse into one, and the set's order replaces that of the text.
    out.clear();
    cut_at_char(text, ch, [&](std::string_view piece) { out.emplace(piece); });
}

namespace {

template <typename Container>
std::string join_range(Container const& items, std::string_view separator, int first, int last)
{
    auto const count = static_cast<long>(items.size());
    // Turns an index into a position from 0 to count. With three items -1 becomes 3, -2 becomes 2,
    // -5 becomes -1 and is raised to 0, and 9 is lowered to 3.
    auto const resolve = [count](long index) {
        if (index < 0) {
            index += count + 1;
        }
        return index < 0 ? 0 : (index > count ? count : index);
    };
    long const from = resolve(first);
    long const to = resolve(last);
    std::string result;
    // Also protects the size computed below: with no items, to - from - 1 would be negative and
    // turn into a huge unsigned number.
    if (from >= to) {
        return result;
    }
    auto begin = items.begin();
    // std::advance serves both containers, but on a set it walks element by element, so a late
    // first costs time in proportion.
    std::advance(begin, from);
    auto end = begin;
    std::advance(end, to - from);
    // n items need n - 1 separators. Adding up the lengths first lets the second pass append
    // without growing the result.
    std::size_t size = separator.size() * static_cast<std::size_t>(to - from - 1);
    for (auto it = begin; it != end; ++it) {
        size += it->size();
    }
    result.reserve(size);
    for (auto it = begin; it != end; ++it) {
        if (it != begin) {
            result.append(separator);
        }
        result.append(*it);
    }
    return result;
}

} // namespace

std::string join(std::vector<std::string> const& items, std::string_view separator, int first, int last)
{
    return join_range(items, separator, first, last);
}

std::string join(std::set<std::string> const& items, std::string_view separator, int first, int last)
{
    return join_range(items, separator, first, last);
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty()) {
        return;
    }
    std::size_t pos = text.find(from);
    if (pos == std::string::npos) {
        return;
    }
    // Built into a new text so that many replacements stay linear.
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    while (pos != std::string::npos) {
        // The text itself stays unchanged until the swap, so from and to may point into it.
        // Matches do not overlap: in "aaa", replacing "aa" by "b" takes the first two bytes,
        // searches on from 2 and gives "ba".
        result.append(text, start, pos - start);
        result.append(to);
        start = pos + from.size();
        pos = text.find(from, start);
    }
    result.append(text, start, std::string::npos);
    text.swap(result);
}

void clean_multi_spaces(std::string& text)
{
    // write never gets ahead of read, so only bytes already looked at are overwritten.
    std::size_t write = 0;
    for (std::size_t read = 0; read < text.size(); ++read) {
        // The last byte written is a space exactly when the last byte read was.
        if (text[read] == ' ' && write > 0 && text[write - 1] == ' ') {
            continue;
        }
        text[write++] = text[read];
    }
    text.resize(write);
}

void clean_dashes(std::string& text)
{
    std::size_t const size = text.size();
    std::size_t write = 0;
    std::size_t read = 0;
    while (read < size) {
        // The length test guards the two look-ahead bytes. A dash without a space on both sides,
        // as in "a-b" or "a -b", does not match and is copied.
        if (text[read] == ' ' && read + 3 <= size && text[read + 1] == '-' && text[read + 2] == ' ') {
            read += 3;
            // The space that replaces the match starts the next search.
            while (read + 2 <= size && text[read] == '-' && text[read + 1] == ' ') {
                read += 2;
            }
            text[write++] = ' ';
        } else {
            text[write++] = text[read++];
        }
    }
    text.resize(write);
}

void cleanup_crlf(std::string& text)
{
    std::size_t write = 0;
    for (char const c : text) {
        if (c != '\r' && c != '\n') {
            // Nothing takes the place of a line break, so "a\r\nb" becomes "ab".
            text[write++] = c;
        }
    }
    text.resize(write);
}

void clean_and_trim(std::string& text, unicode::EscapeSet const& set, unicode::ErrorCode* err)
{
    std::string decoded = unicode::detail::decode(text.data(), text.data() + text.size(), set, err);
    auto const trimmed = [](char c) { return c == ' ' || static_cast<unsigned char>(c) <= 0x0D; };
    std::size_t begin = 0;
    std::size_t end = decoded.size();
    while (begin < end && trimmed(decoded[begin])) {
        ++begin;
    }
    while (end > begin && trimmed(decoded[end - 1])) {
        --end;
    }
    // The tail goes first because both indexes refer to the untrimmed text; erasing the front
    // would shift end.
    decoded.erase(end);
    decoded.erase(0, begin);
    clean_multi_spaces(decoded);
    // Blanks that only this second decoding brings out stay as they are. text is assigned last, so
    // an exception from either decoding leaves it unchanged.
    text = unicode::detail::decode(decoded.data(), decoded.data() + decoded.size(), set, err);
}

std::string strip_quotes(std::string const& text)
{
    if (text.size() >= 2 && text[0] == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

namespace {

template <typename Convert>
std::string convert_code_points(std::string const& text, Convert convert)
{
    std::string result;
    // Enough for both converters used here, since they replace a code point only by an ASCII one,
    // which is never longer.
    result.reserve(text.size());
    char const* it = text.data();
    char const* const end = it + text.size();
    while (it != end) {
        append_utf8(result, convert(unicode::next(it, end)));
    }
    return result;
}

} // namespace

std::string cleanup_input(std::string const& text)
{
    return convert_code_points(text, [](std::uint32_t cp) { return nox_input_converter.map_or_self(cp); });
}

std::string cleanup_input_data(std::string const& text)
{
    // Not interchangeable with cleanup_input: this one also changes U+2019, which the table leaves
    // alone, but keeps the double quotes the table would change.
    return convert_code_points(text, [](std::uint32_t cp) { return cp == 0x2018 || cp == 0x2019 ? 0x27u : cp; });
}

} // namespace nox::string

namespace nox::json {

namespace {

// Bytes an escaped byte takes beyond its own one (0 when copied).
int extra_bytes(unsigned char c)
{
    switch (c) {
    case '"':
    case '\\':
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
        return 1;
    default:
        return c < 0x20 ? 5 : 0;
    }
}

} // namespace

void append_escaped(std::string& out, std::string_view text)
{
    std::size_t extra = 0;
    for (char const c : text) {
        extra += static_cast<std::size_t>(extra_bytes(static_cast<unsigned char>(c)));
    }
    // Text with nothing to escape is appended in one go, without the byte loop below.
    if (extra == 0) {
        out.append(text);
        return;
    }
    static char const hex[] = "0123456789abcdef";
    std::size_t pos = out.size();
    // Grown once to the exact final length, then filled by index. A text of 'a', '"' and 0x01 has
    // 3 bytes and 6 extra, and the loop writes 1 + 2 + 6 = 9. text must not point into out, as
    // this may move its memory.
    out.resize(pos + text.size() + extra);
    char* const data = &out[0];
    for (char const c : text) {
        auto const byte = static_cast<unsigned char>(c);
        char shorthand = 0;
        switch (byte) {
        case '"':
            shorthand = '"';
            break;
        case '\\':
            shorthand = '\\';
            break;
        case 0x08:
            shorthand = 'b';
            break;
        case 0x09:
            shorthand = 't';
            break;
        case 0x0A:
            shorthand = 'n';
            break;
        case 0x0C:
            shorthand = 'f';
            break;
        case 0x0D:
            shorthand = 'r';
            break;
        default:
            break;
        }
        if (shorthand != 0) {
            data[pos++] = '\\';
            data[pos++] = shorthand;
        } else if (byte < 0x20) {
            data[pos++] = '\\';
            data[pos++] = 'u';
            data[pos++] = '0';
            data[pos++] = '0';
            // The byte is below 0x20 here, so this digit is 0 or 1: 0x1F gives "1f".
            data[pos++] = hex[byte >> 4];
            data[pos++] = hex[byte & 0xF];
        } else {
            data[pos++] = c;
        }
    }
}

void write_escaped(std::ostream& out, std::string_view text)
{
    static char const hex[] = "0123456789abcdef";
    // Marks the first byte not yet written. Plain bytes only move at forward, and the stream is
    // called once for a whole run of them.
    char const* run = text.data();
    char const* const stop = text.data() + text.size();
    for (char const* at = run; at != stop; ++at) {
        auto const byte = static_cast<unsigned char>(*at);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        // Sends the plain bytes before this one, possibly none, and restarts the run behind it.
        // For ab"c the stream gets ab, then the escaped quote, then c from the write after the
        // loop.
        out.write(run, at - run);
        run = at + 1;
        char escape[6] = {'\\', 0, 0, 0, 0, 0};
        std::streamsize size = 2;
        switch (byte) {
        case '"':
            escape[1] = '"';
            break;
        case '\\':
            escape[1] = '\\';
            break;
        case 0x08:
            escape[1] = 'b';
            break;
        case 0x09:
            escape[1] = 't';
            break;
        case 0x0A:
            escape[1] = 'n';
            break;
        case 0x0C:
            escape[1] = 'f';
            break;
        case 0x0D:
            escape[1] = 'r';
            break;
        default:
            escape[1] = 'u';
            escape[2] = '0';
            escape[3] = '0';
            escape[4] = hex[byte >> 4];
            escape[5] = hex[byte & 0xF];
            size = 6;
            break;
        }
        out.write(escape, size);
    }
    out.write(run, stop - run);
}

std::string escape_string(std::string const& text)
{
    std::string result;
    append_escaped(result, text);
    return result;
}

} // namespace nox::json
