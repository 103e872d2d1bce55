#pragma once
// Filters in the rule language's filter notation: a text between two slashes
// is a regular expression that must match a whole concept URI (or text), any
// other text is compared literally. The filter and delete functions, the
// part-of-speech filter and the domain's output filter test names with them.

#include "foundation/regex.hpp"

#include <string>

namespace nox {

class Annotation;

// A filter on concepts and texts. Every annotation that is not a concept
// fails the annotation tests.
class BaseFilter {
public:
    explicit BaseFilter(std::string text) : text_(std::move(text)) {}
    virtual ~BaseFilter() = default;

    // The annotation is a concept whose URI passes; deleted concepts too.
    virtual bool check(Annotation const* annotation) const = 0;
    // The same, but a concept marked deleted fails.
    virtual bool operator()(Annotation const* annotation) const = 0;
    // The text passes.
    virtual bool operator()(std::string const& text) const = 0;

    // The filter text (for a regular expression, the part between slashes).
    std::string const& text() const { return text_; }

private:
    std::string text_;
};

// The regular-expression form: whole-text, case-sensitive matches. Copies
// share the compiled expression.
class RegexFilter : public BaseFilter {
public:
    // From a filter text: one enclosing pair of '/' is removed when the text
    // is at least two bytes long and starts and ends with '/'; the rest is
    // rewritten with qel::convert_range and compiled through the process-wide
    // regex cache. An invalid expression throws what convert_range or the
    // compilation throws.
    explicit RegexFilter(std::string const& filter_text);
    // A filter text and its compiled expression.
    RegexFilter(std::string pattern, Regex regex);

    bool check(Annotation const* annotation) const override;
    bool operator()(Annotation const* annotation) const override;
    bool operator()(std::string const& text) const override;

    Regex const& regex() const { return regex_; }

private:
    Regex regex_;
};

// The literal form on annotations: a concept passes when its URI equals the
// text byte for byte.
class EqualFilter : public BaseFilter {
public:
    explicit EqualFilter(std::string text) : BaseFilter(std::move(text)) {}

    bool check(Annotation const* annotation) const override;
    bool operator()(Annotation const* annotation) const override;
    bool operator()(std::string const& text) const override;
};

// The literal text predicate: equal texts pass.
class LiteralFilter {
public:
    explicit LiteralFilter(std::string text) : text_(std::move(text)) {}
    bool operator()(std::string const& text) const { return text == text_; }
    std::string const& text() const { return text_; }

private:
    std::string text_;
};

// The filter text of a regular-expression filter: `text` without one
// enclosing pair of '/' when it is at least two bytes long and starts and
// ends with '/', else `text` itself.
std::string strip_filter_slashes(std::string const& text);

} // namespace nox
