/*
 * Builds sentences, tokens and concepts while the JSON library's SAX events arrive, so no tree is
 * made. A stack of frames, one per open array or object, tells what the next value must be: start
 * pushes a frame, end pops it, and each value moves the top frame's index on. An event answers
 * false as soon as the text leaves the usual shape, and read then clears the list. A token or
 * concept is held by the reader until its array closes and then passes to the current sentence.
 * The list must be empty beforehand, since a failed reading empties it.
 */
#ifndef VELMOR_USUAL_RESULT_READER_HPP
#define VELMOR_USUAL_RESULT_READER_HPP
// The result reader's direct reading: a result JSON of the usual shape read
// straight into the annotation model (velmor_annotations.hpp), and what a
// reading gives. The entry point and the reading of any other text are in
// velmor_result_reader.hpp. Header-only.

#include "velmor_annotations.hpp"
#include "velmor_json_events.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmor::common {

// What one reading gives: the sentences go to `annotations` (not owned).
struct JsonToResult {
    // Must be set before a reading, which dereferences it at once.
    RawPtrList<Annotation>* annotations = nullptr;
    // Keeps its earlier value when the text has no "language" key; `id` behaves the same way.
    std::string language;
    std::string id;
};

// The deepest nesting of component readings read (a token's readings are
// level 1), as the library's own reader allows.
inline constexpr int max_reading_depth = 256;

namespace detail {

// Reads a result JSON of the usual shape (the library's own output) straight
// into the model, without the JSON library's tree, which costs several times
// the model's own memory and time. Anything else, malformed JSON included,
// makes it stop (answering false) and leave the list as it found it, empty:
// the tree reader then reads the text and gives the errors.
class UsualResultReader {
public:
    using json = nlohmann::json;

    // The usual nesting down to a token's reading takes 7 frames and each level of components adds
    // 2, so 16 covers four levels of components without growing.
    explicit UsualResultReader(RawPtrList<Annotation>& out) : out_(out) { frames_.reserve(16); }

    // Reads [first, last) into the empty list; false when the text is not of
    // the usual shape (the list is then empty again).
    bool read(char const* first, char const* last, JsonToResult& result)
    {
        // A clean parse is not enough: `{}` parses, but without "sentences" it has to reach the
        // tree reader, which raises the error.
        bool const read_all = JsonEvents<UsualResultReader>(first, last, *this).run() && done_ && sentences_seen_;
        if (!read_all) {
            // A member whose array has not closed is in no sentence yet, so clearing the list
            // alone would leave it here.
            member_token_.reset();
            member_concept_.reset();
            out_.clear();
            return false;
        }
        // Moved out after success alone, so a reading that stops midway leaves `result` as it was
        // for the tree reader.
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
    // Not taken as an integer: `true` in a number's place stops this reading, and the tree reader
    // turns it into 1.
    bool boolean(bool /*value*/) { return scalar(false, 0, false); }
    bool number_integer(json::number_integer_t value) { return scalar(true, static_cast<std::int32_t>(value), false); }
    bool number_unsigned(json::number_unsigned_t value)
    {
        // The same narrowing as detail::number, so both readers give one value for the same text.
        return scalar(true, static_cast<std::int32_t>(value), false);
    }
    bool number_float(json::number_float_t /*value*/, json::string_t const& /*text*/)
    {
        // Truncating and clamping are left to the tree reader; a float matters here just where it
        // can be skipped.
        return scalar(false, 0, false);
    }
    bool binary(json::binary_t& /*value*/) { return false; }
    bool parse_error(std::size_t /*position*/, std::string const& /*token*/, json::exception const& /*error*/)
    {
        // Stops without throwing; the tree reader parses the text again and raises the library's
        // error.
        return false;
    }

    bool string(json::string_t& text)
    {
        if (frames_.empty()) {
            return false;
        }
        Frame& frame = frames_.back();
        // Taken before the step, so `index` is this value's position, while the frame ends up
        // holding the number of values for end() to check.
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
            // Keys that are not read may hold a text, but "sentences" must be an array.
            return pending_ != TopKey::sentences;
        case Kind::sentence:
            // Elements 0 to 2 are numbers and 3 is the array of members; from element 4 on
            // everything is ignored.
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
                    // Elements 1 and 2 came before this text, so begin and end already belong to
                    // this member.
                    member_token_ = std::make_unique<Token>(std::move(text), member_begin_, member_end_);
                } else {
                    member_concept_ = std::make_unique<Concept>(std::move(text), member_begin_, member_end_);
                }
                return true;
            }
            // Element 4 of a token or concept and element 5 of a token must be arrays or objects,
            // so a text there stops the reading; later elements are ignored.
            return index > (member_type_ == annotation_token ? 5u : 4u);
        case Kind::properties:
            member_token_->properties.insert(std::move(text));
            return true;
        case Kind::attributes:
        case Kind::attribute_values:
            // The key is not moved, because a list uses it again: "a": ["x", "y"] gives the pairs
            // (a, x) and (a, y).
            member_concept_->attributes.emplace_back(attribute_key_, std::move(text));
            return true;
        case Kind::reading:
            if (index == 0) {
                stem_ = std::move(text);
            } else if (index == 1) {
                // The JSON has the stem first but MorphData takes the part of speech first, so the
                // stem waits in stem_ until element 1 arrives.
                frame.readings->emplace_back(std::move(text), std::move(stem_), 1.0);
            } else {
                // Elements 0 and 1 must be texts, so by element 2 this frame's own reading has
                // been added and is the last in the list.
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
            // Points at the flag of a key that may occur once; stays null for keys that are not
            // read.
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
                // Equal keys stop here too. For "b" followed by "a" the tree would give the pairs
                // of "a" first, so going on would change their order.
                return false;
            }
            attribute_key_ = std::move(name);
            // Marks that this object has had a key; a new frame starts at 0, so the last key of an
            // earlier concept is not compared.
            frame.index = 1;
        }
        return true;
    }

    bool end_array() { return end(); }
    bool end_object() { return end(); }

private:
    // What the open array or object of a frame holds. A component goes top, sentences, sentence,
    // members, member, readings, reading, readings, reading; everything inside a skip frame is
    // skip as well.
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
    // The top object's key whose value comes next.
    enum class TopKey : unsigned char { other, language, id, sentences };

    struct Frame {
        Kind kind;
        // Values begun so far; in an attributes frame, nonzero once a key was read.
        std::size_t index;
        // Points into the token or into a parent reading's components. It stays valid because a
        // parent list gets no new reading until the frames above it have closed.
        std::vector<MorphData>* readings; // readings and reading frames
        int depth;                        // of the readings
    };

    // May move the frames in memory, so a Frame reference taken earlier must not be used after
    // this call.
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
            // A null or number for "language" or "id" stops the reading, and the tree reader
            // raises the type error.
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
            // Members of other types may hold anything after their three numbers; for tokens and
            // concepts just the elements past the last one read are free.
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
            // The text must be one object; an array at the top goes to the tree reader.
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
                // Made when the members begin, with begin and end already read. The list gets it
                // at once, and sentence_ serves to append the members as each closes.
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
            // The type is not known until element 0 is read, so the previous member's must not
            // carry over.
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
                // The token exists by now, since element 3 had to be a text, and it stays at one
                // address until released, so the pointer holds.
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
                // An object among a reading's parts is passed over, as the tree reader does.
                push(Kind::skip);
                return true;
            }
            // A list at level 256 is still read; one at level 257 stops here.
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
        // Copied, since the pop ends the frame's life.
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
                // Type, begin, end, text, properties and readings are all required; the tree
                // reader raises the error for a shorter token.
                if (frame.index < 6) {
                    return false;
                }
                sentence_->annotations.push_back(member_token_.release());
            } else if (member_type_ == annotation_concept) {
                // Four elements are enough, as a concept's attributes may be left out.
                if (frame.index < 4) {
                    return false;
                }
                sentence_->annotations.push_back(member_concept_.release());
            }
            return frame.index >= 3;
        case Kind::reading:
            return frame.index >= 2;
        default:
            // Lists of sentences, members, properties, values or readings may be empty.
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
    // Owns the token from its text until its array closes; null in between.
    std::unique_ptr<Token> member_token_;
    std::unique_ptr<Concept> member_concept_;
    std::string attribute_key_;
    std::string stem_;
};

} // namespace detail

} // namespace velmor::common

#endif
