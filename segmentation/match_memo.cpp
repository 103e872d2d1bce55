/*
 * Answers come from the map of earlier texts where possible and from the matcher otherwise; calls
 * write to the memo's members, so two threads must not use one memo at once.
 */
#include "segmentation/match_memo.hpp"

namespace nox {

bool MatchMemo::whole_match(Regex const& regex, std::string_view text)
{
    if (regex.empty()) {
        return false;
    }
    if (text.size() > longest_text) {
        return regex.regex_match(text, memory_);
    }
    if (expression_.empty() || &expression_.native() != &regex.native()) {
        expression_ = regex;
        answers_.clear();
    }
    // Reusing one key string spares an allocation on most look-ups.
    key_.assign(text);
    if (auto const found = answers_.find(key_); found != answers_.end()) {
        return found->second;
    }
    bool const matched = regex.regex_match(text, memory_);
    if (answers_.size() == capacity) {
        answers_.clear();
    }
    answers_.emplace(key_, matched);
    return matched;
}

} // namespace nox
