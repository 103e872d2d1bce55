#ifndef VELMOR_RESULT_READER_HPP
#define VELMOR_RESULT_READER_HPP
// Reads a result JSON into the class wrapper's annotation model
// (velmor_annotations.hpp). The shapes accepted are the library's own result
// JSON reader's; what this reader builds differs from it:
// - no "Sentence" concept is made; one in the JSON is read like any other
//   concept, and a sentence's attributes (its element 4) are not read;
// - a concept's attributes are pairs in the order read, duplicates kept;
// - no end markers, end-of-stream markers or sentence index;
// - the language and the id are returned (a Results keeps the language only).
// Errors: a value that is not an object, or an object with neither
// "document" nor "sentences", raises std::runtime_error "Invalid document
// object, missing 'sentence' section."; malformed JSON, values of the wrong
// type and arrays shorter than the elements read raise the JSON library's
// errors; readings nested deeper than max_reading_depth levels raise
// std::runtime_error. Sentences appended before an error stay in the list.
// A text of the usual shape read into an empty list goes straight into the
// model; any other text, and every error, through the JSON library's tree.
// Header-only.

#include "velmor_annotations.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::common {

// What one reading gives: the sentences go to `annotations` (not owned).
struct JsonToResult {
    RawPtrList<Annotation>* annotations = nullptr;
    std::string language;
    std::string id;
};

// The deepest nesting of component readings read (a token's readings are
// level 1), as the library's own reader allows.
inline constexpr int max_reading_depth = 256;

namespace detail {

// Element `index` of an array: a value that is not an array raises the JSON
// library's type error 305, a short array its out-of-range error 401.
inline nlohmann::json const& element(nlohmann::json const& value, std::size_t index)
{
    if (!value.is_array()) {
        return value[index]; // throws type error 305
    }
    return value.at(index);
}

// A JSON number or boolean as a 32-bit signed integer: floating values are
// truncated toward zero (and clamped), booleans read as 0 or 1; anything
// else raises type error 302 "type must be number, but is ...".
inline std::int32_t number(nlohmann::json const& value)
{
    if (value.is_number_float()) {
        double const real = value.get<double>();
        if (std::isnan(real)) {
            return 0;
        }
        if (real <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
            return std::numeric_limits<std::int32_t>::min();
        }
        if (real >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
            return std::numeric_limits<std::int32_t>::max();
        }
        return static_cast<std::int32_t>(real);
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_unsigned()) {
        return static_cast<std::int32_t>(value.get<std::uint64_t>());
    }
    return static_cast<std::int32_t>(value.get<std::int64_t>()); // others throw 302
}

inline void add_readings(nlohmann::json const& readings, std::vector<MorphData>& into, int depth)
{
    if (depth > max_reading_depth) {
        // Reading, copying and destroying readings go down one call per
        // level: deeper ones would end the host's stack.
        throw std::runtime_error("Invalid document object, readings nested deeper than " +
                                 std::to_string(max_reading_depth) + " levels.");
    }
    for (nlohmann::json const& reading : readings) {
        std::string stem = element(reading, 0).get<std::string>();
        std::string pos = element(reading, 1).get<std::string>();
        into.emplace_back(std::move(pos), std::move(stem), 1.0);
        for (std::size_t index = 2; index < reading.size(); ++index) {
            nlohmann::json const& part = reading[index];
            if (part.is_string()) {
                into.back().properties.push_back(part.get<std::string>());
            } else if (part.is_array()) {
                add_readings(part, into.back().components, depth + 1);
            }
        }
    }
}

// Key -> values: a list of texts, one text, or null for none.
inline void add_attributes(nlohmann::json const& attributes, Concept& concept_)
{
    if (!attributes.is_object()) {
        attributes.get<nlohmann::json::object_t>(); // throws type error 302
        return;
    }
    for (auto const& [key, values] : attributes.items()) {
        if (values.is_object()) {
            values.get<std::string>(); // throws type error 302
        }
        for (nlohmann::json const& value : values) {
            concept_.attributes.emplace_back(key, value.get<std::string>());
        }
    }
}

} // namespace detail

// One sentence [type, begin, end, [annotations], ...] with its tokens and
// concepts, appended to `annotations`.
inline void add_sentence(nlohmann::json const& value, RawPtrList<Annotation>& annotations)
{
    using detail::element;
    using detail::number;
    number(element(value, 0));
    std::int32_t const begin = number(element(value, 1));
    std::int32_t const end = number(element(value, 2));
    nlohmann::json const& members = element(value, 3);

    auto* const sentence = new Sentence(begin, end);
    annotations.push_back(sentence);
    for (nlohmann::json const& member : members) {
        std::int32_t const type = number(element(member, 0));
        std::int32_t const member_begin = number(element(member, 1));
        std::int32_t const member_end = number(element(member, 2));
        // Each annotation is read whole before it is linked, so a faulty one
        // leaves nothing half made behind.
        if (type == annotation_token) {
            auto token = std::make_unique<Token>(element(member, 3).get<std::string>(), member_begin, member_end);
            for (nlohmann::json const& property : element(member, 4)) {
                token->properties.insert(property.get<std::string>());
            }
            detail::add_readings(element(member, 5), token->readings, 1);
            sentence->annotations.push_back(token.release());
        } else if (type == annotation_concept) {
            auto concept_ = std::make_unique<Concept>(element(member, 3).get<std::string>(), member_begin, member_end);
            if (member.size() > 4) {
                detail::add_attributes(member[4], *concept_);
            }
            sentence->annotations.push_back(concept_.release());
        }
    }
}

namespace detail {

// A strict JSON scanner (the grammar of RFC 8259, strings in valid UTF-8, as
// the JSON library reads it) that hands its events to `Handler` in the form
// of the library's SAX interface. It stops, answering false, at the first
// fault of the text or when the handler answers false. Integers that do not
// fit 64 bits come as floats, as the library gives them.
template <typename Handler>
class JsonEvents {
public:
    JsonEvents(char const* first, char const* last, Handler& handler) : at_(first), end_(last), handler_(handler) {}

    // Without recursion: any depth of nesting costs heap, not stack.
    bool run()
    {
        std::vector<char> open; // ']' or '}' per container
        open.reserve(32);
        bool want_value = true;
        for (;;) {
            skip_space();
            if (want_value) {
                if (!value(open, want_value)) {
                    return false;
                }
                continue;
            }
            if (open.empty()) {
                break;
            }
            if (at_ == end_) {
                return false;
            }
            char const close = open.back();
            if (*at_ == close) {
                ++at_;
                open.pop_back();
                if (!(close == ']' ? handler_.end_array() : handler_.end_object())) {
                    return false;
                }
                continue;
            }
            if (*at_ != ',') {
                return false;
            }
            ++at_;
            skip_space();
            if (close == '}' && !key()) {
                return false;
            }
            want_value = true;
        }
        return at_ == end_;
    }

private:
    void skip_space()
    {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
            ++at_;
        }
    }

    // An object's key and its colon.
    bool key()
    {
        if (at_ == end_ || *at_ != '"' || !string() || !handler_.key(text_)) {
            return false;
        }
        skip_space();
        if (at_ == end_ || *at_ != ':') {
            return false;
        }
        ++at_;
        return true;
    }

    // One value. A container is opened: closed at once when empty, else its
    // first member (an object's after its key) is wanted next.
    bool value(std::vector<char>& open, bool& want_value)
    {
        want_value = false;
        if (at_ == end_) {
            return false;
        }
        switch (*at_) {
        case '[':
        case '{': {
            bool const array = *at_ == '[';
            ++at_;
            if (!(array ? handler_.start_array(static_cast<std::size_t>(-1))
                        : handler_.start_object(static_cast<std::size_t>(-1)))) {
                return false;
            }
            skip_space();
            if (at_ != end_ && *at_ == (array ? ']' : '}')) {
                ++at_;
                return array ? handler_.end_array() : handler_.end_object();
            }
            open.push_back(array ? ']' : '}');
            want_value = true;
            return array || key();
        }
        case '"':
            return string() && handler_.string(text_);
        case 't':
            return literal("true") && handler_.boolean(true);
        case 'f':
            return literal("false") && handler_.boolean(false);
        case 'n':
            return literal("null") && handler_.null();
        default:
            return number();
        }
    }

    bool literal(char const* word)
    {
        std::size_t const length = std::strlen(word);
        if (static_cast<std::size_t>(end_ - at_) < length || std::memcmp(at_, word, length) != 0) {
            return false;
        }
        at_ += length;
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number()
    {
        char const* const start = at_;
        bool const negative = at_ != end_ && *at_ == '-';
        if (negative) {
            ++at_;
        }
        if (at_ == end_ || !digit(*at_)) {
            return false;
        }
        std::uint64_t magnitude = 0;
        bool fits = true;
        if (*at_ == '0') {
            ++at_;
        } else {
            for (; at_ != end_ && digit(*at_); ++at_) {
                auto const d = static_cast<std::uint64_t>(*at_ - '0');
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
                    fits = false;
                }
                magnitude = magnitude * 10 + d;
            }
        }
        bool integer = true;
        if (at_ != end_ && *at_ == '.') {
            integer = false;
            ++at_;
            if (at_ == end_ || !digit(*at_)) {
                return false;
            }
            while (at_ != end_ && digit(*at_)) {
                ++at_;
            }
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            integer = false;
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) {
                ++at_;
            }
            if (at_ == end_ || !digit(*at_)) {
                return false;
            }
            while (at_ != end_ && digit(*at_)) {
                ++at_;
            }
        }
        if (integer && fits && !negative) {
            return handler_.number_unsigned(magnitude);
        }
        if (integer && fits && magnitude <= std::uint64_t{1} << 63) {
            return handler_.number_integer(magnitude == std::uint64_t{1} << 63
                                               ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude));
        }
        if (!finite(start + (negative ? 1 : 0), at_)) {
            return false; // the library refuses it (number overflow)
        }
        text_.assign(start, at_);
        return handler_.number_float(0.0, text_);
    }

    // Whether the number [first, last) (no sign) is a finite double, as the
    // JSON library requires of a float. Below 10^308 it surely is; the rare
    // others are asked of the library itself, whose rounding decides.
    static bool finite(char const* first, char const* last)
    {
        long digits = 0; // before the point
        char const* at = first;
        for (; at != last && digit(*at); ++at) {
            ++digits;
        }
        while (at != last && *at != 'e' && *at != 'E') {
            ++at;
        }
        long exponent = 0;
        if (at != last) {
            ++at;
            bool const down = *at == '-';
            if (*at == '+' || *at == '-') {
                ++at;
            }
            for (; at != last && exponent < 100000; ++at) {
                exponent = exponent * 10 + (*at - '0');
            }
            exponent = down ? -exponent : exponent;
        }
        if (digits + exponent <= 308) {
            return true;
        }
        return !nlohmann::json::parse(first, last, nullptr, false).is_discarded();
    }

    static int hex(char c)
    {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    }

    bool hex4(std::uint32_t& value)
    {
        if (end_ - at_ < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            int const d = hex(*at_++);
            if (d < 0) {
                return false;
            }
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        return true;
    }

    void put(std::uint32_t code)
    {
        if (code < 0x80) {
            text_ += static_cast<char>(code);
        } else if (code < 0x800) {
            text_ += static_cast<char>(0xC0 | (code >> 6));
            text_ += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text_ += static_cast<char>(0xE0 | (code >> 12));
            text_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text_ += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text_ += static_cast<char>(0xF0 | (code >> 18));
            text_ += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text_ += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The bytes of one UTF-8 sequence that starts with `lead`, checked as
    // the JSON library checks them; false for a malformed one.
    bool multibyte()
    {
        auto const byte = [this](std::size_t i) { return static_cast<unsigned char>(at_[i]); };
        unsigned char const lead = byte(0);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end_ - at_) < length || byte(1) < low || byte(1) > high) {
            return false;
        }
        for (std::size_t i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) {
                return false;
            }
        }
        text_.append(at_, length);
        at_ += length;
        return true;
    }

    // A string (at its opening quote) decoded into text_.
    bool string()
    {
        ++at_;
        text_.clear();
        for (;;) {
            char const* const run = at_;
            while (at_ != end_ && *at_ != '"' && *at_ != '\\' && static_cast<unsigned char>(*at_) >= 0x20 &&
                   static_cast<unsigned char>(*at_) < 0x80) {
                ++at_;
            }
            text_.append(run, at_);
            if (at_ == end_) {
                return false;
            }
            char const c = *at_;
            if (c == '"') {
                ++at_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (!multibyte()) {
                    return false;
                }
                continue;
            }
            ++at_; // the backslash
            if (at_ == end_) {
                return false;
            }
            char const escaped = *at_++;
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                text_ += escaped;
                break;
            case 'b':
                text_ += '\b';
                break;
            case 'f':
                text_ += '\f';
                break;
            case 'n':
                text_ += '\n';
                break;
            case 'r':
                text_ += '\r';
                break;
            case 't':
                text_ += '\t';
                break;
            case 'u': {
                std::uint32_t code = 0;
                if (!hex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) {
                    return false;
                }
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') {
                        return false;
                    }
                    at_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                        return false;
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                put(code);
                break;
            }
            default:
                return false;
            }
        }
    }

    char const* at_;
    char const* end_;
    Handler& handler_;
    std::string text_;
};

// Reads a result JSON of the usual shape (the library's own output) straight
// into the model, without the JSON library's tree, which costs several times
// the model's own memory and time. Anything else, malformed JSON included,
// makes it stop (answering false) and leave the list as it found it, empty:
// the tree reader then reads the text and gives the errors.
class UsualResultReader {
public:
    using json = nlohmann::json;

    explicit UsualResultReader(RawPtrList<Annotation>& out) : out_(out) { frames_.reserve(16); }

    // Reads [first, last) into the empty list; false when the text is not of
    // the usual shape (the list is then empty again).
    bool read(char const* first, char const* last, JsonToResult& result)
    {
        bool const read_all = JsonEvents<UsualResultReader>(first, last, *this).run() && done_ && sentences_seen_;
        if (!read_all) {
            member_token_.reset();
            member_concept_.reset();
            out_.clear();
            return false;
        }
        if (language_seen_) {
            result.language = std::move(language_);
        }
        if (id_seen_) {
            result.id = std::move(id_);
        }
        return true;
    }

    // The JSON library's SAX events.
    bool null() { return scalar(false, 0, true); }
    bool boolean(bool /*value*/) { return scalar(false, 0, false); }
    bool number_integer(json::number_integer_t value) { return scalar(true, static_cast<std::int32_t>(value), false); }
    bool number_unsigned(json::number_unsigned_t value)
    {
        return scalar(true, static_cast<std::int32_t>(value), false);
    }
    bool number_float(json::number_float_t /*value*/, json::string_t const& /*text*/)
    {
        return scalar(false, 0, false);
    }
    bool binary(json::binary_t& /*value*/) { return false; }
    bool parse_error(std::size_t /*position*/, std::string const& /*token*/, json::exception const& /*error*/)
    {
        return false;
    }

    bool string(json::string_t& text)
    {
        if (frames_.empty()) {
            return false;
        }
        Frame& frame = frames_.back();
        std::size_t const index = frame.index++;
        switch (frame.kind) {
        case Kind::skip:
            return true;
        case Kind::top:
            if (pending_ == TopKey::language) {
                language_ = std::move(text);
            } else if (pending_ == TopKey::id) {
                id_ = std::move(text);
            }
            return pending_ != TopKey::sentences;
        case Kind::sentence:
            return index >= 4;
        case Kind::member:
            if (index < 3) {
                return false;
            }
            if (member_type_ != annotation_token && member_type_ != annotation_concept) {
                return true;
            }
            if (index == 3) {
                if (member_type_ == annotation_token) {
                    member_token_ = std::make_unique<Token>(std::move(text), member_begin_, member_end_);
                } else {
                    member_concept_ = std::make_unique<Concept>(std::move(text), member_begin_, member_end_);
                }
                return true;
            }
            return index > (member_type_ == annotation_token ? 5u : 4u);
        case Kind::properties:
            member_token_->properties.insert(std::move(text));
            return true;
        case Kind::attributes:
        case Kind::attribute_values:
            member_concept_->attributes.emplace_back(attribute_key_, std::move(text));
            return true;
        case Kind::reading:
            if (index == 0) {
                stem_ = std::move(text);
            } else if (index == 1) {
                frame.readings->emplace_back(std::move(text), std::move(stem_), 1.0);
            } else {
                frame.readings->back().properties.push_back(std::move(text));
            }
            return true;
        default:
            return false;
        }
    }

    bool start_array(std::size_t /*elements*/) { return start(true); }
    bool start_object(std::size_t /*elements*/) { return start(false); }

    bool key(json::string_t& name)
    {
        Frame& frame = frames_.back();
        if (frame.kind == Kind::top) {
            bool* seen = nullptr;
            if (name == "language") {
                pending_ = TopKey::language;
                seen = &language_seen_;
            } else if (name == "id") {
                pending_ = TopKey::id;
                seen = &id_seen_;
            } else if (name == "sentences") {
                pending_ = TopKey::sentences;
                seen = &sentences_seen_;
            } else if (name == "document") {
                return false; // the tree reader's form
            } else {
                pending_ = TopKey::other;
            }
            if (seen != nullptr) {
                if (*seen) {
                    return false; // the tree keeps one of two, which one is its business
                }
                *seen = true;
            }
        } else if (frame.kind == Kind::attributes) {
            // The tree orders an object's keys; the usual text has them so.
            if (frame.index != 0 && !(attribute_key_ < name)) {
                return false;
            }
            attribute_key_ = std::move(name);
            frame.index = 1;
        }
        return true;
    }

    bool end_array() { return end(); }
    bool end_object() { return end(); }

private:
    enum class Kind : unsigned char {
        top,
        skip,
        sentences,
        sentence,
        members,
        member,
        properties,
        attributes,
        attribute_values,
        readings,
        reading,
    };
    enum class TopKey : unsigned char { other, language, id, sentences };

    struct Frame {
        Kind kind;
        std::size_t index;
        std::vector<MorphData>* readings; // readings and reading frames
        int depth;                        // of the readings
    };

    void push(Kind kind, std::vector<MorphData>* readings = nullptr, int depth = 0)
    {
        frames_.push_back(Frame{kind, 0, readings, depth});
    }

    // A number, boolean, null or float where the frame expects a value.
    bool scalar(bool integer, std::int32_t value, bool is_null)
    {
        if (frames_.empty()) {
            return false;
        }
        Frame& frame = frames_.back();
        std::size_t const index = frame.index++;
        switch (frame.kind) {
        case Kind::skip:
            return true;
        case Kind::top:
            return pending_ == TopKey::other;
        case Kind::sentence:
            if (index < 3) {
                if (index == 1) {
                    sentence_begin_ = value;
                } else if (index == 2) {
                    sentence_end_ = value;
                }
                return integer;
            }
            return index >= 4;
        case Kind::member:
            if (index < 3) {
                if (index == 0) {
                    member_type_ = value;
                } else if (index == 1) {
                    member_begin_ = value;
                } else {
                    member_end_ = value;
                }
                return integer;
            }
            return (member_type_ != annotation_token && member_type_ != annotation_concept) ||
                   index > (member_type_ == annotation_token ? 5u : 4u);
        case Kind::attributes:
            return is_null; // a key without values
        case Kind::reading:
            return index >= 2; // skipped
        default:
            return false;
        }
    }

    bool start(bool array)
    {
        if (frames_.empty()) {
            if (array || done_) {
                return false;
            }
            push(Kind::top);
            return true;
        }
        Frame& frame = frames_.back();
        std::size_t const index = frame.index++;
        switch (frame.kind) {
        case Kind::skip:
            push(Kind::skip);
            return true;
        case Kind::top:
            if (pending_ == TopKey::other) {
                push(Kind::skip);
                return true;
            }
            if (pending_ == TopKey::sentences && array) {
                push(Kind::sentences);
                return true;
            }
            return false;
        case Kind::sentences:
            if (!array) {
                return false;
            }
            push(Kind::sentence);
            return true;
        case Kind::sentence:
            if (index == 3 && array) {
                sentence_ = new Sentence(sentence_begin_, sentence_end_);
                out_.push_back(sentence_);
                push(Kind::members);
                return true;
            }
            if (index >= 4) {
                push(Kind::skip);
                return true;
            }
            return false;
        case Kind::members:
            if (!array) {
                return false;
            }
            member_type_ = 0;
            push(Kind::member);
            return true;
        case Kind::member:
            if (index < 3) {
                return false;
            }
            if (member_type_ == annotation_token && index == 4 && array) {
                push(Kind::properties);
                return true;
            }
            if (member_type_ == annotation_token && index == 5 && array) {
                push(Kind::readings, &member_token_->readings, 1);
                return true;
            }
            if (member_type_ == annotation_concept && index == 4 && !array) {
                push(Kind::attributes);
                return true;
            }
            if ((member_type_ != annotation_token && member_type_ != annotation_concept) ||
                index > (member_type_ == annotation_token ? 5u : 4u)) {
                push(Kind::skip);
                return true;
            }
            return false;
        case Kind::attributes:
            if (!array) {
                return false;
            }
            push(Kind::attribute_values);
            return true;
        case Kind::readings:
            if (!array) {
                return false;
            }
            push(Kind::reading, frame.readings, frame.depth);
            return true;
        case Kind::reading:
            if (index < 2) {
                return false;
            }
            if (!array) {
                push(Kind::skip);
                return true;
            }
            if (frame.depth + 1 > max_reading_depth) {
                return false; // the tree reader says why
            }
            push(Kind::readings, &frame.readings->back().components, frame.depth + 1);
            return true;
        default:
            return false;
        }
    }

    bool end()
    {
        Frame const frame = frames_.back();
        frames_.pop_back();
        switch (frame.kind) {
        case Kind::top:
            done_ = true;
            return true;
        case Kind::sentence:
            return frame.index >= 4;
        case Kind::member:
            if (member_type_ == annotation_token) {
                if (frame.index < 6) {
                    return false;
                }
                sentence_->annotations.push_back(member_token_.release());
            } else if (member_type_ == annotation_concept) {
                if (frame.index < 4) {
                    return false;
                }
                sentence_->annotations.push_back(member_concept_.release());
            }
            return frame.index >= 3;
        case Kind::reading:
            return frame.index >= 2;
        default:
            return true;
        }
    }

    RawPtrList<Annotation>& out_;
    std::vector<Frame> frames_;
    TopKey pending_ = TopKey::other;
    bool done_ = false;
    bool language_seen_ = false;
    bool id_seen_ = false;
    bool sentences_seen_ = false;
    std::string language_;
    std::string id_;
    Sentence* sentence_ = nullptr;
    std::int32_t sentence_begin_ = 0;
    std::int32_t sentence_end_ = 0;
    std::int32_t member_type_ = 0;
    std::int32_t member_begin_ = 0;
    std::int32_t member_end_ = 0;
    std::unique_ptr<Token> member_token_;
    std::unique_ptr<Concept> member_concept_;
    std::string attribute_key_;
    std::string stem_;
};

// The reading of [first, last): the usual shape straight into an empty list,
// anything else through the JSON library's tree.
inline void read_result_text(JsonToResult& result, char const* first, char const* last)
{
    static char const* const invalid = "Invalid document object, missing 'sentence' section.";
    if (result.annotations->empty()) {
        UsualResultReader usual(*result.annotations);
        if (usual.read(first, last, result)) {
            return;
        }
    }
    nlohmann::json const value = nlohmann::json::parse(first, last);
    if (!value.is_object()) {
        throw std::runtime_error(invalid);
    }
    if (auto const language = value.find("language"); language != value.end()) {
        result.language = language->get<std::string>();
    }
    if (auto const id = value.find("id"); id != value.end()) {
        result.id = id->get<std::string>();
    }
    static nlohmann::json const none;
    nlohmann::json const* sentences = nullptr;
    if (auto const document = value.find("document"); document != value.end()) {
        auto const inner = document->find("sentences");
        sentences = inner != document->end() ? &*inner : &none;
    } else if (auto const top = value.find("sentences"); top != value.end()) {
        sentences = &*top;
    } else {
        throw std::runtime_error(invalid);
    }
    for (nlohmann::json const& sentence : *sentences) {
        add_sentence(sentence, *result.annotations);
    }
}

} // namespace detail

// Parses `text` (read up to its NUL; null reads as the empty text, which is
// no JSON) and appends its sentences to `result.annotations`.
inline void json_to_nox_results_v2(JsonToResult& result, char const* text)
{
    char const* const first = text == nullptr ? "" : text;
    detail::read_result_text(result, first, first + std::strlen(first));
}

} // namespace velmor::common

#endif
