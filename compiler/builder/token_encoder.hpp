#pragma once
// The token encoder: one network over every token pattern of a domain. The
// domain runtime runs it over each token of a sentence and collects the ids
// of all patterns the token satisfies. A pattern is one path of input
// labels (every output label is "eps"), in this order: length, literal,
// stem, part of speech, properties, head, components, id. The marks are
// private-use code points; the texts between a start mark and U+EF07 are
// compact patterns (one arc per character, "." as "??", a class such as
// "[:digit:]" as one symbol ":digit:").

#include "compiler/frontend/syntax_tree.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace nox::afst {
class Builder;
}

namespace nox::compiler {

namespace encoder {
inline constexpr char id[] = "\xEE\xBC\x80";        // U+EF00, followed by the decimal id
inline constexpr char literal[] = "\xEE\xBC\x81";   // U+EF01
inline constexpr char stem[] = "\xEE\xBC\x82";      // U+EF02
inline constexpr char pos_text[] = "\xEE\xBC\x83";  // U+EF03, a part of speech that is no group
inline constexpr char property[] = "\xEE\xBC\x84";  // U+EF04, followed by the property
inline constexpr char component[] = "\xEE\xBC\x85"; // U+EF05
inline constexpr char head[] = "\xEE\xBC\x86";      // U+EF06
inline constexpr char end_text[] = "\xEE\xBC\x87";  // U+EF07, closes a text
inline constexpr char pos_group[] = "\xEE\xBC\x88"; // U+EF08, followed by one code point: the group
inline constexpr char length[] = "\xEE\xBC\x89";    // U+EF09, followed by one or two code points
} // namespace encoder

namespace detail {
// True when the token tests nothing (closure and id aside): no literal, stem,
// part of speech, components, properties, head or length.
bool is_any_token(ast::node::RuleToken const& token);
} // namespace detail

// Appends the arc U+EF00 + decimal id : "eps".
void push_id(std::shared_ptr<nox::afst::Builder> const& builder, unsigned long id);

// The U+EF09 label of a length closure: each bound its own code point.
// Empty when a bound lies in D800-DFFF, which no code point can carry.
std::string length_label(ast::node::TokenLength const& length);

// Adds the encoder path of `token` with `id` as a new member of the builder's
// root group, to be united with the others later. A pattern the builder
// refuses (bad group, repetition, length or UTF-8) is recorded as an error at
// the token's line and leaves the builder as it was; answers false then.
// Any-tokens add nothing (and answer true).
bool add_encoder_path(nox::afst::Builder& builder, ast::node::RuleToken const& token, std::uint64_t id);

// Unites the root group's members from `first` on into one member.
void unite_encoder_paths(nox::afst::Builder& builder, std::size_t first);

} // namespace nox::compiler
