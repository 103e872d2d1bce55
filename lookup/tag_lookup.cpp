/*
 * Turns a text that starts with '#' or '@' into readings against a tag lexicon; other texts give
 * none and never touch the lexicon. up() cuts the text into words with is_camelcase, and the first
 * byte of the first word then picks the path. A lower-case start goes to the section search over
 * the whole tag, other starts to a walk per word whose results are joined into one reading. Both
 * paths get the network through prepared(), which throws when there is none. Walk results live in
 * locals of the call.
 */
#include "lookup/tag_lookup.hpp"

#include "foundation/exception.hpp"
#include "foundation/unicode.hpp"
#include "lookup/compound_lookup.hpp"
#include "lookup/compound_split.hpp"
#include "lookup/prepared_network.hpp"

#include <unicode/uchar.h>

#include <sstream>

namespace nox::afst {

namespace {

using Range = std::pair<char const*, char const*>;

bool is_lower(std::uint32_t c)
{
    return u_islower(static_cast<UChar32>(c));
}
bool is_upper(std::uint32_t c)
{
    return u_isupper(static_cast<UChar32>(c));
}
bool is_digit(std::uint32_t c)
{
    return u_isdigit(static_cast<UChar32>(c));
}

// The first byte of a part as a signed character (the byte at its position
// for an empty part); bytes of 0x80 and more count as neither.
char first_byte(Range const& part, char const* text_end)
{
    return part.first < text_end ? *part.first : '\0';
}

} // namespace

// The result refers to a function static, so it stays valid for the whole of up() and the calls it
// makes. Comparing one byte is enough because '#' and '@' are ASCII.
std::string const& get_tag_property(std::string const& text)
{
    static std::string const hash_tag = "#+hash-tag";
    static std::string const mention = "#+add-tag";
    static std::string const none;
    if (text.empty()) {
        return none;
    }
    if (text.front() == '#') {
        return hash_tag;
    }
    if (text.front() == '@') {
        return mention;
    }
    return none;
}

bool is_tag_begin_char(unsigned long c)
{
    return c == '#' || c == '@';
}

bool all_caps(std::pair<char const*, char const*> range)
{
    char const* it = range.first;
    while (it != range.second) {
        // A code point without case fails too, so a '-' or a digit makes the range not all caps.
        // The range must end on a code point boundary, or the loop would not meet its end.
        if (!is_upper(nox::string::unicode::next(it, range.second))) {
            return false;
        }
    }
    return true;
}

std::vector<std::pair<char const*, char const*>> is_camelcase(std::string const& text)
{
    std::vector<Range> parts;
    if (text.size() < 2) {
        return parts;
    }
    char const* const end = text.data() + text.size();
    char const* p = text.data();
    nox::string::unicode::next(p, end); // the tag character
    char const* part = p;
    bool first = true;
    while (p != end) {
        std::uint32_t const c = nox::string::unicode::next(p, end);
        // The last code point has no follower to compare with, so it closes the open part whatever
        // its class. This also means that a text with anything behind the tag character yields at
        // least one part.
        if (p == end) {
            parts.emplace_back(part, end);
            break;
        }
        // The follower is read through its own pointer, so p stays just behind c, which is where a
        // cut falls.
        char const* after_d = p;
        std::uint32_t const d = nox::string::unicode::next(after_d, end);
        if (c == '_') {
            // '_' is one byte, so p - 1 is its start and the part ends before it: "#AB_C" gives
            // "AB" and "C".
            parts.emplace_back(part, p - 1);
            part = p;
        } else if (is_lower(c)) {
            // A single lower-case letter at the very start stays with what follows: "#iPhone"
            // remains one part, "iPhone", and up() then sends it to the section search.
            if (!is_lower(d) && !first) {
                parts.emplace_back(part, p);
                part = p;
            }
        } else if (is_upper(c)) {
            if (!is_upper(d) && is_digit(d)) {
                parts.emplace_back(part, p);
                part = p;
            } else if (is_upper(d) && after_d != end) {
                char const* after_e = after_d;
                // The last capital of a run belongs to the word it begins. In "#NASALaunch", with
                // c the second 'A', d is 'L' and the code point after it is 'a', so the cut gives
                // "NASA" and "Launch".
                if (is_lower(nox::string::unicode::next(after_e, end))) {
                    parts.emplace_back(part, p);
                    part = p;
                    // Stepping over d skips only a turn that would cut nothing, since d is upper
                    // case and its follower lower case.
                    p = after_d;
                }
            }
        } else if (is_digit(c)) {
            if (!is_digit(d)) {
                parts.emplace_back(part, p);
                part = p;
            }
        } else if (c == '#') {
            // Restarting the part keeps a second tag character out of the words: "##Foo" gives
            // "Foo".
            part = p;
        }
        first = false;
    }
    return parts;
}

TagLookup::TagLookup(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter)
    : TagLookup(prepare_in_place(std::move(network)), std::move(converter))
{}

TagLookup::TagLookup(std::shared_ptr<PreparedNetwork const> network, std::shared_ptr<ILookupConverter> converter)
    : lexicon_(std::move(network), std::move(converter))
{}

TagLookup::TagLookup(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter)
    : TagLookup(std::make_shared<AFst>(std::move(network)), std::move(converter))
{}

PreparedNetwork const& TagLookup::prepared() const
{
    // prepare_in_place returns null for a null network, and that case is reported here, once a tag
    // text needs the lexicon.
    if (!lexicon_.prepared_network()) {
        std::ostringstream message;
        message << "tag lookup: no tag lexicon was loaded for this lookup";
        throw nox::Exception(message);
    }
    return *lexicon_.prepared_network();
}

std::vector<std::string> TagLookup::up(std::string const& text)
{
    std::string const& property = get_tag_property(text);
    if (property.empty()) {
        return {};
    }
    std::vector<Range> const parts = is_camelcase(text);
    char const* const text_end = text.data() + text.size();
    // Only a lone tag character leaves no parts.
    if (parts.empty()) {
        return section_path(text, property);
    }
    char const first = first_byte(parts.front(), text_end);
    // Where char is signed, the lead byte of a multi-byte letter is negative and goes to the word
    // path, as its case cannot be told from one byte.
    if (first >= 0 && is_lower(static_cast<unsigned char>(first))) {
        return section_path(text, property);
    }
    return camel_case_path(text, parts, property);
}

std::vector<std::string> TagLookup::section_path(std::string const& text, std::string const& property) const
{
    PreparedNetwork const& prepared = this->prepared();
    char const* const end = text.data() + text.size();
    char const* start = text.data() + 1;
    // Skips a doubled tag character, so "##foo" is searched as "foo"; the size test keeps the
    // decoder from being called at the end of the text.
    if (text.size() > 1) {
        char const* after = start;
        if (is_tag_begin_char(nox::string::unicode::next(after, end))) {
            start = after;
        }
    }
    ResultsMementoV2 memento;
    utf8_iterator::match_section_skip_numbers(memento, prepared, start, start, end, max_level);
    // Only the sign of the score matters here: a negative one rejects the tag, otherwise each
    // split left in the memento becomes a reading.
    if (memento.splits.empty() || get_most_likely_components(text, memento.splits) < 0) {
        return {};
    }
    std::vector<std::string> readings;
    readings.reserve(memento.splits.size());
    for (Sections const& split : memento.splits) {
        readings.push_back(property + construct_stem_v2(text, split));
    }
    return readings;
}

std::vector<std::string> TagLookup::camel_case_path(std::string const& text, std::vector<Range> const& parts,
                                                    std::string const& property) const
{
    // The generic lambda is compiled once per graph type, so the same word walk serves the arc
    // array and the network in place.
    return prepared().with_graph([&](auto const& graph) { return camel_case_readings(graph, text, parts, property); });
}

template <typename Graph>
std::vector<std::string> TagLookup::camel_case_readings(Graph const& network, std::string const& text,
                                                        std::vector<Range> const& parts,
                                                        std::string const& property) const
{
    std::shared_ptr<ILookupConverter> const& converter = lexicon_.converter();
    char const* const text_end = text.data() + text.size();

    // The word walk of a tag word, its texts appended in the order found.
    std::vector<std::string> found;
    ResultCollectorUnsorted collector(found);
    // Graph and labels must come from the same prepared network, because the arcs' labels index
    // its tables. One walker serves all parts and appends to `found` through the collector.
    AFSTBaseMatcher<Graph, ResultCollectorUnsorted> walker(network, prepared().labels(), collector);
    // Walks `word`; keeps the first text the walk adds. False when it adds none.
    auto walk_keep_first = [&](char const* begin, char const* end) {
        std::size_t const n = found.size();
        walker.match(begin, end);
        if (found.size() > n) {
            // Earlier parts' texts lie before n and stay: with n = 2 and three texts added, the
            // size goes from 5 back to 3.
            found.resize(n + 1);
            return true;
        }
        return false;
    };

    for (Range const& part : parts) {
        std::string_view const word(part.first, static_cast<std::size_t>(part.second - part.first));
        // first_byte would return the byte at an empty part's position, which belongs to the text
        // behind it, hence the separate test.
        char const first = part.first != part.second ? first_byte(part, text_end) : '\0';
        if (first >= '0' && first <= '9') {
            found.emplace_back(std::string(word) + "+Num-Std");
            continue;
        }
        if (walk_keep_first(part.first, part.second)) {
            continue;
        }
        bool const caps = all_caps(part);
        // The size counts bytes. An unknown "NASA" (4) is labelled at once, while an unknown "USA"
        // (3) is first tried through the converter and gets the same label below if that fails.
        if (caps && word.size() != 3) {
            found.emplace_back(std::string(word) + "+Nn-Std+all-cap");
            continue;
        }
        if (converter) {
            // The walk reads the bytes of `converted`, so it must stay alive until the walk
            // returns; the fallback below uses the word as written.
            std::string const converted = (*converter)(std::string(word));
            if (walk_keep_first(converted.data(), converted.data() + converted.size())) {
                continue;
            }
        }
        found.emplace_back(std::string(word) + (caps ? "+Nn-Std+all-cap" : "+Nn-Std+TLNF"));
    }

    // Each part has left exactly one text in `found`, in order. With "NASA" unknown to the lexicon
    // and no converter, "#NASA19" reads "#+hash-tag#NASA+Nn-Std+all-cap#19+Num-Std".
    std::string reading = property;
    for (std::string const& analysis : found) {
        reading.push_back('#');
        reading.append(analysis);
    }
    return {reading};
}

} // namespace nox::afst
