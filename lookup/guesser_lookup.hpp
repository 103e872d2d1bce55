#pragma once
// Guessed readings for short lower-case words no lexicon knows. A guesser
// network is walked over the word; where the walk gets stuck a few typing
// errors are repaired (a character dropped, two neighbours swapped, a network
// arc skipped, one more arc at the end). Every text the guesser produces is
// scored by the repairs it needed, and the best is looked up in a lexicon:
// its readings end in "+guess+nf".

#include "core-afst/src/afst.hpp"
#include "lookup/lookup_interface.hpp"
#include "lookup/network_walk.hpp"
#include "lookup/prepared_network.hpp"
#include "lookup/word_lookup.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nox::afst {

// Every code point is a small letter (ICU); true when empty.
bool all_lowecase(std::string const& word);

// The text before a replacement at a position, and where it ended.
struct ReplaceInfo {
    std::string text;
    char* end = nullptr;
};

// The working text of one guess, changed in place by the repairs and
// restored after them.
class GuesserFactory {
public:
    static constexpr std::size_t buffer_size = 50;

    // Copies the word keeping at most two consecutive copies of a code point.
    // Throws nox::Exception when the word is longer than 49 bytes.
    GuesserFactory(char const* begin, char const* end);
    GuesserFactory(GuesserFactory const&) = delete;
    GuesserFactory& operator=(GuesserFactory const&) = delete;

    // Replaces [from, to) by [with, with_end), first recording the text from
    // `from` on (once per position). Throws nox::Exception when the result
    // would not fit the buffer.
    void replace(char* from, char* to, char const* with, char const* with_end);
    // Restores the text recorded at `at`; nothing when none was recorded.
    void undo(char* at);

    char* begin() { return buffer_; }
    char const* begin() const { return buffer_; }
    char* end() const { return end_; }
    std::int32_t length() const { return length_; }
    std::string text() const { return std::string(static_cast<char const*>(buffer_), static_cast<char const*>(end_)); }

private:
    char* end_;
    char buffer_[buffer_size] = {};
    std::int32_t length_ = 0;
    std::map<char*, ReplaceInfo> replacements_;
};

// One guessed text.
struct ResultEntry {
    std::string tag = "+guess";
    std::string text;
    double score = 0.0;
    std::int32_t fixes = 0;
};

class GuesserLookup;

// One step of the guesser walk: the state reached, the next unread byte of
// the working text, the depth (informational), how many arcs of the state
// accepted the character there ("??" arcs count too), whether the walk first
// reached this position through it, and the output of the arc that led in.
// The current path is a vector of these, oldest first.
struct StackItem {
    fst::StdArc::StateId state;
    char* position;
    std::int32_t level;
    std::int32_t matched_arcs = 0;
    bool first_at_position = false;
    std::string_view output;
};

// The state of one guess: the current path of the walk, the repairs tried
// and in effect per text position, and the texts collected.
class GuesserLookupSession {
public:
    // Repair kinds, as marks per position.
    static constexpr std::uint32_t skip_arc = 1;
    static constexpr std::uint32_t swap = 2;
    static constexpr std::uint32_t one_more_arc = 4;
    static constexpr std::uint32_t drop = 8;
    // The deepest path followed; deeper paths (only an epsilon cycle in the
    // network makes them) are cut off.
    static constexpr std::size_t max_depth = 1000;
    // The most arcs one guess looks at. The rationing of repairs still lets
    // their number grow exponentially with the word's length (every path
    // that reaches the end lets repairs start again at each position on the
    // way back), so a looping network and a 49-byte word would not finish;
    // past this budget the guess ends with the texts found so far.
    static constexpr std::int64_t max_steps = 100000;

    GuesserLookupSession(AFst const& network, NetworkLabels const& labels,
                         std::shared_ptr<nlohmann::json const> configuration);

    // Walks the word; returns the results in the order collected.
    std::vector<ResultEntry> lookup(std::string const& word);
    // The working text as it stands (after `lookup`: the word with runs of a
    // repeated code point cut to two).
    std::string working_text() const;
    // Arcs looked at so far.
    std::int64_t steps() const { return steps_; }

private:
    // The walk step: the arcs of the item's state tried against the text.
    void walk(std::size_t item);
    void ignore_lookup(std::size_t item);
    void ignore_lookup_one_more_arc(std::size_t item);
    void check_and_apply_fixes(std::size_t item);
    void reset_previous_level_paths(std::size_t item);
    // The item has a previous item at another text position.
    bool has_different_input_iterator(std::size_t item) const;
    void dead_end_check(std::size_t item);
    void collect(std::string_view output);
    // Counts one arc; false once the budget is spent.
    bool step()
    {
        if (steps_ >= max_steps) {
            return false;
        }
        ++steps_;
        return true;
    }
    bool exhausted() const { return steps_ >= max_steps; }
    bool allowed(std::uint32_t bit, std::size_t p) const;
    void clear_after(std::vector<std::uint32_t>& marks, std::size_t p) const;

    // Appends `item` to the path, runs `step` on it, then runs the dead-end
    // check (which may start repairs) and removes it again: each item lives
    // exactly as long as the step exploring it. Nothing at the depth limit or
    // once the budget is spent.
    template <typename Step>
    void guarded(StackItem const& item, Step step);
    // Guards the item one level below `item` that enters `target` at
    // `position` through an arc writing `output`, and runs `step` on it.
    template <typename Step>
    void descend(std::size_t item, fst::StdArc::StateId target, char* position, std::string_view output, Step step);
    // Guards a copy of `item` (its state, position and level) that carries
    // `output`, and runs `step` on it: how a repair is explored.
    template <typename Step>
    void explore(std::size_t item, std::string_view output, Step step);

    std::set<std::string> seen_;
    FstGraph graph_;
    DefauldSymbolTraits symbols_;
    std::shared_ptr<nlohmann::json const> configuration_;
    std::shared_ptr<GuesserFactory> factory_;
    std::vector<StackItem> items_;
    std::vector<ResultEntry> results_;
    std::vector<std::uint32_t> tried_fixes_;
    std::vector<std::uint32_t> applied_fixes_;
    std::string scratch_;
    std::int64_t steps_ = 0;
};

class GuesserLookup : public LookupInterface {
public:
    // Words longer than this are not guessed.
    static constexpr std::size_t max_word_bytes = 49;

    // Without a lexicon network (null) the best guess itself is returned.
    // Prepares the label tables of both networks for this lookup alone (see
    // prepare_in_place).
    GuesserLookup(std::shared_ptr<AFst> guesser, std::shared_ptr<AFst> lexicon,
                  std::shared_ptr<ILookupConverter> converter);
    // Over networks prepared once and shared (see prepare_network): nothing
    // is read or copied here. Either may be null, as above.
    GuesserLookup(std::shared_ptr<PreparedNetwork const> guesser, std::shared_ptr<PreparedNetwork const> lexicon,
                  std::shared_ptr<ILookupConverter> converter);

    int type() const override { return 7; }
    // Runs the lexicon word lookup: one caller at a time.
    std::vector<std::string> up(std::string const& word) override;
    // One "  -g- reading" line per reading; no heading.
    std::int64_t print_results(std::string const& word) override;

    void set_guesser(std::shared_ptr<nlohmann::json const> configuration) { configuration_ = std::move(configuration); }

    bool has_lexicon() const { return static_cast<bool>(lexicon_.network()); }
    WordLookup& lexicon() { return lexicon_; }
    std::shared_ptr<PreparedNetwork const> const& guesser_network() const { return guesser_; }
    std::shared_ptr<PreparedNetwork const> const& lexicon_network() const { return lexicon_.prepared_network(); }

private:
    WordLookup lexicon_;
    std::shared_ptr<PreparedNetwork const> guesser_;
    std::shared_ptr<nlohmann::json const> configuration_;
};

// The final choice among the guessed texts for the working text `text`.
std::vector<std::string> filter(GuesserLookup& lookup, std::string const& text, std::vector<ResultEntry> results);

// Writes `count` times two blanks to standard output.
void indent(int count);

} // namespace nox::afst
