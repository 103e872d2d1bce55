/*
 * Guesses readings for a lower-case word by walking a network over it and repairing the text where
 * the walk gets stuck. GuesserLookup screens the word and runs a fresh session, whose steps
 * recurse over one shared path of items. A repair edits the working text in place, explores from
 * the same state and undoes the edit before returning, so edits have to nest. Complete paths
 * become scored texts, and the filter takes them best first to the lexicon.
 */
#include "lookup/guesser_lookup.hpp"

#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unicode.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>

namespace nox::afst {

// u_islower accepts only the general category Ll, so a digit or hyphen fails the word just as a
// capital does.
bool all_lowecase(std::string const& word)
{
    char const* it = word.data();
    char const* const end = it + word.size();
    while (it != end) {
        if (!u_islower(static_cast<UChar32>(nox::string::unicode::next(it, end)))) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

GuesserFactory::GuesserFactory(char const* begin, char const* end) : end_(buffer_)
{
    // The raw length is tested before runs are shortened, so 50 bytes are refused even if the
    // shortened word would fit. Staying below the buffer size also leaves a zero byte after the
    // text.
    if (end - begin >= static_cast<std::ptrdiff_t>(buffer_size)) {
        std::ostringstream message;
        message << "guesser: a word of " << (end - begin) << " bytes does not fit the working text of "
                << (buffer_size - 1) << " bytes";
        throw nox::Exception(message);
    }
    std::uint32_t last = 0;
    int repeats = 0;
    char const* it = begin;
    while (it != end) {
        char const* const from = it;
        std::uint32_t const c = nox::string::unicode::next(it, end);
        // Counts the current run, of which only the first two copies are stored: "aaab" counts 1,
        // 2, 3, 1 and becomes "aab". Whole code points are compared, so a multi-byte letter is
        // never cut.
        repeats = (from != begin && c == last) ? repeats + 1 : 1;
        last = c;
        if (repeats <= 2) {
            std::memcpy(end_, from, static_cast<std::size_t>(it - from));
            end_ += it - from;
        }
    }
    length_ = static_cast<std::int32_t>(end_ - buffer_);
}

void GuesserFactory::replace(char* from, char* to, char const* with, char const* with_end)
{
    std::ptrdiff_t const removed = to - from;
    std::ptrdiff_t const added = with_end - with;
    std::ptrdiff_t const size = end_ - buffer_;
    // The range must lie inside the current text, and the result may have at most 49 bytes so that
    // a zero byte remains behind it.
    if (from < buffer_ || to > end_ || from > to ||
        size - removed + added >= static_cast<std::ptrdiff_t>(buffer_size)) {
        std::ostringstream message;
        message << "guesser: a replacement does not fit the working text";
        throw nox::Exception(message);
    }
    // Saves the whole tail, not just the replaced bytes, because the move below shifts everything
    // behind them. An existing record is kept, so undo goes back to the text before the first
    // replacement here.
    if (replacements_.find(from) == replacements_.end()) {
        replacements_.emplace(from, ReplaceInfo{std::string(from, end_), end_});
    }
    // The tail moves before the new bytes are written, since a longer replacement would otherwise
    // overwrite it; memmove is needed because the ranges can overlap.
    std::memmove(from + added, to, static_cast<std::size_t>(end_ - to));
    if (added > 0) {
        std::memcpy(from, with, static_cast<std::size_t>(added));
    }
    end_ += added - removed;
    std::memset(end_, 0, static_cast<std::size_t>(buffer_ + buffer_size - end_));
}

// Replacements further right must be undone before this one, since their saved text was taken
// after this edit. The nesting of the repairs gives that order.
void GuesserFactory::undo(char* at)
{
    auto const found = replacements_.find(at);
    if (found == replacements_.end()) {
        return;
    }
    ReplaceInfo const& info = found->second;
    std::memcpy(at, info.text.data(), info.text.size());
    end_ = info.end;
    std::memset(end_, 0, static_cast<std::size_t>(buffer_ + buffer_size - end_));
    replacements_.erase(found);
}

// ---------------------------------------------------------------------------

GuesserLookupSession::GuesserLookupSession(AFst const& network, NetworkLabels const& labels,
                                           std::shared_ptr<nlohmann::json const> configuration)
    : graph_(*network.network), symbols_(labels), configuration_(std::move(configuration))
{}

std::string GuesserLookupSession::working_text() const
{
    return factory_ ? factory_->text() : std::string();
}

// Results, seen texts and the step count are not reset, so a second call on one session adds to
// the first. GuesserLookup::up makes a new session for each word.
std::vector<ResultEntry> GuesserLookupSession::lookup(std::string const& word)
{
    factory_ = std::make_shared<GuesserFactory>(word.data(), word.data() + word.size());
    auto const start = graph_.start();
    if (start == fst::kNoStateId) {
        return results_;
    }
    // Marks are indexed by byte offset, with one more slot for the end of the text. Repairs never
    // lengthen the text, so the slots suffice.
    auto const marks = static_cast<std::size_t>(factory_->length()) + 1;
    tried_fixes_.assign(marks, 0);
    applied_fixes_.assign(marks, 0);
    items_.clear();
    items_.reserve(64);
    items_.push_back(StackItem{start, factory_->begin(), 0, 0, false, {}});
    walk(0);
    items_.clear(); // the first item starts no repairs
    return results_;
}

template <typename Step>
void GuesserLookupSession::guarded(StackItem const& item, Step step)
{
    if (items_.size() >= max_depth || exhausted()) {
        return;
    }
    // This can reallocate the path, which is why the steps pass indexes and read items_ again
    // instead of holding references across a descent.
    items_.push_back(item);
    std::size_t const added = items_.size() - 1;
    (this->*step)(added);
    // Runs while the item is still on the path, because a repair starts again from its state and
    // position.
    dead_end_check(added);
    items_.pop_back();
}

template <typename Step>
void GuesserLookupSession::descend(std::size_t item, fst::StdArc::StateId target, char* position,
                                   std::string_view output, Step step)
{
    guarded(StackItem{target, position, items_[item].level + 1, 0, false, output}, step);
}

// The copy shares its position with the item before it, so it is never the first there and a
// repair cannot start another one at its own offset.
template <typename Step>
void GuesserLookupSession::explore(std::size_t item, std::string_view output, Step step)
{
    StackItem const& from = items_[item];
    guarded(StackItem{from.state, from.position, from.level, 0, false, output}, step);
}

// A text is collected when an arc enters a final state with all input read, before descending. A
// start state that is final therefore yields nothing by itself.
void GuesserLookupSession::walk(std::size_t item)
{
    std::size_t narcs = 0;
    fst::StdArc const* const arcs = graph_.arcs(items_[item].state, narcs);
    for (std::size_t k = 0; k < narcs && step(); ++k) {
        fst::StdArc const& arc = arcs[k];
        InputLabel const& input = symbols_.input(arc.ilabel);
        std::string_view const output = symbols_.output(arc.olabel).text;
        bool const final = symbols_.is_final(arc.nextstate);
        char* const position = items_[item].position;
        bool const end = position == factory_->end();
        if (input.epsilon) {
            if (final && end) {
                collect(output);
            }
            descend(item, arc.nextstate, position, output, &GuesserLookupSession::walk);
            continue;
        }
        // Markers read no text. They are followed while text is left; at the end, an end marker
        // into a final state completes a text, and no marker is followed further.
        if (input.marker) {
            if (final && end && input.end_marker) {
                collect(output);
            }
            if (!end) {
                descend(item, arc.nextstate, position, output, &GuesserLookupSession::walk);
            }
            continue;
        }
        if (end || input.text.empty() || input.text.front() != *position) {
            if (input.any) {
                ++items_[item].matched_arcs;
            }
            continue;
        }
        char const* after = position;
        std::uint32_t const c = nox::string::unicode::next(after, factory_->end());
        // Equal first bytes settle the matter for ASCII, but different non-ASCII letters can share
        // a lead byte, so those are compared as code points.
        if (static_cast<unsigned char>(*position) >= 0x80 && c != input.first_code_point()) {
            continue;
        }
        ++items_[item].matched_arcs;
        char* const next = position + (after - position);
        if (final && next == factory_->end()) {
            collect(output);
        }
        descend(item, arc.nextstate, next, output, &GuesserLookupSession::walk);
    }
}

// The skip_arc repair: takes each arc whatever its input and without reading text, then continues
// with the normal walk.
void GuesserLookupSession::ignore_lookup(std::size_t item)
{
    std::size_t narcs = 0;
    fst::StdArc const* const arcs = graph_.arcs(items_[item].state, narcs);
    for (std::size_t k = 0; k < narcs && step(); ++k) {
        fst::StdArc const& arc = arcs[k];
        std::string_view const output = symbols_.output(arc.olabel).text;
        char* const position = items_[item].position;
        // One unread byte is tolerated, so skipping the last arc also accepts a wrong final ASCII
        // character.
        if (symbols_.is_final(arc.nextstate) && factory_->end() - position <= 1) {
            collect(output);
        }
        descend(item, arc.nextstate, position, output, &GuesserLookupSession::walk);
    }
}

// The one_more_arc repair, entered with the text fully read. An arc into a final state is accepted
// whatever its input and ends the search at this state; otherwise only epsilon arcs lead on.
void GuesserLookupSession::ignore_lookup_one_more_arc(std::size_t item)
{
    std::size_t narcs = 0;
    fst::StdArc const* const arcs = graph_.arcs(items_[item].state, narcs);
    for (std::size_t k = 0; k < narcs && step(); ++k) {
        fst::StdArc const& arc = arcs[k];
        std::string_view const output = symbols_.output(arc.olabel).text;
        char* const position = items_[item].position;
        if (symbols_.is_final(arc.nextstate) && position == factory_->end()) {
            collect(output);
            return;
        }
        if (!symbols_.input(arc.ilabel).epsilon) {
            continue;
        }
        descend(item, arc.nextstate, position, output, &GuesserLookupSession::ignore_lookup_one_more_arc);
    }
}

// Sums the matches of the item and of those directly before it at the same position. Zero means
// that nothing matched there, or that the counts were cleared after a later dead end. Positions 0,
// 1, 1 with counts 1, 0, 0 give 0 for the last item, so repairs are considered at offset 1.
void GuesserLookupSession::dead_end_check(std::size_t item)
{
    if (item == 0) {
        return;
    }
    std::int64_t sum = items_[item].matched_arcs;
    for (std::size_t j = item; j > 0 && !has_different_input_iterator(j); --j) {
        sum += items_[j - 1].matched_arcs;
    }
    if (sum == 0) {
        reset_previous_level_paths(item);
        check_and_apply_fixes(item);
    }
}

bool GuesserLookupSession::has_different_input_iterator(std::size_t item) const
{
    return item > 0 && items_[item - 1].position != items_[item].position;
}

// Moves the first_at_position mark back to the oldest item of the run sharing this position, so
// repairs wait until that one unwinds. With positions 0, 1, 1 and item 2, the mark ends on item 1.
void GuesserLookupSession::reset_previous_level_paths(std::size_t item)
{
    char* const position = items_[item].position;
    items_[item].first_at_position = true;
    std::size_t j = item;
    while (j > 0 && items_[j - 1].position == position) {
        items_[j].first_at_position = false;
        items_[j - 1].first_at_position = true;
        --j;
    }
    if (j == 0) {
        return;
    }
    // Clearing the counts of the run at the previous position lets that position count as a dead
    // end too when its own step returns, so repairs can move backwards through the text.
    char* const previous = items_[j - 1].position;
    for (std::size_t k = j; k-- > 0 && items_[k].position == previous;) {
        items_[k].matched_arcs = 0;
    }
}

// A repair kind new to this offset needs the byte before it unmarked; one already tried here may
// be repeated while at most two offsets carry marks. With marks 0, 8, 0 a drop is refused at
// offset 2 but may be repeated at offset 1.
bool GuesserLookupSession::allowed(std::uint32_t bit, std::size_t p) const
{
    if ((tried_fixes_[p] & bit) != 0) {
        auto const marked =
            std::count_if(tried_fixes_.begin(), tried_fixes_.end(), [](std::uint32_t m) { return m != 0; });
        return marked <= 2;
    }
    return p == 0 || tried_fixes_[p - 1] == 0;
}

// The bound is the length at construction, not that of the repaired text, and the slot at that
// index is left alone.
void GuesserLookupSession::clear_after(std::vector<std::uint32_t>& marks, std::size_t p) const
{
    auto const length = static_cast<std::size_t>(factory_->length());
    for (std::size_t q = p + 1; q < length; ++q) {
        marks[q] = 0;
    }
}

void GuesserLookupSession::check_and_apply_fixes(std::size_t item)
{
    if (!items_[item].first_at_position || exhausted()) {
        return;
    }
    std::size_t const before = results_.size();
    char* const position = items_[item].position;
    auto const p = static_cast<std::size_t>(position - factory_->begin());
    std::string_view const output = items_[item].output;
    // The explored copy carries this output instead; keeping it here too would make collect write
    // it twice. The item is popped soon after, so it is not put back.
    items_[item].output = {};
    // Compares with the count on entry, so once one repair has added a text this stays true for
    // the later ones.
    auto grew = [&]() { return results_.size() > before; };
    auto finish = [&]() {
        clear_after(tried_fixes_, p);
        if (grew()) {
            clear_after(applied_fixes_, p);
        }
        applied_fixes_[p] = 0;
    };

    // At the end there is nothing to drop or swap, and one more arc is tried only while no text
    // has been found at all.
    if (position == factory_->end()) {
        if (!results_.empty()) {
            return;
        }
        applied_fixes_[p] = one_more_arc;
        explore(item, output, &GuesserLookupSession::ignore_lookup_one_more_arc);
        if (grew()) {
            clear_after(applied_fixes_, p);
        }
        applied_fixes_[p] = 0;
        return;
    }
    // No repair starts at the first character.
    if (p == 0) {
        return;
    }
    char const* after_first = position;
    nox::string::unicode::next(after_first, factory_->end());
    auto const first_size = after_first - position;

    bool dropped_grew = false;
    if (allowed(drop, p)) {
        clear_after(tried_fixes_, p);
        tried_fixes_[p] |= drop;
        // The tried mark is already set when this test fails, so the attempt still counts in later
        // rationing.
        if (factory_->end() - position >= 2) {
            factory_->replace(position, position + first_size, nullptr, nullptr);
            applied_fixes_[p] = drop;
            explore(item, output, &GuesserLookupSession::walk);
            finish();
            factory_->undo(position);
            // A new text from the drop rules out the swap, but not the skipped arc further down.
            dropped_grew = grew();
        }
    }
    if (!dropped_grew && allowed(swap, p)) {
        clear_after(tried_fixes_, p);
        tried_fixes_[p] |= swap;
        // A second character is required, and two equal ASCII letters are passed over because
        // swapping them changes nothing.
        if (factory_->end() - position >= 2 && position[0] != position[1] && after_first != factory_->end()) {
            char const* after_second = after_first;
            nox::string::unicode::next(after_second, factory_->end());
            // The pointers measured before the drop still hold because undo has restored the text.
            // For "teh" at offset 1 this builds "he", and the working text becomes "the".
            std::string swapped(after_first, after_second);
            swapped.append(static_cast<char const*>(position), after_first);
            factory_->replace(position, position + (after_second - position), swapped.data(),
                              swapped.data() + swapped.size());
            clear_after(applied_fixes_, p);
            applied_fixes_[p] = swap;
            explore(item, output, &GuesserLookupSession::walk);
            finish();
            factory_->undo(position);
        }
    }
    // Leaves the text as it is: the network moves on by one arc while the position stays.
    if (allowed(skip_arc, p)) {
        tried_fixes_[p] |= skip_arc;
        clear_after(tried_fixes_, p);
        clear_after(applied_fixes_, p);
        applied_fixes_[p] = skip_arc;
        explore(item, output, &GuesserLookupSession::ignore_lookup);
        finish();
    }
}

// Joins the outputs along the current path and then that of the last arc, which has no item yet;
// "eps" adds nothing.
void GuesserLookupSession::collect(std::string_view output)
{
    scratch_.clear();
    for (StackItem const& item : items_) {
        if (item.output != "eps") {
            scratch_.append(item.output);
        }
    }
    if (output != "eps") {
        scratch_.append(output);
    }
    // A text reached again by another route keeps the score and repair count of its first
    // discovery.
    if (!seen_.insert(scratch_).second) {
        return;
    }
    auto const n = static_cast<std::size_t>(factory_->end() - factory_->begin());
    double sum = 0.0;
    std::int32_t fixes = 0;
    // Each byte offset, the end included, adds 100 when unrepaired, or an amount set by the repair
    // in effect there. Except for one_more_arc, that amount grows with the offset.
    for (std::size_t i = 0; i <= n && i < applied_fixes_.size(); ++i) {
        std::uint32_t const mark = applied_fixes_[i];
        auto const at = static_cast<double>(i);
        if ((mark & skip_arc) != 0) {
            sum += at + 30;
        } else if ((mark & swap) != 0) {
            sum += at + 80;
        } else if ((mark & one_more_arc) != 0) {
            sum += 20;
        } else if ((mark & drop) != 0) {
            sum += at + 60;
        } else {
            sum += 100;
        }
        if (mark != 0) {
            ++fixes;
        }
    }
    ResultEntry entry;
    entry.text = scratch_;
    // With n = 4 and no repair the sum is 500 and the score 1.0; a swap at offset 1 gives 400 +
    // 81, hence 0.962.
    entry.score = sum / static_cast<double>(n + 1) / 100.0;
    entry.fixes = fixes;
    results_.push_back(std::move(entry));
}

// ---------------------------------------------------------------------------

GuesserLookup::GuesserLookup(std::shared_ptr<AFst> guesser, std::shared_ptr<AFst> lexicon,
                             std::shared_ptr<ILookupConverter> converter)
    : GuesserLookup(prepare_in_place(std::move(guesser)), prepare_in_place(std::move(lexicon)), std::move(converter))
{}

// The converter goes to the lexicon look-up alone; the guesser walks the word as given.
GuesserLookup::GuesserLookup(std::shared_ptr<PreparedNetwork const> guesser,
                             std::shared_ptr<PreparedNetwork const> lexicon,
                             std::shared_ptr<ILookupConverter> converter)
    : lexicon_(std::move(lexicon), std::move(converter)), guesser_(std::move(guesser))
{}

std::vector<std::string> GuesserLookup::up(std::string const& word)
{
    // The limit equals what GuesserFactory can hold, so its length exception is not reached from
    // here. An empty word passes both tests.
    if (word.size() > max_word_bytes || !all_lowecase(word)) {
        return {};
    }
    if (!guesser_) {
        std::ostringstream message;
        message << "guesser lookup: no guesser network was loaded for this lookup";
        throw nox::Exception(message);
    }
    GuesserLookupSession session(*guesser_->network(), guesser_->labels(), configuration_);
    std::vector<ResultEntry> results = session.lookup(word);
    // The choice is made against the working text, in which runs are already shortened, rather
    // than against the word itself.
    return filter(*this, session.working_text(), std::move(results));
}

std::int64_t GuesserLookup::print_results(std::string const& word)
{
    return print_result_lines(up(word), "  -g- ");
}

std::vector<std::string> filter(GuesserLookup& lookup, std::string const& text, std::vector<ResultEntry> results)
{
    // Fewer repairs outrank a higher score, and the stable sort leaves full ties in the order
    // collected.
    std::stable_sort(results.begin(), results.end(), [](ResultEntry const& a, ResultEntry const& b) {
        if (a.fixes != b.fixes) {
            return a.fixes < b.fixes;
        }
        return a.score > b.score;
    });
    // Without a lexicon only the best text counts. It is returned with its tag, preceded by the
    // bare text when that begins with the working text.
    if (!lookup.has_lexicon()) {
        std::vector<std::string> readings;
        if (!results.empty()) {
            ResultEntry const& best = results.front();
            if (nox::string::starts_with(best.text, text)) {
                readings.push_back(best.text);
            }
            readings.push_back(best.text + best.tag);
        }
        return readings;
    }
    for (ResultEntry const& result : results) {
        std::vector<std::string> readings = lookup.lexicon().up(result.text);
        for (std::string& reading : readings) {
            reading.append("+guess").append("+nf");
        }
        // Beginning with the working text ends the search even when the lexicon has no reading, so
        // the result can be empty with candidates left untried.
        if (nox::string::starts_with(result.text, text) || !readings.empty()) {
            return readings;
        }
    }
    return {};
}

// A zero or negative count writes nothing.
void indent(int count)
{
    for (int i = 0; i < count; ++i) {
        std::cout << "  ";
    }
}

} // namespace nox::afst
