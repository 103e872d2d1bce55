/*
 * Implements the filters along two lines: how a text is compared (pattern or byte equality) and
 * whether a deleted concept may pass. The annotation tests go through as_concept first, so null
 * and other annotation types fail before a URI is read; the text tests apply the same comparison
 * to a bare string.
 */
#include "runtime/text_filter.hpp"

#include "document/annotation.hpp"
#include "foundation/regex_cache.hpp"

#include <utility>

namespace nox {

namespace {

Concept const* as_concept(Annotation const* annotation)
{
    if (annotation == nullptr || annotation->type != annotation_concept) {
        return nullptr;
    }
    return static_cast<Concept const*>(annotation);
}

} // namespace

std::string strip_filter_slashes(std::string const& text)
{
    // The length test keeps a lone "/" from being taken for both ends; "//" gives an empty
    // pattern.
    if (text.size() >= 2 && text.front() == '/' && text.back() == '/') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

RegexFilter::RegexFilter(std::string const& filter_text) : RegexFilter(strip_filter_slashes(filter_text), Regex())
{
    regex_ = RegexFactory::get_regex(qel::convert_range(text()), false);
}

RegexFilter::RegexFilter(std::string pattern, Regex regex) : BaseFilter(std::move(pattern)), regex_(std::move(regex)) {}

bool RegexFilter::check(Annotation const* annotation) const
{
    Concept const* concept_ = as_concept(annotation);
    return concept_ != nullptr && regex_.regex_match(concept_->uri);
}

bool RegexFilter::operator()(Annotation const* annotation) const
{
    Concept const* concept_ = as_concept(annotation);
    return concept_ != nullptr && !concept_->is_deleted() && regex_.regex_match(concept_->uri);
}

bool RegexFilter::operator()(std::string const& text) const
{
    return regex_.regex_match(text);
}

bool EqualFilter::check(Annotation const* annotation) const
{
    Concept const* concept_ = as_concept(annotation);
    return concept_ != nullptr && concept_->uri == text();
}

bool EqualFilter::operator()(Annotation const* annotation) const
{
    Concept const* concept_ = as_concept(annotation);
    return concept_ != nullptr && !concept_->is_deleted() && concept_->uri == text();
}

bool EqualFilter::operator()(std::string const& text_) const
{
    return text_ == text();
}

} // namespace nox
