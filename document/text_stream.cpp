#include "document/text_stream.hpp"

#include "foundation/short_copy.hpp"
#include "foundation/unicode.hpp"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <type_traits>

namespace nox {

namespace {

// Copies the text after validating it, in one append: ASCII bytes are
// skipped over, other sequences decoded (valid UTF-8 is its own encoding).
// A sequence that is no Unicode scalar value ends the text: what precedes it
// is appended before the error goes on.
void append_validated(std::string& out, std::string_view text)
{
    char const* const first = text.data();
    char const* const end = first + text.size();
    char const* it = first;
    while (it != end) {
        if (static_cast<unsigned char>(*it) < 0x80) {
            ++it;
            continue;
        }
        char const* const start = it;
        try {
            string::unicode::next(it, end);
        } catch (utf8::invalid_code_point const&) {
            out.append(first, static_cast<std::size_t>(start - first));
            throw;
        }
    }
    out.append(first, text.size());
}

template <typename Append>
void append_or_warn(Append const& append)
{
    try {
        append();
    } catch (utf8::invalid_code_point const&) {
        std::cout << "Warning utf8::invalid_code_point" << std::endl;
    }
}

} // namespace

template <typename CharTraits>
void append_stream_text(std::string_view text, annotation_stream_info& info)
{
    append_or_warn([&] {
        if constexpr (std::is_same_v<CharTraits, DefaultCharTraits>) {
            append_validated(info.text, text);
        } else {
            string::append_converted<CharTraits>(info.text, text);
        }
    });
}

template void append_stream_text<DefaultCharTraits>(std::string_view, annotation_stream_info&);
template void append_stream_text<string::ToLowerCharTraits>(std::string_view, annotation_stream_info&);
template void append_stream_text<string::NormalizeToLowerCharTraits>(std::string_view, annotation_stream_info&);

template <typename CharTraits>
void append_stream_bytes(std::string_view text, annotation_stream_info& info)
{
    for (char const byte : text) {
        if (CharTraits::lowers_ascii && byte >= 'A' && byte <= 'Z') {
            info.text.push_back(static_cast<char>(byte + ('a' - 'A')));
        } else {
            info.text.push_back(byte);
        }
    }
}

template void append_stream_bytes<DefaultCharTraits>(std::string_view, annotation_stream_info&);
template void append_stream_bytes<string::ToLowerCharTraits>(std::string_view, annotation_stream_info&);
template void append_stream_bytes<string::NormalizeToLowerCharTraits>(std::string_view, annotation_stream_info&);

namespace {

// Reserves a token stream's text and maps once, from the top level of the
// list alone: a sentence spans (end - begin) bytes of the document, and a
// token with its separator takes about four of them or more. Walking every
// annotation to count exactly would cost a second pass over the whole
// document (pointer chasing through every node); a reserve that is too large
// only takes address space, since the untouched part is never written, and
// one that is too small only means the containers grow.
void reserve_for_tokens(AnnotationCollection const& annotations, annotation_stream_info& info)
{
    std::size_t sentence_bytes = 0;
    std::size_t tokens = 0;
    std::size_t token_bytes = 0;
    for (Annotation const* a = annotations.head; a != nullptr; a = a->next) {
        if (a->type == annotation_sentence) {
            sentence_bytes += a->end >= a->begin ? a->end - a->begin : 0;
        } else if (a->type == annotation_token) {
            ++tokens;
            token_bytes += static_cast<Token const*>(a)->literal.size() + 1;
        }
    }
    // Sentence ranges come from the input (a result read back, for one);
    // bounds that are far off must not turn into a huge reservation.
    constexpr std::size_t most_units = std::size_t{1} << 24;
    constexpr std::size_t most_text = std::size_t{1} << 27;
    std::size_t const units = std::min(sentence_bytes / 4 + tokens, most_units);
    info.text.reserve(std::min(sentence_bytes + sentence_bytes / 4 + token_bytes, most_text));
    info.begin_map.reserve(units);
    info.end_map.reserve(units);
}

template <typename StreamVisitor>
void fill(AnnotationCollection const& annotations, annotation_stream_info& info)
{
    reserve_for_tokens(annotations, info);
    StreamVisitor visitor(info);
    visitor.visit(annotations);
}

// Copies `size` bytes to `out` by word loads and stores (overlapping ones for
// the tail) and answers whether all of them are ASCII. Reads only the source
// bytes and writes only [out, out + size).
bool copy_if_ascii(char const* from, std::size_t size, char* out)
{
    constexpr std::uint64_t high_bits = 0x8080808080808080u;
    if (size >= 8) {
        std::uint64_t seen = 0;
        std::uint64_t word = 0;
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::memcpy(&word, from + at, 8);
            std::memcpy(out + at, &word, 8);
            seen |= word;
        }
        if (at != size) {
            std::memcpy(&word, from + size - 8, 8);
            std::memcpy(out + size - 8, &word, 8);
            seen |= word;
        }
        return (seen & high_bits) == 0;
    }
    return (copy_short(out, from, size, 0) & high_bits) == 0;
}

// The literal stream, written in place. Literals are short and nearly always
// ASCII, and appending each through std::string::append (a library call and a
// memcpy call per token) was most of the stream's cost: here the text is kept
// sized ahead of what is written and a literal is copied by a few word loads
// whose bits also answer the ASCII test. A literal with other bytes goes the
// validating way of the other streams (same text, same warning, same errors).
// `finish` cuts the text to what was written.
class literal_stream_writer : public Visitor<literal_stream_writer> {
public:
    using Visitor<literal_stream_writer>::visit;
    explicit literal_stream_writer(annotation_stream_info& info_) : info(info_), used(info_.text.size()) {}

    bool visit(Token const& token)
    {
        std::size_t const size = token.literal.size();
        info.begin_map.emplace(token.begin, used);
        make_room(size + 1);
        if (copy_if_ascii(token.literal.data(), size, info.text.data() + used)) {
            used += size;
        } else {
            info.text.resize(used);
            append_stream_text<DefaultCharTraits>(token.literal, info);
            used = info.text.size();
            make_room(1);
        }
        info.end_map.emplace(used, token.end);
        info.text[used] = ' ';
        ++used;
        return false;
    }

    void finish() { info.text.resize(used); }

private:
    // Makes the text at least `bytes` longer than what is written. Within the
    // reserved capacity it is lengthened (and zeroed) a small step at a time,
    // so the part of a generous reserve that is never used is never written;
    // small, since a literal with other bytes cuts the text back to what is
    // written and the next one lengthens it again.
    void make_room(std::size_t bytes)
    {
        std::size_t const needed = used + bytes;
        if (needed > info.text.size()) {
            constexpr std::size_t step = 256;
            info.text.resize(std::max(needed, std::min(info.text.capacity(), needed + step)));
        }
    }

    annotation_stream_info& info;
    std::size_t used; // bytes of the text written; the rest is room
};

} // namespace

annotation_stream_info get_annotation_buffer(AnnotationCollection const& annotations, text_stream_type const& kind)
{
    using Info = annotation_stream_info;
    annotation_stream_info info;
    info.type = kind;
    switch (kind) {
    case text_stream_type::literal: {
        reserve_for_tokens(annotations, info);
        literal_stream_writer writer(info);
        writer.visit(annotations);
        writer.finish();
        break;
    }
    case text_stream_type::stem:
        fill<get_stem_stream<Info, DefaultCharTraits, AllTokens>>(annotations, info);
        break;
    case text_stream_type::normalized_literal:
        fill<get_literal_stream<Info, string::NormalizeToLowerCharTraits, NormalizedStreamTokens>>(annotations, info);
        break;
    case text_stream_type::normalized_stem:
        fill<get_stem_stream<Info, string::NormalizeToLowerCharTraits, NormalizedStreamTokens>>(annotations, info);
        break;
    case text_stream_type::component:
        fill<get_component_stream<Info, string::ToLowerCharTraits>>(annotations, info);
        break;
    case text_stream_type::head:
        fill<get_head_stream<Info, string::ToLowerCharTraits>>(annotations, info);
        break;
    case text_stream_type::canonical: {
        // Concepts only: nothing to size by.
        get_canonical_stream<Info, DefaultCharTraits> visitor(info);
        visitor.visit(annotations);
        break;
    }
    default:
        break;
    }
    return info;
}

bool use_stem_as_canonical(Token const& token)
{
    if (token.morph_data.empty() || has_property(token, "guess")) {
        return false;
    }
    constexpr std::uint32_t proper_noun_group = 0x4000000u;
    if (has_pos(&token, proper_noun_group) &&
        (has_property(token, "gen") || has_property(token, "giv") || has_property(token, "fam"))) {
        return true;
    }
    return has_pos(&token, std::string("Prop-Gen"));
}

} // namespace nox
