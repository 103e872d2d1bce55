/*
 * Interns the symbol texts of a lexicon as dense integer labels, separately for the input and
 * output side. A label is the index of its text in its side's list, so a symbol table is that list
 * added in order. Public calls take the one mutex, and the per-side helpers rely on it being held.
 * Sorting changes labels already handed out, so arcs built earlier must be translated through the
 * vectors it returns.
 */
#include "compiler/builder/lexicon_symbols.hpp"

#include "compiler/driver/lexicon_entry_text.hpp"

#include <utf8.h>

#include <algorithm>
#include <cstdio>

namespace nox::compiler {

using nox::afst::Label;

bool is_plain_lexicon_text(std::string_view text)
{
    for (char const c : text) {
        switch (c) {
        case '\0':
        case '(':
        case ')':
        case '|':
        case '.':
        case '[':
        case '\\':
        case '*':
        case '+':
        case '?':
        case '{':
            return false;
        default:
            break;
        }
    }
    return utf8::is_valid(text.begin(), text.end());
}

std::string_view stripped_entry(EntryInfo const& entry)
{
    return unquoted_lexicon_entry(entry.entry);
}

std::string end_marker_symbol(std::uint32_t number)
{
    // Sixteen bytes suffice: "#end", up to eight hex digits and the terminating zero make 13.
    // Number 255 gives "#endff".
    char text[16];
    std::snprintf(text, sizeof text, "#end%x", static_cast<unsigned>(number));
    return text;
}

LexiconSymbols::LexiconSymbols()
{
    // Runs before any other text is added, which fixes labels 0 and 1 on both sides.
    for (auto* side : {&lower_, &upper_}) {
        side->get("eps");
        side->get("EPS");
    }
}

Label LexiconSymbols::Side::get(std::string const& text)
{
    auto const found = ids.find(text);
    if (found != ids.end()) {
        return found->second;
    }
    auto const label = static_cast<Label>(texts.size());
    ids.emplace(text, label);
    texts.push_back(text);
    return label;
}

std::shared_ptr<fst::SymbolTable> LexiconSymbols::Side::table(char const* name) const
{
    auto result = std::make_shared<fst::SymbolTable>(name);
    // AddSymbol numbers from 0 upwards and the texts are distinct, so each key equals its label.
    for (auto const& text : texts) {
        result->AddSymbol(text);
    }
    return result;
}

std::vector<Label> LexiconSymbols::Side::sort_by_text()
{
    // Maps new label to old; `renumbered` is the inverse. Texts eps, EPS, c, a, b give order 0 1 3
    // 4 2 and renumbered 0 1 4 2 3.
    std::vector<Label> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<Label>(i);
    }
    // "eps" and "EPS" stay first.
    auto const first = order.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(order.size()));
    std::sort(first, order.end(), [this](Label a, Label b) {
        return texts[static_cast<std::size_t>(a)] < texts[static_cast<std::size_t>(b)];
    });
    std::vector<Label> renumbered(texts.size());
    std::vector<std::string> sorted(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto const old = static_cast<std::size_t>(order[i]);
        renumbered[old] = static_cast<Label>(i);
        sorted[i] = std::move(texts[old]);
        // Keyed by the moved text, since the old slot no longer holds it.
        ids[sorted[i]] = static_cast<Label>(i);
    }
    texts = std::move(sorted);
    return renumbered;
}

std::pair<std::vector<Label>, std::vector<Label>> LexiconSymbols::sort_by_text()
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto lower = lower_.sort_by_text();
    return {std::move(lower), upper_.sort_by_text()};
}

Label LexiconSymbols::input(std::string const& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lower_.get(text);
}

Label LexiconSymbols::output(std::string const& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return upper_.get(text);
}

std::shared_ptr<fst::SymbolTable> LexiconSymbols::lower_table() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lower_.table("lower");
}

std::shared_ptr<fst::SymbolTable> LexiconSymbols::upper_table() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return upper_.table("upper");
}

} // namespace nox::compiler
