/*
 * Names the language of a text by summing scores per language code over its words and comparing
 * the two heaviest codes. A LIDStore settles its options and slot tables once, in the constructor;
 * identify_language then cuts the text and passes words to score_word, which asks the word table
 * if there is one and otherwise the network. With the table, sums gather in a per-call Scratch and
 * must go through gather before get_probability can see them; without it they go straight into the
 * result. If the words decide nothing, the Unicode blocks of the whole text are tried, and after
 * them the default language.
 */
#include "segmentation/language_identifier.hpp"

#include "engine/engine_interface.hpp"
#include "foundation/exception.hpp"
#include "foundation/language_table.hpp"
#include "foundation/options.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unicode.hpp"
#include "foundation/utf8_well_formed.hpp"
#include "segmentation/lid_word_cut.hpp"
#include "lookup/prepared_network.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace nox::lid {

namespace {

// Words looked up between two tries of the periodic decision.
constexpr std::int32_t decision_interval = 250;

// The least lead of the best language, as a share of its weight, that
// decides.
constexpr double clear_margin = 0.3;

bool is_ascii_capital(char byte)
{
    return byte >= 'A' && byte <= 'Z';
}

// Checks the rest of a text that an early decision left unread: malformed
// UTF-8 there fails the call with the decoder's error, as it would have had
// the scan met it.
void check_utf8(char const* it, char const* end)
{
    // Skips the well-formed part in one go; only if it stops short of the end is the decoder
    // called, at the offending byte, to raise its usual error.
    it = string::unicode::well_formed_end(it, end);
    if (it != end) {
        string::unicode::next(it, end); // raises the decoder's error here
    }
}

} // namespace

std::set<std::string> const valid_options = {
    "quembrel", "verbose", "data", "root_path", "long_names", "section_data", "default_language", "language_codes"};

std::ostream& operator<<(std::ostream& out, ProbabilityResult const& result)
{
    return out << result.language << ',' << result.probability;
}

// Used for the periodic tries, where waiting for more words is still possible. Returns the index
// of the winner, or -1 for undecided, and sets p to the lead as a share of the first weight.
// Weights 100 and 60 give 0.4 and decide; 100 and 80 give 0.2 and do not. A zero first weight
// leaves p as it came, and get_probability reads its initial 0 as no decision.
std::int32_t default_condition(std::int32_t /*total*/, LanguageEntry const& first, LanguageEntry const& second,
                               double& p)
{
    double const w1 = first.second.weight;
    if (w1 == 0) {
        return 0;
    }
    double const margin = (w1 - second.second.weight) / w1;
    if (margin >= clear_margin) {
        p = margin;
        return 0;
    }
    p = 0;
    return -1;
}

// Used once no more words will come, so it also settles cases that default_condition leaves open.
// A lead of 0.3 or more resting on at least three words wins, and a smaller one resting on at most
// three words returns -1 with the margin still in p.
std::int32_t small_buffer_condition(std::int32_t total, LanguageEntry const& first, LanguageEntry const& second,
                                    double& p)
{
    double const w1 = first.second.weight;
    if (w1 == 0) {
        return 0;
    }
    double const margin = (w1 - second.second.weight) / w1;
    p = margin;
    std::int32_t const c1 = first.second.count;
    if (margin >= clear_margin && c1 > 2) {
        return 0;
    }
    if (margin < clear_margin && c1 <= 3) {
        return -1;
    }
    // A clear lead resting on at most two words, or a narrow one resting on
    // four or more: the word counts decide, and equal counts decide nothing.
    // When the second entry rests on more words it wins, with a negative p.
    double const n = total;
    // The total cannot be 0 when called through get_probability, which gives such entries no
    // weight, so the test above has already returned. With total 10, a first entry of score 30 and
    // count 4 weighs 12 and a second of score 18 and count 6 weighs 10.8. The margin is 0.1 on
    // four words, so the counts decide: (0.4 - 0.6) / 10 is -0.02, and index 1 wins.
    double const d = (first.second.count / n - second.second.count / n) / n;
    p = d;
    return d < 0 ? 1 : 0;
}

// Ranks the codes by score times count over total, so a code needs both high scores and many
// words: score 40 on 4 of 10 words weighs 16. The table is taken by value, which leaves a caller's
// running sums untouched between tries.
ProbabilityResult get_probability(LanguageTable languages, std::int32_t total, Condition const& condition)
{
    std::vector<LanguageEntry> entries(std::make_move_iterator(languages.begin()),
                                       std::make_move_iterator(languages.end()));
    for (LanguageEntry& entry : entries) {
        LidLanguageData& data = entry.second;
        // A zero total (only possible when called directly) weighs nothing
        // rather than dividing by zero.
        data.weight =
            total == 0 ? 0.0
                       : static_cast<double>(data.score) * static_cast<double>(data.count) / static_cast<double>(total);
    }
    // Stable, so codes of equal weight keep the order of the table and the outcome is repeatable.
    std::stable_sort(entries.begin(), entries.end(),
                     [](LanguageEntry const& a, LanguageEntry const& b) { return a.second.weight > b.second.weight; });
    if (entries.empty()) {
        return {};
    }
    // A sole candidate wins outright with probability 1, however few words support it; the
    // condition needs two entries to compare.
    if (entries.size() == 1) {
        return {entries.front().first, 1.0};
    }
    double p = 0;
    std::int32_t const index = condition(total, entries[0], entries[1], p);
    if (index == -1) {
        return {std::string(), p};
    }
    // A p of 0 means no decision even with a valid index, which is how a zero top weight and equal
    // word counts are turned down. A negative p passes, since it marks a win of the second entry.
    if (p == 0 || index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        return {};
    }
    return {entries[static_cast<std::size_t>(index)].first, p};
}

// Called from the constructor's initialiser list, so a null engine throws here before the
// constructor body uses the pointer for the word table.
std::shared_ptr<afst::PreparedNetwork const> load_lid_fst(EngineInterface* engine)
{
    if (engine == nullptr) {
        std::ostringstream message;
        message << "Language identification needs an engine.";
        throw Exception(message);
    }
    return engine->get_language_identifier_network();
}

LIDStore::LIDStore(EngineInterface* engine, std::shared_ptr<IOptions> options, bool word_table)
    : options_(std::move(options)), lookup_(load_lid_fst(engine), nullptr),
      allowed_codes_(language::get_language_codes())
{
    if (options_) {
        section_data_ = options_->get_bool("section_data", false);
        long_names_ = options_->get_bool("long_names", true);
        // A given list replaces the standard codes entirely instead of adding to them.
        std::string const codes = options_->get("language_codes");
        if (!codes.empty()) {
            allowed_codes_.clear();
            string::split_set(allowed_codes_, codes, ',');
        }
        default_language_ = options_->get("default_language", default_language_);
    }
    // Checked after both options are read, so a language_codes list that leaves out the default
    // language is refused even when default_language itself was not set.
    if (default_language_.empty() || allowed_codes_.count(default_language_) == 0) {
        std::ostringstream message;
        message << "Invalid default_language option, or is not in the default set: [" << default_language_ << "]";
        throw Exception(message);
    }
    if (!word_table) {
        return;
    }
    table_ = engine->get_language_identifier_table();
    // The table may stand in for the network only if it belongs to the very network that lookup_
    // uses. Otherwise it is dropped, and a null table_ sends score_word and gather down the
    // network path.
    if (!table_ || !table_->usable() || table_->network() != lookup_.prepared_network()) {
        table_ = nullptr;
        return;
    }
    std::set<std::string> slots;
    for (std::string const& code : table_->codes()) {
        if (allowed_codes_.count(code) != 0) {
            slots.insert(code);
        }
    }
    // Block codes get a slot whether allowed or not, because scoring by script does not consult
    // allowed_codes_ on the network path either.
    for (LanguageBlock const& block : language_blocks) {
        slots.insert(std::get<2>(block));
    }
    // Copied from a set, so the codes are unique and ascending; slot_of's binary search and the
    // end hint in gather both rely on this order.
    slot_codes_.assign(slots.begin(), slots.end());
    auto const slot_of = [this](std::string const& code) {
        auto const found = std::lower_bound(slot_codes_.begin(), slot_codes_.end(), code);
        return found != slot_codes_.end() && *found == code ? static_cast<std::int32_t>(found - slot_codes_.begin())
                                                            : std::int32_t{-1};
    };
    for (std::string const& code : table_->codes()) {
        // The allowed test is needed besides slot_of: a disallowed code can still own a slot
        // because a block names it, and its word answers must be dropped with -1.
        code_slot_.push_back(allowed_codes_.count(code) != 0 ? slot_of(code) : -1);
    }
    for (LanguageBlock const& block : language_blocks) {
        // One entry per row of language_blocks, in the same order. It is never -1, since every
        // block code was put into the slots above.
        block_slot_.push_back(slot_of(std::get<2>(block)));
    }
}

void LIDStore::add(Scratch& scratch, std::size_t slot, std::int32_t score)
{
    LidLanguageData& entry = scratch.totals[slot];
    // Marks the slot as used apart from its sums, so a code whose score adds up to 0 is still
    // listed by gather.
    scratch.touched[slot] = 1;
    detail::add_wrapping(entry.score, score);
    detail::add_wrapping(entry.count, 1);
}

void LIDStore::add_blocks(Scratch& scratch) const
{
    // As character_range_detection counts the word: 5 per code point to its
    // block's code, then the word once for every code it gave.
    auto& word_blocks = scratch.word_blocks;
    word_blocks.clear();
    char const* it = scratch.word.data();
    char const* const end = it + scratch.word.size();
    while (it != end) {
        std::uint32_t const code_point = string::unicode::next(it, end);
        LanguageBlock const* const row = detail::find_language_block(code_point);
        if (row == nullptr) {
            continue;
        }
        // The row pointer lies inside language_blocks, so the difference is the row number that
        // block_slot_ is indexed by. A four-letter Greek word ends up as score 20 and count 1 for
        // EL.
        std::int32_t const slot = block_slot_[static_cast<std::size_t>(row - language_blocks.data())];
        auto found = std::find_if(word_blocks.begin(), word_blocks.end(),
                                  [slot](auto const& entry) { return entry.first == slot; });
        if (found == word_blocks.end()) {
            found = word_blocks.insert(found, {slot, 0});
        }
        detail::add_wrapping(found->second, 5);
    }
    for (auto const& [slot, score] : word_blocks) {
        add(scratch, static_cast<std::size_t>(slot), score);
    }
}

void LIDStore::gather(Scratch const& scratch, SectionDetectionResult& result) const
{
    // Without the table, score_word has written to the result directly, and clearing it here would
    // lose those sums.
    if (!table_) {
        return;
    }
    // The scratch holds running totals and this is called repeatedly, so the languages are rebuilt
    // from scratch each time instead of added to.
    result.languages.clear();
    for (std::size_t slot = 0; slot < slot_codes_.size(); ++slot) {
        if (scratch.touched[slot] != 0) {
            result.languages.emplace_hint(result.languages.end(), slot_codes_[slot], scratch.totals[slot]);
        }
    }
}

// Returns false when the word has no lookup form; it is then not counted as examined. A word that
// is known, but only for codes that are not allowed, returns true and adds nothing: the blocks are
// consulted only for unknown words.
bool LIDStore::score_word(char const* begin, char const* end, SectionDetectionResult& result, Scratch& scratch) const
{
    std::string& word = scratch.word;
    word.assign(begin, end);
    if (!lid_lookup_form(word)) {
        return false;
    }
    detail::add_wrapping(result.examined, 1);
    if (table_) {
        LidWordTable::Answer const* first = nullptr;
        LidWordTable::Answer const* last = nullptr;
        if (!table_->find(word.data(), word.data() + word.size(), first, last)) {
            add_blocks(scratch);
            return true;
        }
        for (; first != last; ++first) {
            std::int32_t const slot = code_slot_[first->code];
            if (slot >= 0) {
                add(scratch, static_cast<std::size_t>(slot), first->score);
            }
        }
        return true;
    }
    afst::WordAnalyses& answers = scratch.answers;
    {
        // The lookup object is shared by all calls on this store, so only one thread may use it at
        // a time; the answers go to the caller's own scratch and are read after the lock is
        // released.
        std::lock_guard<std::mutex> const lock(lookup_mutex_);
        lookup_.up(word, answers);
    }
    if (answers.empty()) {
        SectionDetectionResult const blocks = character_range_detection(word.data(), word.size());
        for (auto const& [code, data] : blocks.languages) {
            LidLanguageData& entry = result.languages[code];
            detail::add_wrapping(entry.score, data.score);
            // The word counts once per language, not once per code point as in the blocks' own
            // count, so that it weighs like a word found in the network.
            detail::add_wrapping(entry.count, 1);
        }
        return true;
    }
    std::string code;
    for (std::string const& answer : answers) {
        if (answer.size() < 2) {
            continue;
        }
        // An answer is a two-byte code followed by its score: "EN12" adds 12 to EN.
        code.assign(answer, 0, 2);
        auto const allowed = allowed_codes_.find(code);
        if (allowed == allowed_codes_.end()) {
            continue;
        }
        // strtol reads what it can: white space, a sign, digits; nothing
        // numeric reads as 0. The value is cut to 32 bits.
        long const score = std::strtol(answer.c_str() + 2, nullptr, 10);
        LidLanguageData& entry = result.languages[*allowed];
        detail::add_wrapping(entry.score, static_cast<std::int32_t>(score));
        detail::add_wrapping(entry.count, 1);
    }
    return true;
}

void LIDStore::finish(SectionDetectionResult& result, ProbabilityResult const& decision) const
{
    result.language = long_names_ ? language::longname(decision.language, false) : decision.language;
    result.detected = true;
    result.probability = decision.probability;
    // Reads the winner's count from the table, so result.languages must be filled before this
    // call; a language not in it is entered with zeros.
    result.matched = result.languages[decision.language].count;
}

SectionDetectionResult LIDStore::identify_language(char const* text, std::size_t length)
{
    SectionDetectionResult result;
    Scratch scratch;
    scratch.totals.resize(slot_codes_.size());
    scratch.touched.resize(slot_codes_.size());
    bool sentence_start = true;
    std::int32_t since_check = 0;
    bool decided = false;
    char const* const stopped = cut_lid_words(
        text, text + length, false, [&](char const* begin, char const* word_end, std::uint32_t c, bool last) {
            // Only ASCII capitals are tested, so a word starting with another capital is still
            // looked up. The first word of the text is looked up too, as sentence_start begins
            // true. Skipped names count neither as examined nor towards the next try.
            if (!sentence_start && is_ascii_capital(*begin)) {
                // A capital inside a sentence: a name, not looked up.
                sentence_start = sentence_end(c);
                return true;
            }
            if (!score_word(begin, word_end, result, scratch)) {
                return true;
            }
            if (++since_check == decision_interval) {
                // Must come before get_probability: with the word table, result.languages does not
                // yet hold the latest words.
                gather(scratch, result);
                ProbabilityResult const decision =
                    get_probability(result.languages, result.examined, default_condition);
                if (!decision.language.empty()) {
                    finish(result, decision);
                    decided = true;
                    return false;
                }
                since_check = 0;
            }
            sentence_start = sentence_end(c) && !last;
            return true;
        });
    if (decided) {
        check_utf8(stopped, text + length);
        return result;
    }

    gather(scratch, result);
    // The table is copied, not moved, because finish still needs the winner's count from it.
    ProbabilityResult decision = get_probability(result.languages, result.examined, small_buffer_condition);
    if (!decision.language.empty()) {
        finish(result, decision);
        return result;
    }
    // The words decide nothing: let the script of the whole text speak.
    result.languages.clear();
    SectionDetectionResult blocks = character_range_detection(text, length);
    // The total here is the length in bytes. It cancels out of the margin between two weights, and
    // where the counts decide it changes the size of p but not its sign.
    decision = get_probability(std::move(blocks.languages), static_cast<std::int32_t>(length), small_buffer_condition);
    if (!decision.language.empty()) {
        finish(result, decision); // enters the language with zeros: matched 0
        return result;
    }
    // Only the name is set: finish is not called, so this path does not mark the result as
    // detected, and examined keeps the number of words.
    result.language = long_names_ ? language::longname(default_language_, false) : default_language_;
    return result;
}

std::shared_ptr<LIDStoreInterface> createStore(EngineInterface* engine, std::shared_ptr<IOptions> const& options)
{
    // Throws what the constructor throws: for a null engine, or a default language outside the
    // allowed codes.
    return std::make_shared<LIDStore>(engine, options);
}

} // namespace nox::lid
