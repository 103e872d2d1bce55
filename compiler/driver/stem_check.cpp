/*
 * Helpers that check words against the analyzer and rewrite text for output. is_valid_stem
 * analyses a text and lets StemCollector compare each token's readings with the word at the same
 * place; CapitalizeNotFounds and unicode_print produce text, the one from tokens, the other from
 * raw UTF-8.
 */
#include "compiler/driver/stem_check.hpp"

#include "foundation/string_utils.hpp"
#include "foundation/unicode.hpp"

#include <unicode/uchar.h>

#include <exception>
#include <iostream>
#include <utility>

namespace nox::compiler::analytics {

StemCollector::StemCollector(StemCollectorResults& results, std::vector<std::string> expected)
    : Visitor(*this), results_(results), expected_(std::move(expected))
{}

void StemCollector::visit_token(velmor::common::Token const& token)
{
    // Tokens and words are paired by position alone; tokens beyond the last word are ignored.
    if (index_ >= expected_.size()) {
        return;
    }
    std::string const& word = expected_[index_++];
    for (auto const& reading : token.readings) {
        if (reading.stem == word) {
            // A matching stem is not enough: a token marked "nf" still counts as not found.
            results_.status = token.has_property("nf") ? stem_not_found : stem_is_valid;
            return;
        }
    }
    // No reading stems to the word: its stems, a repeated neighbour once.
    std::string const* previous = nullptr;
    // Only neighbours are compared, so the stems a, a, b give "a b ," while a, b, a gives "a b a
    // ,".
    for (auto const& reading : token.readings) {
        if (previous == nullptr || *previous != reading.stem) {
            results_.stems += reading.stem;
            results_.stems += ' ';
            previous = &reading.stem;
        }
    }
    results_.stems += ',';
}

StemCollectorResults is_valid_stem(velmor::analyzer::Analyzer const& analyzer, std::string const& text)
{
    StemCollectorResults verdict{
        stem_differs, std::string(),
        velmor::analyzer::wrapper_nox_api_analyze_document(analyzer.engine(), analyzer, text.data(), text.size(), {})};
    auto const sentences = verdict.analysis.parse_results(false);
    // The collector writes through a reference into `verdict`, which therefore has to exist before
    // it and be filled before the return.
    StemCollector collector(verdict, nox::string::split_vector(text, ' ', true));
    collector.visit(*sentences);
    return verdict;
}

void CapitalizeNotFounds::visit_token(velmor::common::Token const& token)
{
    std::string const& literal = token.literal;
    if (token.has_property("nf") && !literal.empty()) {
        auto it = literal.cbegin();
        auto const first = static_cast<UChar32>(nox::string::unicode::next(it, literal.cend()));
        // Works on the first code point, not the first byte, so a multi-byte letter is raised
        // whole; the rest is copied unchanged.
        if (u_islower(first)) {
            out_ << nox::string::from_uint(static_cast<int>(u_toupper(first)));
            out_.write(&*it, literal.cend() - it);
            out_ << ' ';
            return;
        }
    }
    out_ << literal << ' ';
}

std::string unicode_print(std::string const& text)
{
    static nox::string::unicode::EscapeSet const no_extra_escapes;
    std::string out;
    out.reserve(text.size());
    auto it = text.cbegin();
    auto const end = text.cend();
    while (it != end) {
        auto const at = it;
        std::uint32_t cp = 0;
        try {
            cp = nox::string::unicode::next_parse(it, end, no_extra_escapes);
        } catch (std::exception const& e) {
            if (*at != '\\') {
                throw; // not UTF-8: the reader's error
            }
            std::cerr << e.what() << '\n';
            cp = '\\';
            it = at + 1;
        }
        // Blank through "/" and letters or digits of any script stay as they are; the upper bound
        // keeps larger values away from u_isalnum.
        if ((cp >= 0x20 && cp <= 0x2F) || (cp <= 0x10FFFF && u_isalnum(static_cast<UChar32>(cp)))) {
            nox::string::append_utf8(out, cp);
            continue;
        }
        static char const digits[] = "0123456789abcdef";
        char hex[8];
        int count = 0;
        do {
            hex[count++] = digits[cp & 0xFu];
            cp >>= 4;
        } while (cp != 0);
        out += "<\\u";
        while (count > 0) {
            out += hex[--count];
        }
        out += '>';
    }
    return out;
}

} // namespace nox::compiler::analytics
