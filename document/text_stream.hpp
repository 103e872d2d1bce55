#pragma once
// Text streams: one flat text built from a document's annotations (literals,
// stems, their lower-cased and normalised forms, compound components or
// heads, or the canonical values of concepts), with maps from the stream text
// back to the annotations that produced it. Domain lexicons and the
// conjecture lexicon match on these texts.
//
// Each unit (token or concept) recorded in a stream adds:
//   begin map: unit begin offset -> stream position where its text starts,
//   its text, passed through the stream's character policy,
//   end map:   stream position just after its text -> unit end offset,
//   one space (the canonical stream: a space and a comma).
// Offsets are the annotations' byte offsets (see annotation.hpp).
//
// The string visitors below render a run of annotations as one text (literal,
// canonical, part-of-speech sequence) for the annotation text functions.

#include "document/annotation.hpp"
#include "document/sorted_offset_map.hpp"
#include "document/visitor.hpp"
#include "foundation/case_folding.hpp"
#include "foundation/stream_type.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace nox {

struct annotation_stream_info {
    text_stream_type type = text_stream_type::no_stream;
    // Unit begin offset -> stream position; equal keys in insertion order.
    SortedOffsetMap<std::uint32_t, std::uint64_t, false> begin_map;
    // Stream position after a unit's text -> unit end offset; the first
    // insertion of a position wins.
    SortedOffsetMap<std::uint64_t, std::uint64_t, true> end_map;
    // UTF-8 bytes. The maps store each entry in 8 bytes, so a stream text
    // beyond 4 GiB is refused (nox::Exception) while it is built.
    std::string text;
};

// Character policy that keeps every code point.
struct DefaultCharTraits {
    static constexpr bool lowers_ascii = false;
    static string::CodePoints map(std::uint32_t c) { return string::CodePoints(c); }
};

// Token policies: which tokens a stream admits.
struct AllTokens {
    static bool admit(Token const& /*token*/) { return true; }
};
// Every token except those written exactly "-" or "_".
struct NormalizedStreamTokens {
    static bool admit(Token const& token)
    {
        // A length test first: this runs for every token of a normalised stream.
        return token.literal.size() != 1 || (token.literal.front() != '-' && token.literal.front() != '_');
    }
};

// Appends `text` through the character policy, validating its UTF-8. A code
// point that is no Unicode scalar value ends the text: the line
// "Warning utf8::invalid_code_point" goes to standard output and the rest is
// dropped. Other malformed UTF-8 throws the utf8:: exceptions. Instantiated
// for DefaultCharTraits, ToLowerCharTraits and NormalizeToLowerCharTraits.
template <typename CharTraits>
void append_stream_text(std::string_view text, annotation_stream_info& info);

// Each byte on its own through the policy: ASCII mapped, other bytes copied
// (the form for tokens without readings in the normalised stem, component and
// head streams). Instantiated for the same three policies.
template <typename CharTraits>
void append_stream_bytes(std::string_view text, annotation_stream_info& info);

// Records one unit (see the file comment).
template <typename CharTraits>
void record_stream_unit(annotation_stream_info& info, std::uint32_t begin, std::uint32_t end, std::string_view text,
                        std::string_view separator = " ")
{
    info.begin_map.emplace(begin, info.text.size());
    append_stream_text<CharTraits>(text, info);
    info.end_map.emplace(info.text.size(), end);
    if (separator.size() == 1) {
        info.text.push_back(separator.front());
    } else {
        info.text.append(separator);
    }
}

// A token without readings: its bytes in the text, a space after them, and
// nothing in the maps.
template <typename CharTraits>
void append_unread_token(Token const& token, annotation_stream_info& info)
{
    append_stream_bytes<CharTraits>(token.literal, info);
    info.text.push_back(' ');
}

// One unit per component of the reading, in order, each with the token's
// offsets (the compound parts of tagged tokens and of the component stream).
template <typename CharTraits>
void record_components(annotation_stream_info& info, Token const& token, MorphData const& reading)
{
    for (MorphData const& component : reading.components) {
        record_stream_unit<CharTraits>(info, token.begin, token.end, component.stem);
    }
}

template <typename Info, typename CharTraits, typename TokenPolicy>
class get_literal_stream : public Visitor<get_literal_stream<Info, CharTraits, TokenPolicy>> {
public:
    using Visitor<get_literal_stream>::visit;
    explicit get_literal_stream(Info& info_) : info(info_) {}

    bool visit(Token const& token)
    {
        if (TokenPolicy::admit(token)) {
            record_stream_unit<CharTraits>(info, token.begin, token.end, token.literal);
        }
        return false;
    }

    Info& info;
};

template <typename Info, typename CharTraits, typename TokenPolicy>
class get_stem_stream : public Visitor<get_stem_stream<Info, CharTraits, TokenPolicy>> {
public:
    using Visitor<get_stem_stream>::visit;
    explicit get_stem_stream(Info& info_) : info(info_) {}

    bool visit(Token const& token)
    {
        if (!TokenPolicy::admit(token)) {
            return false;
        }
        if (token.morph_data.empty()) {
            append_unread_token<CharTraits>(token, info);
            return false;
        }
        MorphData const& first = token.morph_data.front();
        if ((token.flags & 0x10u) == 0) {
            record_stream_unit<CharTraits>(info, token.begin, token.end, first.stem);
            return false;
        }
        // A tagged token: one unit per component of its first reading.
        info.begin_map.emplace(token.begin, info.text.size());
        record_components<CharTraits>(info, token, first);
        return false;
    }

    Info& info;
};

template <typename Info, typename CharTraits>
class get_component_stream : public Visitor<get_component_stream<Info, CharTraits>> {
public:
    using Visitor<get_component_stream>::visit;
    explicit get_component_stream(Info& info_) : info(info_) {}

    bool visit(Token const& token)
    {
        if (token.morph_data.empty()) {
            append_unread_token<CharTraits>(token, info);
            return false;
        }
        MorphData const& first = token.morph_data.front();
        if (first.components.empty()) {
            record_stream_unit<CharTraits>(info, token.begin, token.end, first.stem);
        } else {
            record_components<CharTraits>(info, token, first);
        }
        return false;
    }

    Info& info;
};

template <typename Info, typename CharTraits>
class get_head_stream : public Visitor<get_head_stream<Info, CharTraits>> {
public:
    using Visitor<get_head_stream>::visit;
    explicit get_head_stream(Info& info_) : info(info_) {}

    bool visit(Token const& token)
    {
        if (token.morph_data.empty()) {
            append_unread_token<CharTraits>(token, info);
            return false;
        }
        MorphData const& first = token.morph_data.front();
        std::string const& head = first.components.empty() ? first.stem : first.components.back().stem;
        record_stream_unit<CharTraits>(info, token.begin, token.end, head);
        return false;
    }

    Info& info;
};

template <typename Info, typename CharTraits>
class get_canonical_stream : public Visitor<get_canonical_stream<Info, CharTraits>> {
public:
    using Visitor<get_canonical_stream>::visit;
    explicit get_canonical_stream(Info& info_) : info(info_) {}

    // Deleted concepts count too: the flags are not consulted.
    bool visit(Concept const& concept_)
    {
        if (concept_.has_attribute("canonical")) {
            record_stream_unit<CharTraits>(info, concept_.begin, concept_.end, concept_.get_attribute("canonical"),
                                           " ,");
        }
        return false;
    }

    Info& info;
};

// The stream of one kind over the annotations (normally the document's list
// of sentences); a kind outside literal..canonical gives an empty stream.
annotation_stream_info get_annotation_buffer(AnnotationCollection const& annotations, text_stream_type const& kind);

// Spacing policies of the string visitors.
class DefaultSpacingPolicy {
public:
    explicit DefaultSpacingPolicy(std::string& out_) : out(out_) {}
    // One space before every written token but the first.
    void before(Token const& /*token*/)
    {
        if (last_end >= 0) {
            out.push_back(' ');
        }
    }
    void after(Token const& token) { last_end = static_cast<std::int64_t>(token.end); }

    std::string& out;
    std::int64_t last_end = -1; // -1 while nothing is written
};

class RealSpacingPolicy {
public:
    explicit RealSpacingPolicy(std::string& out_) : out(out_) {}
    // A space only where the document has a gap between two written tokens.
    void before(Token const& token)
    {
        if (last_end >= 0 && last_end != static_cast<std::int64_t>(token.begin)) {
            out.push_back(' ');
        }
    }
    void after(Token const& token) { last_end = static_cast<std::int64_t>(token.end); }

    std::string& out;
    std::int64_t last_end = -1;
};

class NoSpacingPolicy {
public:
    explicit NoSpacingPolicy(std::string& out_) : out(out_) {}
    void before(Token const& /*token*/) {}
    void after(Token const& token) { last_end = static_cast<std::int64_t>(token.end); }

    std::string& out;
    std::int64_t last_end = -1;
};

// Each token's literal, one space between tokens.
template <typename Output = std::string, typename CharTraits = DefaultCharTraits,
          typename SpacingPolicy = DefaultSpacingPolicy>
class visit_literal_string : public Visitor<visit_literal_string<Output, CharTraits, SpacingPolicy>> {
public:
    using Visitor<visit_literal_string>::visit;
    explicit visit_literal_string(Output& out) : spacing(out) {}

    bool visit(Token const& token)
    {
        spacing.before(token);
        spacing.out.append(token.literal);
        spacing.after(token);
        return false;
    }

    SpacingPolicy spacing;
};

// The canonical choice of a token: its stem for a given, family or generic
// proper name, its literal otherwise; tokens written with a leading '-' are
// left out. Spaces only where the document has them.
bool use_stem_as_canonical(Token const& token);

template <typename Output = std::string, typename CharTraits = DefaultCharTraits,
          typename SpacingPolicy = RealSpacingPolicy>
class visit_canonical_string : public Visitor<visit_canonical_string<Output, CharTraits, SpacingPolicy>> {
public:
    using Visitor<visit_canonical_string>::visit;
    explicit visit_canonical_string(Output& out) : spacing(out) {}

    bool visit(Token const& token)
    {
        if (!token.literal.empty() && token.literal.front() == '-') {
            return false;
        }
        spacing.before(token);
        spacing.after(token);
        spacing.out.append(use_stem_as_canonical(token) ? token.morph_data.front().stem : token.literal);
        return false;
    }

    SpacingPolicy spacing;
};

// The part of speech of each token's first reading up to its first '-',
// without separators; tokens without readings add nothing.
template <typename Output = std::string, typename CharTraits = DefaultCharTraits,
          typename SpacingPolicy = NoSpacingPolicy>
class visit_pos_string : public Visitor<visit_pos_string<Output, CharTraits, SpacingPolicy>> {
public:
    using Visitor<visit_pos_string>::visit;
    explicit visit_pos_string(Output& out) : spacing(out) {}

    bool visit(Token const& token)
    {
        if (token.morph_data.empty()) {
            return false;
        }
        std::string const& pos = token.morph_data.front().pos;
        spacing.before(token);
        spacing.out.append(pos, 0, pos.find('-'));
        spacing.after(token);
        return false;
    }

    SpacingPolicy spacing;
};

} // namespace nox
