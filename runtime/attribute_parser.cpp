#include "runtime/attribute_parser.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string_view>

namespace nox {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr std::string_view triple_quote = "\"\"\"";

// A cursor over the text; every reader leaves the cursor where it was when it
// fails, so the alternatives of a value can be tried in turn.
class Reader {
public:
    explicit Reader(std::string const& text) : text_(text) {}

    bool at_end() const { return position_ == text_.size(); }
    bool next_is(char c) const { return position_ < text_.size() && text_[position_] == c; }
    bool next_is(std::string_view s) const { return text_.compare(position_, s.size(), s) == 0; }
    bool take(char c)
    {
        if (!next_is(c)) {
            return false;
        }
        ++position_;
        return true;
    }
    void skip_blanks()
    {
        while (position_ < text_.size() && is_blank(text_[position_])) {
            ++position_;
        }
    }

    // One or more characters other than '='.
    std::optional<std::string> name()
    {
        std::size_t const stop = std::min(text_.find('=', position_), text_.size());
        if (stop == position_) {
            return std::nullopt;
        }
        std::string name(text_, position_, stop - position_);
        position_ = stop;
        return name;
    }

    // """text""": one or more characters up to the next three quotes.
    std::optional<std::string> raw_text()
    {
        if (!next_is(triple_quote)) {
            return std::nullopt;
        }
        std::size_t const start = position_ + triple_quote.size();
        std::size_t const stop = text_.find(triple_quote, start);
        if (stop == std::string::npos || stop == start) {
            return std::nullopt;
        }
        position_ = stop + triple_quote.size();
        return std::string(text_, start, stop - start);
    }

    // "body" with \" standing for a quote (insertion grammar: a backslash
    // before anything else stands for itself). Empty bodies are refused.
    std::optional<std::string> quoted_text()
    {
        std::size_t const saved = position_;
        if (!take('"')) {
            return std::nullopt;
        }
        std::string body;
        while (position_ < text_.size() && text_[position_] != '"') {
            if (text_[position_] == '\\' && position_ + 1 < text_.size() && text_[position_ + 1] == '"') {
                body += '"';
                position_ += 2;
            } else {
                body += text_[position_++];
            }
        }
        if (body.empty() || !take('"')) {
            position_ = saved;
            return std::nullopt;
        }
        return body;
    }

    // "body" of the matcher grammar: a backslash must be followed by a quote.
    std::optional<std::string> exact_value()
    {
        std::size_t const saved = position_;
        if (!take('"')) {
            return std::nullopt;
        }
        std::string value = "\"";
        while (position_ < text_.size() && text_[position_] != '"') {
            if (text_[position_] == '\\') {
                if (position_ + 1 >= text_.size() || text_[position_ + 1] != '"') {
                    expected("'\"' after '\\'", position_ + 1);
                }
                value += '"';
                position_ += 2;
            } else {
                value += text_[position_++];
            }
        }
        if (value.size() == 1 || !take('"')) {
            position_ = saved;
            return std::nullopt;
        }
        return value;
    }

    // /pattern/, read as '/' and the pattern.
    std::optional<std::string> pattern()
    {
        if (!next_is('/')) {
            return std::nullopt;
        }
        std::size_t const stop = text_.find('/', position_ + 1);
        if (stop == std::string::npos || stop == position_ + 1) {
            return std::nullopt;
        }
        std::string value(text_, position_, stop - position_);
        position_ = stop + 1;
        return value;
    }

    // One or more characters other than ';'.
    std::optional<std::string> plain_text()
    {
        std::size_t const stop = std::min(text_.find(';', position_), text_.size());
        if (stop == position_) {
            return std::nullopt;
        }
        std::string value(text_, position_, stop - position_);
        position_ = stop;
        return value;
    }

    [[noreturn]] void expected(char const* what, std::size_t at) const
    {
        throw AttributeExpectationError("Expecting " + std::string(what) + " at offset " + std::to_string(at) +
                                        " of the attribute text \"" + text_ + "\"");
    }

    std::size_t position() const { return position_; }
    void reset(std::size_t position) { position_ = position; }

private:
    std::string const& text_;
    std::size_t position_ = 0;
};

// The insertion grammar's value: quoted text, raw text, a formatted value
// (f followed by a quote), or plain text.
std::optional<boost::any> insertion_value(Reader& in)
{
    if (auto quoted = in.quoted_text()) {
        return boost::any(std::move(*quoted));
    }
    if (auto raw = in.raw_text()) {
        return boost::any(std::move(*raw));
    }
    if (in.next_is("f\"")) {
        // From here on the formatted value is expected.
        std::size_t const start = in.position();
        in.take('f');
        if (auto raw = in.raw_text()) {
            return boost::any(AttributeFormatValue{std::move(*raw), std::string()});
        }
        if (auto quoted = in.quoted_text()) {
            return boost::any(AttributeFormatValue{std::move(*quoted), std::string()});
        }
        in.expected("a formatted value (f\"...\" or f\"\"\"...\"\"\")", start);
    }
    if (auto plain = in.plain_text()) {
        return boost::any(std::move(*plain));
    }
    return std::nullopt;
}

// The matcher grammar's value: an exact value, a pattern or raw text.
std::optional<boost::any> matcher_value(Reader& in)
{
    if (auto exact = in.exact_value()) {
        return boost::any(std::move(*exact));
    }
    if (auto pattern = in.pattern()) {
        return boost::any(std::move(*pattern));
    }
    if (auto raw = in.raw_text()) {
        return boost::any(std::move(*raw));
    }
    return std::nullopt;
}

template <bool matcher>
bool item(Reader& in, Attributes& attributes)
{
    std::size_t const saved = in.position();
    auto name = in.name();
    if (!name || !in.take('=')) {
        in.reset(saved);
        return false;
    }
    if (matcher) {
        in.skip_blanks();
    }
    auto value = matcher ? matcher_value(in) : insertion_value(in);
    if (!value) {
        in.reset(saved);
        return false;
    }
    attributes.entries.emplace_back(std::move(*name), std::move(*value));
    return true;
}

// "@" and one or more items separated by ";", then only blanks. Whether the
// whole text parsed.
template <bool matcher>
bool parse(std::string const& text, Attributes& attributes)
{
    if (text.empty()) {
        return true;
    }
    // Every item after the first follows a ';': one allocation for the list.
    attributes.entries.reserve(attributes.size() + 1 +
                               static_cast<std::size_t>(std::count(text.begin(), text.end(), ';')));
    Reader in(text);
    in.skip_blanks();
    bool parsed = in.take('@') && item<matcher>(in, attributes);
    while (parsed) {
        std::size_t const saved = in.position();
        if (matcher) {
            in.skip_blanks();
        }
        if (!in.take(';')) {
            in.reset(saved);
            break;
        }
        if (matcher) {
            in.skip_blanks();
        }
        if (!item<matcher>(in, attributes)) {
            in.reset(saved);
            break;
        }
    }
    in.skip_blanks();
    return parsed && in.at_end();
}

template <bool matcher>
Attributes parse_reporting(std::string const& text)
{
    Attributes attributes;
    if (!parse<matcher>(text, attributes)) {
        std::cout << "ERROR:[" << text << "]" << std::endl;
    }
    return attributes;
}

} // namespace

AttributeExpectationError::AttributeExpectationError(std::string const& message) : Exception(message) {}

Attributes parse_attributes(std::string const& text)
{
    return parse_reporting<false>(text);
}

Attributes parse_attributes_matcher(std::string const& text)
{
    return parse_reporting<true>(text);
}

std::optional<Attributes> parse_attributes_matcher_checked(std::string const& text)
{
    Attributes attributes;
    if (!parse<true>(text, attributes)) {
        return std::nullopt;
    }
    return attributes;
}

} // namespace nox
