/*
 * Turns two pattern languages into calls on a Builder in two phases: the text is first read into a
 * plain list, and the list is replayed on the builder once it has passed its checks. Compact
 * patterns become PatternStep entries that add_formatted_string replays. Pattern lines are cut
 * into sides by split_up_down, paired into labels by parseline_raw or the regex walk, then checked
 * and applied by push_arcs_line. In regex pairs the grouping tokens travel in the same list as the
 * arcs, marked by the output text "format".
 */
#include "core-afst/src/pattern_parser.hpp"

#include "core-afst/src/builder.hpp"

#include <cstdint>
#include <iostream>
#include <stdexcept>

namespace nox::afst {

namespace {

namespace unicode = nox::string::unicode;
using unicode::ErrorCode;
using unicode::EscapeSet;
using Iterator = std::string::const_iterator;

std::string text_of(std::uint32_t cp)
{
    std::string text;
    nox::string::append_utf8(text, cp);
    return text;
}

// Reads escape-aware up to and including the next ']' that is not escaped; a
// kept escape makes the following code point literal. Appends what lies
// between to `collected` (when given). False when the text ends first.
bool read_bracket(Iterator& it, Iterator end, EscapeSet const& escapes, ErrorCode& report, std::string* collected)
{
    while (it != end) {
        std::uint32_t cp = unicode::next_parse_error_code(it, end, escapes, &report);
        if (cp == ']') {
            return true;
        }
        // A kept escape comes back as the backslash itself, with the iterator on the character
        // after it, so that character is taken here without its special meaning. With "a\]b]" the
        // first ']' is collected and the second ends the bracket, giving "a]b".
        if (cp == '\\' && it != end) {
            cp = unicode::next(it, end);
        }
        if (collected != nullptr) {
            nox::string::append_utf8(*collected, cp);
        }
    }
    return false;
}

// One output-side label: a bracketed text whole, an escaped character
// literally, any other code point itself; "eps" when the side is used up.
std::string read_output_label(Iterator& it, Iterator end, EscapeSet const& escapes, ErrorCode& report)
{
    if (it == end) {
        return "eps";
    }
    std::uint32_t const cp = unicode::next_parse_error_code(it, end, escapes, &report);
    if (cp == '[') {
        std::string collected;
        read_bracket(it, end, escapes, report, &collected);
        return collected;
    }
    if (cp == '\\' && it != end) {
        return text_of(unicode::next(it, end));
    }
    // The output side knows no wildcard or grouping: '.', '(' and '|' end up here as plain labels.
    return text_of(cp);
}

// The two sides of a line, as iterators into `sides`.
struct Sides {
    // The iterators below point into these strings, so the strings must stay unchanged while a
    // walk runs, and a copied Sides would still point into the original.
    std::vector<std::string> texts;
    Iterator in, in_end, out, out_end;
    bool two_sided = false;

    Sides(std::string const& line, EscapeSet const& escapes)
    {
        // The split leaves one text or two, even for an empty line, so texts[0] exists. For a
        // one-sided line out and out_end stay unset; test two_sided before comparing them.
        split_up_down(texts, line, line.c_str(), escapes);
        in = texts[0].cbegin();
        in_end = texts[0].cend();
        two_sided = texts.size() == 2;
        if (two_sided) {
            out = texts[1].cbegin();
            out_end = texts[1].cend();
        }
    }
};

// parseline's walk; false (and no pairs) for a ')' without its '('.
bool parse_regex_line(std::string const& line, EscapeSet const& escapes, ErrorCode& report, LabelPairs& pairs)
{
    Sides sides(line, escapes);
    // Catches only a ')' too many. A '(' left open is returned among the pairs, and push_arcs_line
    // finds it with its own depth count.
    int open_groups = 0;
    for (;;) {
        std::string first;
        bool structure = false;
        if (sides.in == sides.in_end) {
            // A one-sided line ends with its input; a two-sided one goes on with "eps" inputs
            // until the output is used up too. "(ab)+:x" gives "(" as format, a with x, b with eps
            // and ")+" as format, since structure tokens take no output label.
            if (!sides.two_sided || sides.out == sides.out_end) {
                if (report.code != 0) {
                    std::cerr << report.message << std::endl;
                }
                return true;
            }
            first = "eps";
        } else {
            Iterator const at = sides.in;
            std::uint32_t const cp = unicode::next_parse_error_code(sides.in, sides.in_end, escapes, &report);
            switch (cp) {
            case '.':
                first = *at == '.' ? "??" : ".";
                break;
            case '[':
                read_bracket(sides.in, sides.in_end, escapes, report, &first);
                break;
            case '(':
            case '|':
                first = text_of(cp);
                structure = true;
                open_groups += cp == '(' ? 1 : 0;
                break;
            case ')': {
                if (open_groups == 0) {
                    std::string const message = "Error missing open bracket in FST push [" + line + "]";
                    std::cerr << message << std::endl;
                    report.code = 1;
                    report.message += message;
                    pairs.clear();
                    return false;
                }
                --open_groups;
                structure = true;
                Iterator start = at;
                // get_closure_string moves the position past what it looked at even when that is
                // no repetition. Working on a copy leaves the character to the next round, so in
                // "(a)b" the b still becomes an arc.
                Iterator position = sides.in;
                if (get_closure_string(start, position, sides.in_end, first)) {
                    sides.in = position;
                }
                break;
            }
            case '\\':
                first = sides.in != sides.in_end ? text_of(unicode::next(sides.in, sides.in_end)) : "\\";
                break;
            default:
                first = text_of(cp);
                break;
            }
        }
        std::string second;
        if (structure) {
            second = "format";
        } else if (sides.two_sided) {
            second = read_output_label(sides.out, sides.out_end, escapes, report);
        } else {
            second = "in";
        }
        pairs.emplace_back(std::move(first), std::move(second));
    }
}

// The repetition of a ")" structure token. Answers why the builder could not
// apply it, or the empty text when it can.
std::string closing_modifier(std::string const& token, std::string& modifier)
{
    // A bare ")" and "){}" leave the modifier empty, which closes the group without repetition. In
    // "){2,3}" the brace closes at index 5, so substr(2, 3) gives "2,3"; ")*" gives "*".
    modifier.clear();
    if (token.size() == 2) {
        modifier = token.substr(1, 1);
    } else if (token.size() > 2 && token[1] == '{') {
        auto const close = token.find('}');
        if (close == std::string::npos) {
            return "missing } braket]";
        }
        modifier = token.substr(2, close - 2);
    }
    if (modifier.empty()) {
        return {};
    }
    try {
        parse_repetition(modifier);
    } catch (std::exception const& e) {
        return e.what();
    }
    return {};
}

// One builder call of a compact pattern.
struct PatternStep {
    enum Kind { arc, open, close, separate } kind;
    // The input label of an arc, the repetition of a close or the operator of a separate step;
    // empty for open.
    std::string text;
};

// Reads the whole pattern before returning, so an error leaves no step to apply. "(ab)?" gives
// open, arc a, arc b and close with "?". Repetition signs count only directly after ')': in "a*"
// the star is an ordinary arc.
std::vector<PatternStep> parse_compact_pattern(char const* text)
{
    std::vector<PatternStep> steps;
    char const* it = text;
    char const* const end = text + std::char_traits<char>::length(text);
    int open_groups = 0;
    while (it != end) {
        std::uint32_t const cp = unicode::next(it, end);
        switch (cp) {
        case '(':
            ++open_groups;
            steps.push_back({PatternStep::open, {}});
            break;
        case ')': {
            if (open_groups-- == 0) {
                throw std::runtime_error("unbalanced group in pattern");
            }
            std::string modifier;
            if (it != end) {
                // Looks ahead on a copy: the main position moves on only when a repetition
                // follows, otherwise the main loop reads the character again.
                char const* next = it;
                std::uint32_t const following = unicode::next(next, end);
                if (following == '*' || following == '+' || following == '?') {
                    modifier = text_of(following);
                    it = next;
                } else if (following == '{') {
                    char const* close = next;
                    while (close != end && *close != '}') {
                        unicode::next(close, end);
                    }
                    if (close == end) {
                        throw std::runtime_error("missing } braket]");
                    }
                    modifier.assign(next, close);
                    it = close + 1;
                }
            }
            if (!modifier.empty()) {
                parse_repetition(modifier); // its errors, before any builder call
            }
            steps.push_back({PatternStep::close, modifier});
            break;
        }
        case '|':
            steps.push_back({PatternStep::separate, "union"});
            break;
        case '.':
            steps.push_back({PatternStep::arc, "??"});
            break;
        case '[': {
            // Escapes have no meaning inside these brackets: the first ']' ends the symbol, even
            // after a backslash. The text between becomes one arc, so "[noun]" gives the single
            // label noun.
            char const* close = it;
            while (close != end && *close != ']') {
                unicode::next(close, end);
            }
            if (close == end) {
                throw std::runtime_error("missing braket ]");
            }
            steps.push_back({PatternStep::arc, std::string(it, close)});
            it = close + 1;
            break;
        }
        case '\\':
            if (it != end) {
                steps.push_back({PatternStep::arc, text_of(unicode::next(it, end))});
            }
            break;
        default:
            steps.push_back({PatternStep::arc, text_of(cp)});
            break;
        }
    }
    if (open_groups != 0) {
        throw std::runtime_error("unbalanced group in pattern");
    }
    return steps;
}

} // namespace

void add_formatted_string(Builder* builder, char const* text)
{
    if (builder == nullptr || text == nullptr) {
        throw std::runtime_error("no builder or pattern");
    }
    for (auto const& step : parse_compact_pattern(text)) {
        switch (step.kind) {
        case PatternStep::arc:
            builder->pushArc(step.text, "eps");
            break;
        case PatternStep::open:
            builder->open_group();
            break;
        case PatternStep::close:
            builder->close_group(step.text);
            break;
        case PatternStep::separate:
            builder->separator(step.text);
            break;
        }
    }
}

void check_formatted_string(char const* text)
{
    if (text == nullptr) {
        throw std::runtime_error("no builder or pattern");
    }
    // Run for its exceptions only; the steps are thrown away.
    parse_compact_pattern(text);
}

void add_formatted_string(Builder* builder, std::string const& text)
{
    add_formatted_string(builder, text.c_str());
}
void add_formatted_string(std::shared_ptr<Builder>& builder, char const* text)
{
    add_formatted_string(builder.get(), text);
}
void add_formatted_string(std::shared_ptr<Builder>& builder, std::string const& text)
{
    add_formatted_string(builder.get(), text.c_str());
}

// The sides are cut from the line as written, so they keep their escapes and brackets for the
// later readers to interpret. Only the first free colon splits: "a\:b:c:d" gives "a\:b" and "c:d".
void split_up_down(std::vector<std::string>& out, std::string const& line, char const* /*characters*/,
                   EscapeSet const& escapes)
{
    out.clear();
    ErrorCode report;
    Iterator it = line.cbegin();
    Iterator const end = line.cend();
    while (it != end) {
        Iterator const at = it;
        std::uint32_t const cp = unicode::next(it, end);
        if (cp == '[') {
            // An unclosed '[' uses up the rest of the line, so a colon after it does not split:
            // "a[b:c" stays one side.
            if (!read_bracket(it, end, escapes, report, nullptr)) {
                break;
            }
        } else if (cp == '\\') {
            if (it == end) {
                break;
            }
            std::uint32_t const escaped = unicode::next(it, end);
            if (escaped == '[') {
                if (!read_bracket(it, end, escapes, report, nullptr)) {
                    break;
                }
            } else if (escaped == '\\' && it != end) {
                unicode::next_parse_error_code(it, end, escapes, &report);
            }
        } else if (cp == ':') {
            out.emplace_back(line.cbegin(), at);
            out.emplace_back(it, end);
            return;
        }
    }
    if (report.code != 0) {
        std::cerr << report.message << std::endl;
    }
    out.push_back(line);
}

// Here '.', '(', '|' and repetition signs on the input side are ordinary characters. The shorter
// side is padded with eps: "ab:xyz" gives a with x, b with y and eps with z.
LabelPairs parseline_raw(std::string const& line, EscapeSet const& escapes, ErrorCode& report)
{
    Sides sides(line, escapes);
    LabelPairs pairs;
    while (sides.in != sides.in_end) {
        std::string first;
        std::uint32_t const cp = unicode::next_parse_error_code(sides.in, sides.in_end, escapes, &report);
        if (cp == '[') {
            Iterator const after_bracket = sides.in;
            std::string collected;
            read_bracket(sides.in, sides.in_end, escapes, report, &collected);
            // Only a bracket text starting with "#end" is one input label. Otherwise the '['
            // stands for itself and reading resumes right after it, so "[ab]" gives four labels,
            // while the same text on the output side is the one label ab.
            if (collected.compare(0, 4, "#end") == 0) {
                first = std::move(collected);
            } else {
                first = "[";
                sides.in = after_bracket;
            }
        } else if (cp == '\\' && sides.in != sides.in_end) {
            first = text_of(unicode::next(sides.in, sides.in_end));
        } else {
            first = text_of(cp);
        }
        std::string second =
            sides.two_sided ? read_output_label(sides.out, sides.out_end, escapes, report) : std::string("in");
        pairs.emplace_back(std::move(first), std::move(second));
    }
    while (sides.two_sided && sides.out != sides.out_end) {
        pairs.emplace_back("eps", read_output_label(sides.out, sides.out_end, escapes, report));
    }
    return pairs;
}

LabelPairs parseline(std::string const& line, EscapeSet const& escapes, ErrorCode& report)
{
    LabelPairs pairs;
    // The answer is dropped: a stray ')' shows as empty pairs with report.code 1, while an empty
    // line gives empty pairs and leaves the report untouched.
    parse_regex_line(line, escapes, report, pairs);
    return pairs;
}

LabelPairs parseline(std::string_view line, EscapeSet const& escapes, ErrorCode& report)
{
    return parseline(std::string(line), escapes, report);
}

bool get_closure_string(Iterator& start, Iterator& position, Iterator const& end, std::string& out)
{
    if (position == end) {
        out = ")";
        return false;
    }
    ErrorCode report;
    std::uint32_t const cp = unicode::next_parse_error_code(position, end, network_pattern_escapes, &report);
    // An escaped sign is no repetition: "\*" comes back as a backslash, so after "(a)" the group
    // closes plainly and the star is read next as a literal.
    if (cp == '*' || cp == '+' || cp == '?') {
        out.assign(start, position);
        return true;
    }
    if (cp == '{') {
        // A '{' without '}' still counts as a repetition and runs to the end of the text; for a
        // token such as "){2" closing_modifier then reports the missing brace.
        while (position != end) {
            if (unicode::next_parse_error_code(position, end, network_pattern_escapes, &report) == '}') {
                break;
            }
        }
        out.assign(start, position);
        return true;
    }
    out = ")";
    return false;
}

int push_arcs_line(Builder& builder, std::string const& line)
{
    if (line.empty()) {
        return push_arcs_empty_line;
    }
    ErrorCode report;
    LabelPairs pairs;
    bool const regex = line.compare(0, 6, "regex:") == 0;
    if (regex) {
        if (!parse_regex_line(line.substr(6), network_pattern_escapes, report, pairs)) {
            return push_arcs_malformed;
        }
    } else {
        pairs = parseline_raw(line, network_pattern_escapes, report);
    }

    // Check the whole line first, so that a bad one leaves the builder as it
    // was: no arcs half added, no group left open.
    int depth = 0;
    std::string modifier;
    for (auto const& [first, second] : pairs) {
        if (second != "format") {
            continue;
        }
        if (first == "(") {
            ++depth;
        } else if (!first.empty() && first[0] == ')') {
            // The depth is tested before it is lowered, so a ')' at depth 0 is refused. The
            // modifier is only checked in this pass, and each closing token overwrites it.
            std::string const why = depth-- == 0 ? "no open group" : closing_modifier(first, modifier);
            if (!why.empty()) {
                std::cerr << "Error malformed group in FST push [" << line << "]: " << why << std::endl;
                return push_arcs_malformed;
            }
        } else if (first != "|") {
            std::cerr << "unknown format string." << std::endl;
            return push_arcs_unknown_format;
        }
    }
    if (depth != 0) {
        std::cerr << "Error missing close bracket in FST push [" << line << "]" << std::endl;
        return push_arcs_malformed;
    }

    for (auto const& [first, second] : pairs) {
        if (second != "format") {
            builder.pushArc(first, second);
        } else if (first == "(") {
            builder.open_group();
        } else if (first == "|") {
            builder.separator("union");
        } else {
            // Fetches the modifier again, since the checking pass kept at most the last one. The
            // answer can be ignored because that pass has already returned for a token with a
            // reason against it.
            closing_modifier(first, modifier);
            builder.close_group(modifier);
        }
    }
    return push_arcs_ok;
}

} // namespace nox::afst
