/*
 * Encodes token patterns as paths of labels in one shared builder and unites those paths
 * afterwards. Each path is built as a rule of its own under the root group, with its tests first
 * and the pattern's id last. Patterns that cannot be encoded are reported as compiler errors and
 * taken out again, so the paths added before them survive.
 */
#include "compiler/builder/token_encoder.hpp"

#include "compiler/driver/recording.hpp"
#include "compiler/frontend/rule_printer.hpp"
#include "core-afst/src/builder.hpp"
#include "core-afst/src/pattern_parser.hpp"
#include "foundation/pos_table.hpp"
#include "foundation/unicode.hpp"

#include <exception>
#include <new>

namespace nox::compiler {

namespace {

constexpr char eps[] = "eps";

bool is_surrogate(std::uint16_t value)
{
    return value >= 0xD800 && value <= 0xDFFF;
}

// The bound as the grammar keeps it (16 bits) read as an unsigned number.
std::uint16_t bound(std::int16_t value)
{
    // A stored -1 reads as 65535, and -10240 as 0xD800, the first surrogate.
    return static_cast<std::uint16_t>(value);
}

void push_text(nox::afst::Builder& builder, char const* start, std::string const& text)
{
    builder.pushArc(start, eps);
    nox::afst::add_formatted_string(&builder, text);
    builder.pushArc(encoder::end_text, eps);
}

void push_path(nox::afst::Builder& builder, ast::node::RuleToken const& token, std::string const& length,
               std::uint64_t id)
{
    if (!length.empty()) {
        builder.pushArc(length, eps);
    }
    if (token.literal) {
        push_text(builder, encoder::literal, *token.literal);
    }
    if (token.stem) {
        push_text(builder, encoder::stem, *token.stem);
    }
    if (token.pos) {
        // A known group becomes a single arc that holds the upper bits of its id as one code
        // point, so 0x30000 gives U+0003. A result of 0 means no group, and the name is then spelt
        // out as text.
        if (auto const group = nox::language::pos_table::get_root_pos_id(*token.pos); group != 0) {
            std::string label = encoder::pos_group;
            nox::string::append_utf8(label, group >> 16);
            builder.pushArc(label, eps);
        } else {
            push_text(builder, encoder::pos_text, *token.pos);
        }
    }
    for (auto const& property : token.properties) {
        builder.pushArc(encoder::property + property, eps);
    }
    if (token.h_text) {
        push_text(builder, encoder::head, *token.h_text);
    }
    for (auto const& component : token.character_patterns) {
        push_text(builder, encoder::component, component);
    }
    builder.pushArc(encoder::id + std::to_string(id), eps);
}

int line_of(ast::node::RuleToken const& token)
{
    return static_cast<int>(token.location.position());
}

} // namespace

namespace detail {

bool is_any_token(ast::node::RuleToken const& token)
{
    // The rule network uses the same test to choose between ANYTK and TK with an id. A field added
    // to the token must be tested here too, or a pattern that checks only that field gets no
    // encoder path.
    return !token.literal && !token.stem && !token.pos && token.character_patterns.empty() &&
           token.properties.empty() && !token.h_text && !token.length;
}

} // namespace detail

void push_id(std::shared_ptr<nox::afst::Builder> const& builder, unsigned long id)
{
    builder->pushArc(encoder::id + std::to_string(id), eps);
}

std::string length_label(ast::node::TokenLength const& length)
{
    auto const minimum = bound(length.minimum);
    // The empty text can serve as the refusal because every valid label holds at least the mark.
    // Bounds 3 and 5 give the mark, U+0003 and U+0005; without a maximum only U+0003 follows.
    if (is_surrogate(minimum) || (length.maximum && is_surrogate(bound(*length.maximum)))) {
        return {};
    }
    std::string label = encoder::length;
    nox::string::append_utf8(label, minimum);
    if (length.maximum) {
        nox::string::append_utf8(label, bound(*length.maximum));
    }
    return label;
}

bool add_encoder_path(nox::afst::Builder& builder, ast::node::RuleToken const& token, std::uint64_t id)
{
    if (detail::is_any_token(token)) {
        return true;
    }
    std::string length;
    if (token.length) {
        length = length_label(*token.length);
        if (length.empty()) {
            auto const& given = *token.length;
            // If the minimum is fine, the refusal came from the maximum, which is therefore
            // present and can be dereferenced.
            auto const wrong = is_surrogate(bound(given.minimum)) ? bound(given.minimum) : bound(*given.maximum);
            compiler_error("Token length " + std::to_string(wrong) + " is not supported.", line_of(token), 0, "", 0);
            return false;
        }
    }
    auto& root = *builder.stack.back();
    // Taken before the new rule is opened: this count is what the failure path cuts the root back
    // to.
    auto const members = root.children.size();
    try {
        builder.open_rule();
        push_path(builder, token, length, id);
        builder.close_rule();
        return true;
    } catch (std::bad_alloc const&) {
        // Running out of memory says nothing about the pattern, so it is passed on instead of
        // being recorded as an error of the token.
        throw;
    } catch (std::exception const& error) {
        // The partial path goes; the members before it stay as they were.
        root.children.resize(members);
        // The current node may belong to the path just removed, so it is moved to the last
        // surviving member, or to the root if none is left.
        builder.current = root.children.empty() ? &root : root.children.back().get();
        compiler_error("Token pattern " + make_id(token) + " cannot be encoded: " + error.what(), line_of(token), 0, "",
                       0);
        return false;
    }
}

void unite_encoder_paths(nox::afst::Builder& builder, std::size_t first)
{
    auto& root = *builder.stack.back();
    // Fewer than two members from `first` on leave nothing to unite. With first 2 and five
    // children, members 2, 3 and 4 are united.
    if (root.children.size() <= first + 1) {
        return;
    }
    builder.current = root.children.back().get();
    builder.applyUnion(static_cast<std::int32_t>(first));
}

} // namespace nox::compiler
