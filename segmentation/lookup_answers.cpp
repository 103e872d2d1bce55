/*
 * Each answer text is cut into views by Fields and turned into readings on the token, with
 * import_result_in_token_obj choosing the plain or the compound path by the first character. The
 * assign functions clear the token's readings before import_all runs, while the append functions
 * go to it directly and add to what is there. Lists whose answers all pass plain_and_whole are
 * kept for reuse. A compound answer also changes the token's flags and may change its properties
 * or use its literal, and shared readings alone could not repeat that, so such lists are parsed
 * anew for each token.
 */
#include "segmentation/lookup_answers.hpp"

#include "document/annotation.hpp"
#include "document/lookup_cache.hpp"
#include "foundation/pos_table.hpp"
#include "runtime/lookup_conditions.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"

#include <algorithm>
#include <iostream>
#include <string_view>

namespace nox {

namespace {

constexpr auto npos = std::string_view::npos;

// A text cut at '+': the first two fields and the rest after the second '+'.
// Empty fields count; an empty text has no field at all.
struct Fields {
    // The fields are views into the constructor's text, which must outlive this object.
    // "walk+V+Pres+Sg" gives "walk", "V" and "Pres+Sg", with count 3.
    std::string_view first;
    std::string_view second;
    std::string_view rest; // the fields from the third on, still joined by '+'
    // Tells an empty third field from a missing one: "a+b+" has an empty rest that still yields
    // one empty property, "a+b" yields none.
    bool has_rest = false;
    int count = 0; // 0, 1, 2, or 3 for "three or more"

    explicit Fields(std::string_view text)
    {
        if (text.empty()) {
            return;
        }
        std::size_t const plus = text.find('+');
        first = text.substr(0, plus);
        count = 1;
        if (plus == npos) {
            return;
        }
        std::string_view const after = text.substr(plus + 1);
        std::size_t const next = after.find('+');
        second = after.substr(0, next);
        count = 2;
        if (next != npos) {
            rest = after.substr(next + 1);
            has_rest = true;
            count = 3;
        }
    }

    // The text cut at the '+' at `plus` instead of the first one: the stem
    // keeps the fields before it.
    Fields(std::string_view text, std::size_t plus) : first(text.substr(0, plus)), count(2)
    {
        // `plus` must be the index of a real '+': npos + 1 wraps to 0, and the whole text would be
        // read again as what follows the stem.
        std::string_view const after = text.substr(plus + 1);
        std::size_t const next = after.find('+');
        second = after.substr(0, next);
        if (next != npos) {
            rest = after.substr(next + 1);
            has_rest = true;
            count = 3;
        }
    }
};

// The fields of a plain answer whose stem holds '+' (a word lookup copies the
// letters of "a+b@gmail.com" or "C++" into its answer): cut where the first
// field after the second is a part of speech of the table. False when none
// is.
bool with_known_pos(std::string_view text, Fields& fields)
{
    std::size_t plus = text.find('+', text.find('+') + 1);
    while (plus != npos) {
        std::size_t const next = text.find('+', plus + 1);
        std::string const field(text.substr(plus + 1, next == npos ? npos : next - plus - 1));
        // The leftmost known field wins, and what follows it stays in the rest as tags. When none
        // is known, `fields` is left untouched.
        if (language::pos_table::id(field) != 0) {
            fields = Fields(text, plus);
            return true;
        }
        plus = next;
    }
    return false;
}

// Calls `each` with every '+'-separated field of `text` (empty ones too).
template <typename Each>
void for_each_field(std::string_view text, Each const& each)
{
    // The call comes before the test for the end, so an empty text still gives one empty field;
    // "Pres++Sg" gives "Pres", "" and "Sg".
    while (true) {
        std::size_t const plus = text.find('+');
        each(text.substr(0, plus));
        if (plus == npos) {
            return;
        }
        text.remove_prefix(plus + 1);
    }
}

// A reading (pos, stem, weight) with the further fields as reading properties.
MorphData make_reading(Fields const& fields, double weight)
{
    // The constructor takes the part of speech before the stem, the reverse of their order in the
    // text.
    MorphData reading(std::string(fields.second), std::string(fields.first), weight);
    if (fields.has_rest) {
        for_each_field(fields.rest, [&](std::string_view tag) { reading.properties.emplace_back(tag); });
    }
    return reading;
}

// `text` is what gets parsed, and `answer` is the full text for the error message. An answer
// without '+' returns before the token is touched.
void import_plain(Token& token, std::string_view text, std::string const& answer, double weight)
{
    Fields fields(text);
    if (fields.count < 2) {
        std::cerr << "Internal Error: Invalid dictionary entry.[" << answer
                  << "], missing + in output label to separate the POS and the stem." << std::endl;
        return;
    }
    MorphData reading = make_reading(fields, weight);
    // A second cut is tried only when the first gave no known part of speech and there is a third
    // field to move to. If that fails too, the first reading is added with its pos_id of 0.
    if (reading.pos_id == 0 && fields.has_rest && with_known_pos(text, fields)) {
        reading = make_reading(fields, weight);
    }
    token.morph_data.push_back(std::move(reading));
}

// The text up to the next '#' and the position after that '#' (the end when
// there is none).
std::string_view take_section(std::string_view text, std::size_t& position)
{
    // `position` may equal the text's size but not pass it, since substr would throw; the callers
    // have just stepped over one character inside the text.
    std::size_t const hash = text.find('#', position);
    std::string_view const section = text.substr(position, hash == npos ? npos : hash - position);
    position = hash == npos ? text.size() : hash + 1;
    return section;
}

// The optional '+' and '$' sections are read first, then one pass over the components derives stem
// and part of speech, and a second builds the component readings. "#haus+Nn#tür+Nn" gives the stem
// "haustür" with "Nn" from the last component, and the components "haus" and "tür".
void import_compound(Token& token, std::string const& answer)
{
    std::string_view const text(answer);
    token.flags |= token_flag::compound_result;
    // This reference points into the token's readings, so nothing may be appended to
    // token.morph_data while it is in use; below, only the reading's own lists grow.
    MorphData& reading = token.morph_data.emplace_back(std::string(), std::string(), 1.0);
    reading.properties.emplace_back("compound");

    std::size_t position = 1;
    if (position < text.size() && text[position] == '+') {
        ++position;
        // These properties go on the token, not on the reading.
        for_each_field(take_section(text, position),
                       [&](std::string_view property) { token.properties.insert(std::string(property)); });
    }
    bool stem_and_pos_given = false;
    if (position < text.size() && text[position] == '$') {
        ++position;
        std::string_view const stem_field = take_section(text, position);
        Fields const fields(stem_field);
        // With a stem alone, as in "#$haustür#haus+Nn#tür+Nn", this stem is kept and the part of
        // speech comes from the last component.
        reading.stem.assign(fields.first);
        if (fields.count == 2) {
            reading.set_pos(std::string(fields.second));
            stem_and_pos_given = true;
        }
    }

    // The component texts: the rest cut at '#'; none when nothing is left.
    std::string_view const components = text.substr(std::min(position, text.size()));
    // Counts the components that have a part of speech other than "Clit".
    int counted = 0;
    // A stem field of exactly two fields settles the reading: nothing counts.
    if (!stem_and_pos_given && (reading.stem.empty() || reading.pos.empty()) && !components.empty()) {
        std::string accumulated;
        std::string remembered_pos;
        std::size_t cursor = 0;
        // The cursor ends at size + 1, so the empty component after a trailing '#' is visited once
        // too.
        while (cursor <= components.size()) {
            std::size_t const hash = components.find('#', cursor);
            bool const last = hash == npos;
            Fields const fields(components.substr(cursor, last ? npos : hash - cursor));
            cursor = last ? components.size() + 1 : hash + 1;
            if (fields.count < 2) {
                continue;
            }
            bool const clitic = fields.second == "Clit";
            if (!last) {
                if (reading.stem.empty()) {
                    accumulated.append(fields.first);
                }
                if (reading.pos.empty()) {
                    // Overwritten by each inner component, so a closing clitic finds the part of
                    // speech of the nearest one before it.
                    remembered_pos.assign(fields.second);
                }
                counted += clitic ? 0 : 1;
            } else if (!clitic) {
                ++counted;
                accumulated.append(fields.first);
                if (reading.pos.empty()) {
                    reading.set_pos(std::string(fields.second));
                }
                if (reading.stem.empty()) {
                    reading.stem = accumulated;
                }
            } else {
                // front() is the "compound" added at the start. The clitic's own text stays out of
                // the stem: "#geht+V#s+Clit" gives "geht" with "V".
                reading.properties.front() = "clitic";
                if (reading.stem.empty()) {
                    reading.stem = accumulated;
                }
                if (reading.pos.empty()) {
                    reading.set_pos(remembered_pos);
                }
            }
        }
    }

    if (counted > 0) {
        std::size_t cursor = 0;
        // Clitics are included this time, and a component without a part of speech still gets an
        // entry, so the list matches the component texts one for one. "#haus#tür+Nn" gives "haus"
        // with "none", then "tür" with "Nn".
        while (cursor <= components.size()) {
            std::size_t const hash = components.find('#', cursor);
            std::string_view const component = components.substr(cursor, hash == npos ? npos : hash - cursor);
            cursor = hash == npos ? components.size() + 1 : hash + 1;
            Fields const fields(component);
            if (fields.count >= 2) {
                reading.components.push_back(make_reading(fields, 1.0));
                continue;
            }
            std::cerr << "Error in dictionary fst:[" << answer << "], literal:[" << token.literal
                      << "]. Missing Pos for component:" << component << std::endl;
            reading.components.emplace_back(
                "none", fields.count == 0 ? std::string("no_stem") : std::string(fields.first), 1.0);
            token.properties.insert("missing_pos");
        }
        return;
    }

    // Nothing could be made of the entry.
    reading.properties.clear();
    // The reading appended at the start stays and takes the token's literal, so an entry such as
    // "#" or "#s+Clit" still adds one reading.
    reading.stem = token.literal;
    reading.set_pos("Nn-Std");
    token.properties.erase("compound");
    token.properties.insert("invalid");
}

// A plain answer with a part of speech: its readings depend on nothing else,
// and reading it reports nothing.
bool plain_and_whole(std::string const& answer)
{
    // The tests mirror the choice in import_result_in_token_obj and must change with it. "\#+Sym"
    // passes, "#haus+Nn" does not, and "walk" fails because it has to be reported each time.
    std::string_view text(answer);
    if (!text.empty() && text.front() == '\\') {
        text.remove_prefix(1);
    } else if (!text.empty() && text.front() == '#') {
        return false;
    }
    return text.find('+') != npos;
}

void import_all(Token* token, std::vector<std::string> const& answers)
{
    // The share counts this list only: two answers appended to a token get 0.5 each whatever it
    // already holds. Compound readings ignore it and weigh 1.0.
    double const weight = 1.0 / static_cast<double>(answers.size());
    // One allocation for a token's first readings instead of one per
    // doubling (appending to readings keeps the vector's own growth).
    if (token->morph_data.empty()) {
        token->morph_data.reserve(answers.size());
    }
    for (std::string const& answer : answers) {
        import_result_in_token_obj(token, answer, weight);
        // Tested after each import because a compound answer can itself put "tag" on the token.
        if (token->properties.contains("tag")) {
            token->flags |= token_flag::tag;
        }
    }
}

} // namespace

void import_result_in_token_obj(Token* token, std::string const& answer, double weight)
{
    if (!answer.empty() && answer.front() == '\\') {
        import_plain(*token, std::string_view(answer).substr(1), answer, weight);
    } else if (!answer.empty() && answer.front() == '#') {
        import_compound(*token, answer);
    } else {
        import_plain(*token, answer, answer, weight);
    }
}

void assign_shared_readings(Token* token, Readings const& readings)
{
    token->morph_data = readings;
    // Shared readings bypass import_all, so its flag step is repeated here.
    if (token->properties.contains("tag")) {
        token->flags |= token_flag::tag;
    }
}

void assign_afst_results_token_obj(Token* token, std::vector<std::string> const& answers, LookupCache* made)
{
    if (answers.empty()) {
        return;
    }
    if (made != nullptr) {
        if (Readings const* known = made->readings(answers)) {
            assign_shared_readings(token, *known);
            return;
        }
    }
    // Cleared first so that the readings stored below come from this list alone.
    token->morph_data.clear();
    import_all(token, answers);
    if (made != nullptr && std::all_of(answers.begin(), answers.end(), plain_and_whole)) {
        made->add_readings(answers, token->morph_data);
    }
}

void assign_cached_answers(Token* token, core::LookupEntry& entry)
{
    // The entry's own readings come first, then those in entry.kept, which are copied into the
    // entry so that the next token skips this step.
    if (!entry.read && entry.kept != nullptr) {
        // Read in an earlier document of the language.
        if (Readings const* const known = entry.kept->readings.get()) {
            entry.readings = *known;
            entry.read = true;
        }
    }
    if (entry.read) {
        assign_shared_readings(token, entry.readings);
        return;
    }
    std::vector<std::string> const& answers = entry.answers();
    assign_afst_results_token_obj(token, answers);
    // The test for an empty list is needed: all_of is true for one, and the token's earlier
    // readings, left in place by the call above, would be stored as its result.
    if (!answers.empty() && std::all_of(answers.begin(), answers.end(), plain_and_whole)) {
        entry.readings = token->morph_data;
        entry.read = true;
        if (entry.kept != nullptr) {
            entry.kept->readings.set(entry.readings);
        }
    }
}

void append_afst_results_token_obj(Token* token, std::vector<std::string> const& answers)
{
    if (answers.empty()) {
        return;
    }
    import_all(token, answers);
}

void append_afst_results_token_obj(Token* token, std::vector<std::string> const& answers,
                                   LookupConditionInterface const& condition)
{
    if (answers.empty()) {
        return;
    }
    // Both calls precede the import, so a "tag" property present after them is seen by import_all.
    condition.action(token);
    add_properties(token);
    import_all(token, answers);
}

void add_default_reading(Token* token, std::string const& pos, LookupCache* made)
{
    if (made != nullptr && token->morph_data.empty()) {
        token->morph_data = made->single_reading(pos, token->literal);
    } else if (made != nullptr && token->morph_data.shared()) {
        token->morph_data = made->with_reading(token->morph_data, pos, token->literal);
    } else {
        token->morph_data.emplace_back(pos, token->literal, 1.0);
    }
}

void merge_lookup_results(std::vector<std::string>& target, std::vector<std::string> const& source)
{
    if (target.empty()) {
        target = source;
        return;
    }
    for (std::string const& text : source) {
        // Texts added in this loop are searched too: [a, b] merged with [b, c, c] gives [a, b, c].
        if (std::find(target.begin(), target.end(), text) == target.end()) {
            target.push_back(text);
        }
    }
}

void remove_pos_with_morpho_syntax(Token* token, std::string const& tag)
{
    token->morph_data.remove_if([&](MorphData const& reading) {
        // The whole property must equal `tag`, and the properties of component readings are not
        // looked at.
        return std::find(reading.properties.begin(), reading.properties.end(), tag) != reading.properties.end();
    });
}

} // namespace nox
