/*
 * Picks a literal out of a pattern and uses many such literals together to decide which keys are
 * worth the caller's full test. All the literals go into one automaton, which is complete before
 * the counting starts and is only read afterwards, so every range of keys can share it without a
 * lock. Each range keeps its own tally, and the tallies are summed once the ranges are done. The
 * pattern syntax is read only while choosing the literal; whether a key really matches is left to
 * the callback.
 */
#include "compiler/builder/wildcard_matches.hpp"

#include "compiler/builder/parallel_ranges.hpp"

#include <array>
#include <deque>
#include <string_view>

namespace nox::compiler {

namespace {

bool is_quantifier(char c)
{
    return c == '*' || c == '+' || c == '?' || c == '{';
}

// An Aho-Corasick automaton over bytes with a full transition table.
class FactorAutomaton {
public:
    explicit FactorAutomaton(std::vector<std::string> const& factors)
    {
        nodes_.emplace_back();
        for (std::size_t i = 0; i < factors.size(); ++i) {
            std::int32_t node = 0;
            for (unsigned char const c : factors[i]) {
                // While the trie is built, 0 means "no edge yet": node 0 is the root, and no trie
                // edge leads back to it.
                if (nodes_[node].next[c] == 0) {
                    // The new node's index is taken before the vector grows. Nodes refer to each
                    // other by index because growth may move them.
                    nodes_[node].next[c] = static_cast<std::int32_t>(nodes_.size());
                    nodes_.emplace_back();
                }
                node = nodes_[node].next[c];
            }
            // Equal factors end at the same node, so one node may hold several indexes.
            nodes_[node].ends.push_back(i);
        }
        // Breadth first: each node's failure link and missing transitions
        // come from shallower nodes, already complete.
        std::deque<std::int32_t> queue;
        // Children of the root keep failure link 0. The root's own missing transitions stay 0 too,
        // which already means "remain at the root".
        for (auto& child : nodes_[0].next) {
            if (child != 0) {
                queue.push_back(child);
            }
        }
        while (!queue.empty()) {
            auto const node = queue.front();
            queue.pop_front();
            auto const fail = nodes_[node].fail;
            // With factors "he" and "she", the node for "she" fails to the node for "he", which
            // ends a factor and so becomes its output. Had it ended none, its own output would be
            // inherited, so a scan skips chain nodes with nothing to report.
            nodes_[node].output = nodes_[fail].ends.empty() ? nodes_[fail].output : fail;
            for (std::size_t c = 0; c < 256; ++c) {
                auto& child = nodes_[node].next[c];
                if (child != 0) {
                    nodes_[child].fail = nodes_[fail].next[c];
                    queue.push_back(child);
                } else {
                    child = nodes_[fail].next[c];
                }
            }
        }
    }

    // Calls `found(i)` for each factor i found in `text` (maybe repeatedly).
    template <typename Found>
    void scan(std::string_view text, Found&& found) const
    {
        std::int32_t node = 0;
        // Bytes are taken as unsigned: a negative char would index outside the table.
        for (unsigned char const c : text) {
            node = nodes_[node].next[c];
            for (auto at = node; at != 0; at = nodes_[at].output) {
                for (auto const i : nodes_[at].ends) {
                    found(i);
                }
            }
        }
    }

private:
    struct Node {
        std::array<std::int32_t, 256> next{};
        std::int32_t fail = 0;
        // The nearest node on the failure chain that ends a factor (0: none).
        std::int32_t output = 0;
        std::vector<std::size_t> ends;
    };
    std::vector<Node> nodes_;
};

} // namespace

std::string required_factor(std::string const& pattern)
{
    // Even an escaped "|" or one inside a class gives up here. That costs only the filter for this
    // pattern, not a wrong count.
    if (pattern.find('|') != std::string::npos) {
        return {};
    }
    std::string best;
    std::string run;
    auto const close_run = [&] {
        // Strictly longer, so the first of several equally long runs is kept.
        if (run.size() > best.size()) {
            best = run;
        }
        run.clear();
    };
    int depth = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char const c = pattern[i];
        if (c == '\\') {
            // An escape may stand for a class: it ends the run.
            close_run();
            ++i;
        } else if (c == '[') {
            close_run();
            // A class: up to its closing bracket (one right after the opening
            // bracket, or after "^", is a member).
            std::size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '^') {
                ++j;
            }
            if (j < pattern.size() && pattern[j] == ']') {
                ++j;
            }
            while (j < pattern.size() && pattern[j] != ']') {
                // An escaped byte is stepped over together with its backslash, so "\]" does not
                // close the class.
                j += pattern[j] == '\\' ? 2 : 1;
            }
            i = j;
        } else if (c == '(') {
            close_run();
            ++depth;
        } else if (c == ')') {
            close_run();
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth > 0) {
            // A quantifier after the group could make its text optional, so "(ab)?cd" yields "cd".
            continue;
        } else if (is_quantifier(c)) {
            // The byte before may be repeated away.
            if (!run.empty()) {
                // For "abc+de" the run "abc" shrinks to "ab"; "de" is no longer than that, so "ab"
                // is the result. "+" is treated like "*", which gives a shorter text but still a
                // contained one.
                run.pop_back();
            }
            close_run();
            if (c == '{') {
                // Stops on the closing brace, which the outer loop then steps over, so the digits
                // of "a{2,3}" never enter a run.
                while (i < pattern.size() && pattern[i] != '}') {
                    ++i;
                }
            }
        } else if (c == '.' || c == '^' || c == '$') {
            close_run();
        } else {
            run += c;
        }
    }
    close_run();
    return best;
}

std::vector<std::int64_t> count_factor_matches(std::vector<std::string> const& factors,
                                               std::vector<std::string const*> const& keys,
                                               std::function<bool(std::size_t, std::string const&)> const& matches,
                                               std::size_t parts)
{
    std::vector<std::int64_t> counts(factors.size(), 0);
    if (factors.empty()) {
        return counts;
    }
    FactorAutomaton const automaton(factors);
    parts = std::max<std::size_t>(parts, 1);
    std::vector<std::vector<std::int64_t>> part_counts(parts);
    for_ranges(keys.size(), parts, [&](std::size_t first, std::size_t last, std::size_t part) {
        auto& found = part_counts[part];
        found.assign(factors.size(), 0);
        // The key a pattern was last tested against: a factor found twice in
        // one key tests its pattern once.
        std::vector<std::size_t> tested(factors.size(), static_cast<std::size_t>(-1));
        for (auto k = first; k < last; ++k) {
            auto const& key = *keys[k];
            automaton.scan(key, [&](std::size_t i) {
                if (tested[i] == k) {
                    return;
                }
                // Noted before the test, so a failed match is not tried again for this key either.
                // Positions are compared, not texts: a key listed twice counts twice.
                tested[i] = k;
                if (matches(i, key)) {
                    ++found[i];
                }
            });
        }
    });
    for (auto const& found : part_counts) {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            counts[i] += found[i];
        }
    }
    return counts;
}

} // namespace nox::compiler
