/*
 * Wraps an owning pointer to a heap string so that null means absent, while an empty string is
 * still a present value. Copies allocate a string of their own; moves hand the pointer over and
 * leave the source absent. Comparisons first match presence and then text, against another such
 * text, a std::optional<std::string> or std::nullopt.
 */
#pragma once
// A text that may be absent, as `std::optional<std::string>` answers it, in
// one pointer (null when absent) instead of 40 bytes. Concepts carry one that
// only instance linking ever fills, and a long document makes many concepts.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace nox {

class OptionalText {
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) {}
    OptionalText(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}
    // The pointer must not be null, since a std::string is built from it; absence is spelled
    // std::nullopt.
    OptionalText(char const* text) : text_(std::make_unique<std::string>(text)) {}
    OptionalText(OptionalText const& other) : text_(other ? std::make_unique<std::string>(*other) : nullptr) {}
    OptionalText(OptionalText&&) noexcept = default;
    OptionalText& operator=(OptionalText const& other)
    {
        if (this != &other) {
            // The new string is built before the old one is released, so an allocation that throws
            // leaves this text as it was.
            text_ = other ? std::make_unique<std::string>(*other) : nullptr;
        }
        return *this;
    }
    OptionalText& operator=(OptionalText&&) noexcept = default;
    OptionalText& operator=(std::nullopt_t)
    {
        reset();
        return *this;
    }

    bool has_value() const { return text_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    // Like std::optional's, undefined without a value.
    std::string const& operator*() const { return *text_; }
    std::string& operator*() { return *text_; }
    std::string const* operator->() const { return text_.get(); }
    std::string* operator->() { return text_.get(); }
    // Throws std::bad_optional_access without a value.
    std::string const& value() const
    {
        if (!has_value()) {
            throw std::bad_optional_access();
        }
        return *text_;
    }
    // Answers a string of the caller's own in both cases, never a reference into this object.
    std::string value_or(std::string otherwise) const { return has_value() ? *text_ : std::move(otherwise); }
    void reset() { text_.reset(); }

    friend bool operator==(OptionalText const& a, OptionalText const& b)
    {
        // Once both sides agree on presence, an absent left side means both are absent, so neither
        // is dereferenced. An absent text and an empty one differ.
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator!=(OptionalText const& a, OptionalText const& b) { return !(a == b); }
    friend bool operator==(OptionalText const& a, std::optional<std::string> const& b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator!=(OptionalText const& a, std::optional<std::string> const& b) { return !(a == b); }
    friend bool operator==(OptionalText const& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator!=(OptionalText const& a, std::nullopt_t) { return a.has_value(); }
    friend std::ostream& operator<<(std::ostream& out, OptionalText const& text)
    {
        return text ? out << '"' << *text << '"' : out << "(none)";
    }

private:
    std::unique_ptr<std::string> text_;
};

} // namespace nox
