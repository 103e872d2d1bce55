/*
 * Reads an analysis result from JSON text straight into annotations, without building a JSON tree,
 * and answers false once the text leaves the shape it knows. PullReader goes down from the top
 * object through document, sentences, members, readings and attributes, with all its methods
 * moving one shared cursor forward. Sentences gather in pending lists and reach the result only
 * after the whole text has been accepted, so a refusal leaves the result as it was. The result
 * must already hold an annotation list.
 */
#include "analysis/result_json_pull_reader.hpp"

#include "analysis/analyzer.hpp"
#include "document/annotation.hpp"
#include "foundation/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox {
namespace {

// Thrown where the text leaves the usual shape; never leaves this unit.
struct Unusual {};

// Being noreturn, it lets callers go on without a return or break after a failed check.
[[noreturn]] void give_up()
{
    throw Unusual{};
}

// Deeper component readings are left to the tree reader.
constexpr int max_pulled_reading_depth = 64;
// Longer integers may not fit 64 bits, which the JSON library reads as
// floating values.
constexpr int max_integer_digits = 18;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Sentences read but not yet handed over; destroyed when reading gives up.
struct PendingSentences {
    PendingSentences() = default;
    // The destructor destroys the sentences, so just one object may hold them.
    PendingSentences(PendingSentences const&) = delete;
    PendingSentences& operator=(PendingSentences const&) = delete;
    ~PendingSentences() { destroy_annotations(list); }

    // Takes each sentence out before passing it on, so the destructor finds an empty list and the
    // target is the owner. The order is kept.
    void move_to(AnnotationCollection& target)
    {
        while (Annotation* const sentence = list.pop_front()) {
            target.push_back(sentence);
        }
    }

    AnnotationCollection list;
};

struct AttributeMember {
    std::string key;
    std::vector<std::string> values;
};

// Works on the caller's bytes in place, so the text must outlive the reader. Each method starts at
// the cursor and leaves it just behind what it consumed; there is no way back after a failed
// check, which is why failures throw. The string and vector members are scratch space reused from
// value to value.
class PullReader {
public:
    explicit PullReader(std::string_view text) : at_(text.data()), stop_(text.data() + text.size()) {}

    void read(JsonToResult& result);

private:
    // The next byte after white space (not consumed); NUL at the end.
    char next()
    {
        while (at_ != stop_) {
            char const c = *at_;
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
                return c;
            }
            ++at_;
        }
        return '\0';
    }
    void expect(char c)
    {
        if (next() != c) {
            give_up();
        }
        ++at_;
    }
    // Opens an array or object; false when it is empty (and then consumed).
    bool open(char opening, char closing)
    {
        expect(opening);
        // On true the cursor rests at the first element, which is why callers read in a do-while
        // loop that ends with more().
        if (next() == closing) {
            ++at_;
            return false;
        }
        return true;
    }
    // After an element: true at a ',' (consumed), false at `closing` (consumed).
    bool more(char closing)
    {
        char const c = next();
        // A trailing comma is refused by the caller's next read, since a closing bracket starts no
        // element.
        if (c == ',') {
            ++at_;
            return true;
        }
        if (c != closing) {
            give_up();
        }
        ++at_;
        return false;
    }
    // Skips the remaining elements of an array, up to and with its ']'.
    void finish_array()
    {
        // Call it only after a complete element. It lets arrays carry further elements that this
        // reader has no use for.
        while (more(']')) {
            skip_value();
        }
    }

    void literal(std::string_view word);
    std::int64_t integer();
    std::int32_t number();
    void read_string(std::string& out);
    template <bool Keep>
    void scan_string(std::string* out);
    template <bool Keep>
    void unicode_escape(std::string* out);
    unsigned hex4();
    void skip_value();
    void skip_key();

    void read_document(PendingSentences& sentences);
    void read_sentences(AnnotationCollection& sentences);
    void read_sentence(AnnotationCollection& sentences);
    void read_members(AnnotationCollection& list);
    void read_readings(std::vector<MorphData>& into, int depth);
    void read_attributes(Concept& concept_);

    char const* at_;
    // One past the last byte; the text needs no terminating NUL, so each read through at_ is
    // guarded by a comparison with it.
    char const* const stop_;
    // Overwritten by nested reads, such as those of token properties, so a key must be compared
    // before its value is read.
    std::string key_;
    std::string stem_;
    std::string pos_;
    // Never shrinks: entries beyond the current object's member count are leftovers kept for their
    // buffers.
    std::vector<AttributeMember> members_;
    std::vector<std::size_t> order_;
    // The closing brackets skip_value still waits for, innermost last.
    std::vector<char> nesting_;
};

void PullReader::literal(std::string_view word)
{
    // The length is compared first so that the view cannot reach past the end of the text.
    if (static_cast<std::size_t>(stop_ - at_) < word.size() || std::string_view(at_, word.size()) != word) {
        give_up();
    }
    at_ += word.size();
}

// An integer without fraction or exponent, of at most 18 digits.
std::int64_t PullReader::integer()
{
    // Skips no white space itself: callers have called next() before.
    bool const negative = at_ != stop_ && *at_ == '-';
    if (negative) {
        ++at_;
    }
    if (at_ == stop_ || !is_digit(*at_)) {
        give_up();
    }
    std::int64_t value = 0;
    // A leading zero ends the number: in "012" the cursor stops at '1', where the caller finds
    // neither ',' nor a closing bracket and gives up.
    if (*at_ == '0') {
        ++at_;
    } else {
        int digits = 0;
        while (at_ != stop_ && is_digit(*at_)) {
            // Eighteen nines are below the 64-bit limit of about 9.2 * 10^18, so neither the
            // multiplication nor the negation can overflow.
            if (++digits > max_integer_digits) {
                give_up();
            }
            value = value * 10 + (*at_ - '0');
            ++at_;
        }
    }
    if (at_ != stop_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) {
        give_up();
    }
    return negative ? -value : value;
}

// A number as the tree reader converts it: an integer wraps to 32 bits, a
// boolean reads as 0 or 1.
std::int32_t PullReader::number()
{
    char const c = next();
    if (c == 't') {
        literal("true");
        return 1;
    }
    if (c == 'f') {
        literal("false");
        return 0;
    }
    // Keeps the low 32 bits: 4294967297, which is 2^32 + 1, becomes 1.
    return static_cast<std::int32_t>(integer());
}

void PullReader::read_string(std::string& out)
{
    // The old content is dropped first, so reused scratch strings can be passed in.
    out.clear();
    expect('"');
    scan_string<true>(&out);
}

// The rest of a string after its opening quote, checked as the JSON library
// checks it: no control byte, valid escapes and surrogate pairs, valid UTF-8.
template <bool Keep>
void PullReader::scan_string(std::string* out)
{
    // Each round takes a run of plain bytes as a whole, then deals with the byte that ended it:
    // the closing quote, a backslash, or something that is not allowed.
    for (;;) {
        char const* const run = at_;
        bool wide = false;
        while (at_ != stop_) {
            auto const byte = static_cast<unsigned char>(*at_);
            if (byte < 0x20 || byte == '"' || byte == '\\') {
                break;
            }
            // Remembers whether the run holds a byte outside ASCII; runs without one skip the
            // UTF-8 check.
            wide |= byte >= 0x80;
            ++at_;
        }
        // Runs end at ASCII bytes, which never cut a UTF-8 sequence.
        if (wide && !string::unicode::is_utf8(std::string_view(run, static_cast<std::size_t>(at_ - run)))) {
            give_up();
        }
        if constexpr (Keep) {
            out->append(run, at_);
        }
        // The text ended inside the string, or a raw control byte stands in it.
        if (at_ == stop_ || static_cast<unsigned char>(*at_) < 0x20) {
            give_up();
        }
        // Only a quote or a backslash can be here; either is consumed, and a backslash goes on to
        // its escape below.
        if (*at_++ == '"') {
            return;
        }
        if (at_ == stop_) {
            give_up();
        }
        char plain = 0;
        switch (*at_++) {
        case '"':
            plain = '"';
            break;
        case '\\':
            plain = '\\';
            break;
        case '/':
            plain = '/';
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u':
            unicode_escape<Keep>(out);
            // The code point has been appended already, so the push of a plain character below
            // must be passed over.
            continue;
        default:
            give_up();
        }
        if constexpr (Keep) {
            out->push_back(plain);
        }
    }
}

unsigned PullReader::hex4()
{
    // Checked once for all four digits, so the loop can advance without looking at the end.
    if (stop_ - at_ < 4) {
        give_up();
    }
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        char const c = *at_++;
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            give_up();
        }
        // Most significant digit first: "00e9" runs through 0, 0, 14 and 14 * 16 + 9 = 233.
        value = value * 16 + digit;
    }
    return value;
}

// After "\u": a code point, a high surrogate only with its low one.
template <bool Keep>
void PullReader::unicode_escape(std::string* out)
{
    std::uint32_t code_point = hex4();
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
        if (stop_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') {
            give_up();
        }
        at_ += 2;
        std::uint32_t const low = hex4();
        if (low < 0xDC00 || low > 0xDFFF) {
            give_up();
        }
        // Ten bits come from each half: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
    } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
        give_up();
    }
    if constexpr (Keep) {
        string::append_utf8(*out, code_point);
    }
}

void PullReader::skip_key()
{
    expect('"');
    // Nothing is kept, so the null target is never touched.
    scan_string<false>(nullptr);
    expect(':');
}

// Checks and skips one value of any shape, without recursion.
void PullReader::skip_value()
{
    // Open brackets are held in this vector, so deep nesting costs heap memory and not call stack.
    // In [1,{"a":2}] it holds "]" while 1 is read, "]}" while 2 is read, and is empty at the end.
    nesting_.clear();
    for (;;) {
        char const c = next();
        if (c == '{' || c == '[') {
            ++at_;
            char const closing = c == '{' ? '}' : ']';
            if (next() != closing) {
                nesting_.push_back(closing);
                if (closing == '}') {
                    skip_key();
                }
                // A container with content is not complete yet: go round again for its first
                // value, whose key has been skipped in the case of an object.
                continue;
            }
            // An empty container is a complete value, handled below like a text or a number.
            ++at_;
        } else if (c == '"') {
            ++at_;
            scan_string<false>(nullptr);
        } else if (c == 't') {
            literal("true");
        } else if (c == 'f') {
            literal("false");
        } else if (c == 'n') {
            literal("null");
        } else {
            // The limits of integer() hold for skipped values too: a fraction, an exponent or a
            // nineteenth digit in an ignored member still gives up on the whole text.
            integer();
        }
        // A value is complete: close what it completes, or go to the next
        // element.
        for (;;) {
            if (nesting_.empty()) {
                return;
            }
            char const after = next();
            if (after == nesting_.back()) {
                ++at_;
                nesting_.pop_back();
                continue;
            }
            if (after != ',') {
                give_up();
            }
            ++at_;
            // Inside an object the next element starts with a key, which has to go before its
            // value can be read.
            if (nesting_.back() == '}') {
                skip_key();
            }
            break;
        }
    }
}

// Keeps the sentences of the top level and those inside "document" apart, as the members may come
// in either order. Everything read stays in locals until the closing checks pass; a give_up on the
// way destroys both lists.
void PullReader::read(JsonToResult& result)
{
    PendingSentences top;
    PendingSentences inner;
    std::string language;
    std::string id;
    bool has_language = false;
    bool has_id = false;
    bool has_document = false;
    bool has_sentences = false;
    // An empty object has neither list: the tree reader reports it.
    if (!open('{', '}')) {
        give_up();
    }
    do {
        read_string(key_);
        expect(':');
        if (key_ == "language") {
            // A repeated member that this reader uses is left to the tree reader; repeats of
            // ignored members are not noticed.
            if (has_language) {
                give_up();
            }
            has_language = true;
            read_string(language);
        } else if (key_ == id_option) {
            if (has_id) {
                give_up();
            }
            has_id = true;
            read_string(id);
        } else if (key_ == document_key) {
            if (has_document) {
                give_up();
            }
            has_document = true;
            destroy_annotations(top.list); // "document" wins over "sentences"
            read_document(inner);
        } else if (key_ == sentences_key) {
            if (has_sentences) {
                give_up();
            }
            has_sentences = true;
            // The list is not wanted any more, but its syntax still has to be checked.
            if (has_document) {
                skip_value();
            } else {
                read_sentences(top.list);
            }
        } else {
            skip_value();
        }
    } while (more('}'));
    // Moves over trailing white space. The end is then tested by position, because next() also
    // returns NUL for a NUL byte within the text.
    next();
    if (at_ != stop_ || (!has_document && !has_sentences)) {
        give_up();
    }
    (has_document ? inner : top).move_to(*result.annotations);
    // A member the text does not have leaves the result's value as it is.
    if (has_language) {
        result.language = std::move(language);
    }
    if (has_id) {
        result.id = std::move(id);
    }
}

void PullReader::read_document(PendingSentences& sentences)
{
    // An empty document, or one without sentences, counts as present and gives no sentences, even
    // when the top level has some.
    if (!open('{', '}')) {
        return;
    }
    bool has_sentences = false;
    do {
        read_string(key_);
        expect(':');
        if (key_ == sentences_key) {
            if (has_sentences) {
                give_up();
            }
            has_sentences = true;
            read_sentences(sentences.list);
        } else {
            skip_value();
        }
    } while (more('}'));
}

void PullReader::read_sentences(AnnotationCollection& sentences)
{
    if (!open('[', ']')) {
        return;
    }
    do {
        read_sentence(sentences);
    } while (more(']'));
}

void PullReader::read_sentence(AnnotationCollection& sentences)
{
    // A sentence is [type, begin, end, [members], {attributes}, ...]. The type is read but not
    // used, and whatever follows the members is optional.
    expect('[');
    number();
    expect(',');
    // The cast undoes the sign of the 32-bit wrap: 4294967295 is read as -1 and becomes 4294967295
    // again.
    auto const begin = static_cast<std::uint32_t>(number());
    expect(',');
    auto const end = static_cast<std::uint32_t>(number());
    expect(',');
    auto sentence = std::make_unique<Sentence>(begin, end);
    auto* const head = new Concept("Sentence", begin, end);
    // The head concept goes in before the members, so it is first in the list; the pointer is kept
    // for the attributes, which come after the members in the text.
    sentence->annotations.push_back(head);
    read_members(sentence->annotations);
    if (more(']')) {
        read_attributes(*head);
        finish_array();
    }
    // Until here the unique_ptr holds the sentence, so giving up halfway does not leak it.
    sentences.push_back(sentence.release());
}

void PullReader::read_members(AnnotationCollection& list)
{
    if (!open('[', ']')) {
        return;
    }
    // Cleared by the first concept of whatever uri; tokens before it do not count. A later
    // "Sentence" concept is thus kept like any other.
    bool first_concept = true;
    do {
        expect('[');
        std::int32_t const type = number();
        expect(',');
        auto const begin = static_cast<std::uint32_t>(number());
        expect(',');
        auto const end = static_cast<std::uint32_t>(number());
        if (type == annotation_token) {
            expect(',');
            auto token = std::make_unique<Token>(std::string(), begin, end);
            read_string(token->literal);
            expect(',');
            if (open('[', ']')) {
                do {
                    read_string(key_);
                    token->properties.insert(key_);
                } while (more(']'));
            }
            expect(',');
            read_readings(token->morph_data.edit(), 0);
            // A token array may go on after its readings; the rest is checked and dropped.
            finish_array();
            list.push_back(token.release());
        } else if (type == annotation_concept) {
            expect(',');
            std::string uri;
            read_string(uri);
            // The sentence holds its "Sentence" concept already.
            bool const skip = first_concept && uri == "Sentence";
            first_concept = false;
            if (skip) {
                // This also passes over the attributes of the inner concept: the head gets its
                // attributes from the sentence's own array.
                finish_array();
                // In a do-while loop continue goes to the condition, so more() still consumes the
                // ',' or ']' after this member.
                continue;
            }
            auto concept_ = std::make_unique<Concept>(std::move(uri), begin, end);
            if (more(']')) {
                read_attributes(*concept_);
                finish_array();
            }
            list.push_back(concept_.release());
        } else {
            // Members of other types need the three leading numbers too, but leave nothing in the
            // list.
            finish_array();
        }
    } while (more(']'));
}

void PullReader::read_readings(std::vector<MorphData>& into, int depth)
{
    // The outermost readings have depth 0, so depth 64 is still read and 65 gives up. This bounds
    // the recursion.
    if (depth > max_pulled_reading_depth) {
        give_up();
    }
    if (!open('[', ']')) {
        return;
    }
    do {
        expect('[');
        read_string(stem_);
        expect(',');
        read_string(pos_);
        // A reading starts with its stem and then its part of speech, while the constructor takes
        // them the other way round. The reference stays valid in the loop below because nested
        // calls add to reading.components, not to this vector.
        MorphData& reading = into.emplace_back(pos_, stem_, 1.0);
        // What follows is told apart by its first byte, in any order: a text is a property, an
        // array holds component readings, and other values are skipped.
        while (more(']')) {
            char const c = next();
            if (c == '"') {
                read_string(reading.properties.emplace_back());
            } else if (c == '[') {
                read_readings(reading.components, depth + 1);
            } else {
                skip_value();
            }
        }
    } while (more(']'));
}

// Values are an array of texts, one text or null. The keys are added in
// ascending order; of a repeated key only its last member counts, as in the
// JSON library's objects.
void PullReader::read_attributes(Concept& concept_)
{
    if (!open('{', '}')) {
        return;
    }
    std::size_t count = 0;
    do {
        // Takes the next slot, growing only when all are in use; the values of an earlier object
        // must be cleared before it is filled.
        if (count == members_.size()) {
            members_.emplace_back();
        }
        AttributeMember& member = members_[count++];
        member.values.clear();
        read_string(member.key);
        expect(':');
        char const c = next();
        if (c == '[') {
            if (open('[', ']')) {
                do {
                    read_string(member.values.emplace_back());
                } while (more(']'));
            }
        } else if (c == '"') {
            read_string(member.values.emplace_back());
        } else {
            // null gives a member without values, which adds nothing but still replaces an earlier
            // member of the same key. A number, boolean or object gives up.
            literal("null");
        }
    } while (more('}'));
    order_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        order_[i] = i;
    }
    // Sorts positions instead of the members themselves. The sort must be stable: equal keys keep
    // their order in the text, so the last of them is the one that counts.
    auto const key_less = [this](std::size_t a, std::size_t b) { return members_[a].key < members_[b].key; };
    std::stable_sort(order_.begin(), order_.end(), key_less);
    for (std::size_t i = 0; i < count; ++i) {
        // In sorted order "not less" means equal. For {"b":"1","a":"2","b":"3"} the order is 1, 0,
        // 2: "a" gets "2", position 0 is passed over, and "b" gets "3".
        if (i + 1 < count && !key_less(order_[i], order_[i + 1])) {
            continue; // a later member of the same key follows
        }
        AttributeMember const& member = members_[order_[i]];
        for (std::string const& value : member.values) {
            concept_.add(member.key, value, ConceptAttributeStoreType::automatic);
        }
    }
}

} // namespace

// False means that the text has to be read another way, not that it is invalid JSON. Only Unusual
// is caught; other exceptions, such as a failed allocation, pass through.
bool pull_result_json(JsonToResult& result, std::string_view text)
{
    try {
        PullReader(text).read(result);
        return true;
    } catch (Unusual const&) {
        return false;
    }
}

} // namespace nox
