// Lexicon statements: the checks, and the result store's handler that caches
// the entries per input type for the lexicon build in finalize.

#include "compiler/builder/lexicon_statements.hpp"

#include "compiler/builder/lexicon_plan.hpp"
#include "compiler/builder/parallel_ranges.hpp"
#include "compiler/builder/result_store.hpp"
#include "compiler/driver/lexicon_entry_text.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/results.hpp"
#include "core-afst/src/pattern_parser.hpp"
#include "foundation/exception.hpp"
#include "foundation/fnv1a.hpp"
#include "foundation/lexicon_call_mark.hpp"
#include "foundation/logger.hpp"
#include "foundation/regex_cache.hpp"
#include "foundation/string_utils.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

namespace nox::compiler {

namespace {

constexpr long slow_pattern_code = 2;
constexpr long pattern_split_code = 64;

char const* const valid_attribute_names[] = {"input"};

bool is_valid_attribute_name(std::string const& key)
{
    for (auto const* name : valid_attribute_names) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

// The special characters of the pattern split.
constexpr nox::string::unicode::EscapeSet pattern_specials{".*\\+?()[]{},|$:"};

// Looks at the first occurrence of the needle only, and at the one character behind it: "((.)* )+"
// matches for the needle "((.)* )", while the same text without the final "+" does not.
bool repeated_after(std::string_view pattern, std::string_view needle)
{
    auto const at = pattern.find(needle);
    if (at == std::string_view::npos) {
        return false;
    }
    auto const after = at + needle.size();
    return after < pattern.size() && (pattern[after] == '*' || pattern[after] == '+');
}

// The bytes the compact pattern reader treats specially, and bytes of
// multi-byte characters (which it decodes and may refuse).
bool needs_pattern_check(std::string const& text)
{
    for (char const c : text) {
        switch (c) {
        case '(':
        case ')':
        case '|':
        case '.':
        case '[':
        case '\\':
            return true;
        default:
            // The cast matters where char is signed: bytes from 0x80 up would compare as negative
            // and be missed.
            if (static_cast<unsigned char>(c) >= 0x80) {
                return true;
            }
        }
    }
    return false;
}

// Belongs to the thread that set it; a null value makes add_lexicon register its capture through
// add_capture.
thread_local CaptureRegistration capture_registration = nullptr;

// Tests the opening quote only and then drops the last character with it, so a quoted value must
// come with its closing quote. A lone quote becomes an empty string, and a value without a leading
// quote stays as it is.
void unquote(std::string& value)
{
    if (!value.empty() && value.front() == '"') {
        value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
    }
}

// A statement checks and sorts its entries on a thread for every this many
// of them: starting a thread costs about as much as the work on fewer.
constexpr std::size_t entries_per_thread = 20000;
// Caps the threads of one statement however many entries it has.
constexpr std::size_t max_entry_threads = 16;

// The statement's target; one that calls a function gets the mark of its
// statement (foundation/lexicon_call_mark.hpp): the digest of the target and
// of the set of its entries (`order`: the entries the build takes), so that
// the statement's calls stay its own and identical statements stay one.
AssignCaptureGroup marked_target(ast::node::Lexicon const& lexicon, std::vector<std::uint32_t> const& order)
{
    AssignCaptureGroup target = lexicon.assignment;
    if (!lexicon_call_mark::calls_function(target.uri())) {
        return target;
    }
    auto const digest_of = [](std::uint64_t hash, std::string const& text) {
        // Its length first: the texts of a sequence cannot run into another.
        auto const size = static_cast<std::uint64_t>(text.size());
        return fnv1a(fnv1a(hash, &size, sizeof size), text.data(), text.size());
    };
    // Each entry is reduced to one hash of its text and second text; sorting the hashes and
    // dropping equal ones makes the digest independent of entry order and repetition.
    std::vector<std::uint64_t> entries;
    entries.reserve(order.size());
    for (auto const index : order) {
        auto const& entry = lexicon.entries[index];
        entries.push_back(digest_of(digest_of(fnv1a_basis, entry.text), entry.extra_text));
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    // The attributes are hashed in their given order, unlike the entries, so the same attributes
    // in another order give another mark.
    std::uint64_t digest = digest_of(fnv1a_basis, target.uri());
    for (auto const& [key, value] : target.attributes()) {
        digest = digest_of(digest_of(digest, key), value);
    }
    for (auto const entry : entries) {
        digest = fnv1a(digest, &entry, sizeof entry);
    }
    std::ostringstream value;
    // The width applies to the next output only, so it must stand directly before the digest. Zero
    // filling gives 16 hex digits in every case: a digest of 0x2a is written as 000000000000002a.
    value << '"' << lexicon_call_mark::prefix << std::hex << std::setw(16) << std::setfill('0') << digest << '"';
    target.attributes().emplace_back(lexicon_call_mark::key, value.str());
    return target;
}

} // namespace

// Stops at the first unknown name: it reports the error, and the false result makes add_lexicon
// drop the whole statement.
bool check_valid_attribute(ast::node::Lexicon const& lexicon)
{
    for (auto const& [key, value] : lexicon.attributes) {
        if (!is_valid_attribute_name(key)) {
            std::string names;
            for (auto const* name : valid_attribute_names) {
                names += name;
                names += ' ';
            }
            compiler_error("Invalid lexicon attribute name, [" + key + "], valid values are [" + names + "]",
                           lexicon.line, 0, "", 0);
            return false;
        }
    }
    return true;
}

void warn_lexicon_complexity(ast::node::Lexicon const& lexicon)
{
    for (auto const& entry : lexicon.entries) {
        // Entries without wildcards are skipped, since the checks concern repetition and grouping;
        // the entry's position is what the messages give as the line.
        if (has_wildcards(entry.text)) {
            is_complex_regex_pattern(entry.text, static_cast<int>(entry.location.position()));
        }
    }
}

// Both shapes repeat a group that itself contains a repeated "." and a blank, which is what lets a
// match run on through the tokens.
void known_complex_regex_pattern(std::string_view pattern, int line)
{
    if (repeated_after(pattern, "((.)* )") || repeated_after(pattern, "( (.)*)")) {
        compiler_warning("This expression be very slow as it will check tokens until the end of sentence. ", line, 0,
                         slow_pattern_code);
    }
}

// Splits the pattern into tokens and walks them with a stack of open round brackets, so each "|"
// is counted for the innermost group around it. Everything found is a warning, except a "|"
// outside brackets, which is a compile error.
void is_complex_regex_pattern(std::string_view pattern, int line)
{
    known_complex_regex_pattern(pattern, line);

    nox::string::unicode::ErrorCode report;
    auto const tokens = nox::afst::parseline(pattern, pattern_specials, report);
    if (report.code != 0) {
        // The walk goes on after a split error, over whatever tokens were returned.
        compiler_warning(report.message + " in '" + std::string(pattern) + "'", line, 0, pattern_split_code);
    }

    struct OpenGroup {
        int separators = 0;
        std::size_t index = 0;
    };
    std::vector<OpenGroup> groups;
    int closures = 0;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        auto const& [text, kind] = tokens[index];
        // Only tokens of the kind "format" act as operators; a literal bracket or bar in the text
        // must not touch the stack.
        if (kind != "format" || text.empty()) {
            continue;
        }
        if (text == "(") {
            groups.push_back({0, index});
        } else if (text.front() == '|') {
            if (groups.empty()) {
                compiler_error("Missing round brackets.", line, 0, "", 0);
            } else {
                ++groups.back().separators;
            }
        } else if (text.front() == ')') {
            if (groups.empty()) {
                continue; // a stray ')' the splitter has reported
            }
            // The counter rises only for a group closed with "*" or "+", and the first one is
            // silent. In "((a)*(b)*)" the second closure finds the counter at 1 and warns, while
            // in "(a)*(b)*" each group is outermost and the counter goes back to 0 in between.
            if (text.size() > 1 && (text[1] == '*' || text[1] == '+') && closures++ != 0) {
                compiler_warning(
                    "Multiple level of complex closures, this will slow down the processing on longer tokens.", line, 0,
                    slow_pattern_code);
            }
            // More than five bars means at least seven alternatives: (a|b|c|d|e|f|g) warns, and
            // the same group without g does not. The message repeats the group from its opening
            // bracket to this token, which is why the stack keeps the index.
            if (groups.back().separators > 5) {
                std::string message = "Use a range operator if possible. ";
                for (auto i = groups.back().index; i <= index; ++i) {
                    message += tokens[i].first;
                }
                compiler_warning(message, line, 0, slow_pattern_code);
            }
            groups.pop_back();
            if (groups.empty()) {
                // Leaving the outermost group ends the nesting the counter describes, so groups
                // side by side do not add up.
                closures = 0;
            }
        }
    }
}

CaptureRegistration set_capture_registration(CaptureRegistration registration)
{
    // Hands back the earlier registration, so that a caller can put it back when done.
    return std::exchange(capture_registration, registration);
}

// Turns the lexicon's own class brackets into regex ones: "[:#a-z#:]" becomes "[a-z]". The entry
// itself is left unchanged.
std::string lexicon_entry_regex(std::string const& entry)
{
    std::string pattern = entry;
    nox::string::replace_all(pattern, "[:#", "[");
    nox::string::replace_all(pattern, "#:]", "]");
    return pattern;
}

// The reporting form of lexicon_entry_fault for single entries; false tells the caller to leave
// the entry out.
bool check_lexicon_entry(std::string const& text, int line)
{
    auto const fault = lexicon_entry_fault(text);
    if (!fault.empty()) {
        compiler_error(fault, line, 0, " in '" + text + "'", 0);
        return false;
    }
    return true;
}

// Returns the message instead of reporting it, so that add_lexicon can check entries on several
// threads and report afterwards in order. An empty result means the entry is accepted.
std::string lexicon_entry_fault(std::string const& text)
{
    std::string stripped;
    if (is_raw_lexicon_entry(text)) {
        stripped = text;
        strip_raw_lexicon_entry(stripped);
    }
    // A raw entry is checked without its raw marking; if nothing remains after stripping, the text
    // as written is checked instead.
    std::string const& entry = stripped.empty() ? text : stripped;
    try {
        // The quick byte scan spares entries without such characters the pattern reader, which
        // matters for large lexicons of plain words.
        if (needs_pattern_check(entry)) {
            nox::afst::check_formatted_string(entry.c_str());
        }
        if (has_wildcards(entry)) {
            // The result is not used: building the regex throws if the pattern is invalid, and
            // that is the check.
            nox::qel_regex(lexicon_entry_regex(entry));
        }
    } catch (std::exception const& error) {
        std::string fault = error.what();
        // An exception without text still needs a message, because an empty string would read as
        // no fault.
        return fault.empty() ? std::string("invalid lexicon entry") : fault;
    }
    return {};
}

// Checks a statement and moves its entries into the cache of their input type. Complexity warnings
// come first and so appear even when nothing is cached. The later returns, for earlier errors, an
// invalid option or a type outside the update set, leave the entries in the statement.
void ResultStore::add_lexicon(ast::node::Lexicon const& statement)
{
    warn_lexicon_complexity(statement);
    if (results::has_errors() || update_lexicon_types.empty()) {
        return;
    }
    // The statement's option values lose their quotes in place: the tree is
    // the driver's, handed to every pass as constant.
    auto& lexicon = const_cast<ast::node::Lexicon&>(statement);
    for (auto& option : lexicon.attributes) {
        unquote(option.second);
    }
    NOX_LOG(nox::wlog::compiler_logger_id, nox::wlog::debug,
            "add_lexicon(" << lexicon.attributes << " ) " << lexicon.assignment.uri() << "@("
                           << lexicon.assignment.attributes() << ")");
    if (!check_valid_attribute(lexicon)) {
        return;
    }
    // Without an "input" option the entries belong to "literal"; if the option is given more than
    // once, the first one counts.
    std::string input_type = "literal";
    for (auto const& [key, value] : lexicon.attributes) {
        if (key == "input") {
            input_type = value;
            unquote(input_type);
            break;
        }
    }
    if (update_lexicon_types.count(input_type) == 0) {
        return;
    }
    ast::node::RuleCapture target;
    // Only the uri is passed on, and this happens before the entries are checked, so the capture
    // is registered even if every entry turns out faulty.
    target.assignment.uri_ = lexicon.assignment.uri();
    if (capture_registration != nullptr) {
        capture_registration(*this, target);
    } else {
        add_capture(target);
    }

    // build_lexicon_no_exceptions looks the entries up under the name make_lexicon_table_name
    // gives, so the two must agree or the entries would not be found.
    auto const key = "entities_" + input_type;
    auto& cache = entry_cache[key];
    // The options are kept per input type, so a later statement for the same type replaces those
    // of an earlier one.
    cache.options = lexicon.attributes;
    auto const& entries = statement.entries;
    auto const threads = get_concurrency_number(blackboard);
    // The smallest limit wins: 70000 entries on 8 threads give 3 parts, a million on 32 threads
    // give 16. Below 20000 entries the division gives 0, which is raised to 1.
    std::size_t const parts =
        std::max<std::size_t>(1, std::min({static_cast<std::size_t>(std::max(threads, 1)), max_entry_threads,
                                           entries.size() / entries_per_thread}));

    // Entries the build could not read are errors at their line, reported in
    // the statement's order; the check of one entry needs no other. The
    // others go to the cache in its order (by text, equal texts as they come),
    // so that it takes them as one run: each range of entries is checked and
    // sorted on its own thread, then the ranges are merged.
    auto const less = [&entries](std::uint32_t a, std::uint32_t b) { return entries[a].text < entries[b].text; };
    // One slot per part: each thread writes only to its own, so no lock is needed.
    std::vector<std::vector<std::pair<std::size_t, std::string>>> faults(parts);
    std::vector<std::vector<std::uint32_t>> runs(parts);
    for_ranges(entries.size(), parts, [&](std::size_t first, std::size_t last, std::size_t part) {
        auto& run = runs[part];
        run.reserve(last - first);
        for (auto i = first; i < last; ++i) {
            auto fault = lexicon_entry_fault(entries[i].text);
            if (fault.empty()) {
                run.push_back(static_cast<std::uint32_t>(i));
            } else {
                faults[part].emplace_back(i, std::move(fault));
            }
        }
        // The sort must be stable: within a range, equal texts have to keep the order of the
        // statement.
        std::stable_sort(run.begin(), run.end(), less);
    });
    std::vector<std::uint32_t> order;
    order.reserve(entries.size());
    std::vector<std::size_t> bounds{0};
    for (std::size_t part = 0; part < parts; ++part) {
        // Parts follow the statement and each part met its entries in rising order, so the errors
        // come out in statement order whichever thread ended first.
        for (auto const& [index, fault] : faults[part]) {
            auto const& entry = entries[index];
            compiler_error(fault, static_cast<int>(entry.location.position()), 0, " in '" + entry.text + "'", 0);
        }
        order.insert(order.end(), runs[part].begin(), runs[part].end());
        // Swapping with an empty vector gives the memory back at once, where clear() would keep
        // it.
        std::vector<std::uint32_t>().swap(runs[part]);
        // Bounds mark where each sorted run starts and ends: runs of 3 and 2 entries give 0, 3, 5.
        bounds.push_back(order.size());
    }
    merge_runs(order.begin(), std::move(bounds), less, parts);
    // Must run before the loop below, which moves the texts away that the digest reads. All
    // entries of the statement share this one group.
    auto const group = cache.entries.share(marked_target(lexicon, order));
    for (auto const index : order) {
        auto& entry = lexicon.entries[index];
        auto const line = static_cast<std::int32_t>(entry.location.position());
        // The false is the added flag: the entry waits for mark_lexicon_entries to decide its end
        // marker.
        cache.entries.emplace(EntryInfo{std::move(entry.text), group, std::move(entry.extra_text), false, line});
    }
    // The entries live on in the cache: the statement's copies go (no pass
    // reads them after this one), which halves what a large lexicon holds.
    std::vector<ast::node::LexiconEntry>().swap(lexicon.entries);
}

// The key is passed through as it is, so the caller gives the full cache key and not just the
// input type.
void ResultStore::store_entity(std::string const& key, std::string const& text, AssignCaptureGroup const& group,
                               std::string const& second_text, int line)
{
    add_entity_to_cache(key, text, group, second_text, line);
}

void ResultStore::add_entity_to_cache(std::string const& key, std::string const& text, AssignCaptureGroup const& group,
                                      std::string const& second_text, int line)
{
    // Creates the cache if there is none yet, even when the entry is then refused; the build
    // treats a cache without entries as nothing to do.
    auto& cache = entry_cache[key];
    if (!check_lexicon_entry(text, line)) {
        return;
    }
    // The group goes in as given, without the call mark that add_lexicon puts on targets calling a
    // function.
    cache.entries.emplace(EntryInfo{text, cache.entries.share(group), second_text, false, line});
}

// Appends one entry per line of each "file" option, behind the entries the statement already has.
// Only the text is filled in; a line of blanks gives an entry with empty text.
void ResultStore::import_lexicon_file(ast::node::Lexicon& lexicon) const
{
    for (auto const& [key, value] : lexicon.attributes) {
        if (key != "file") {
            continue;
        }
        std::filesystem::path path = value;
        // The name is tried as given first, then relative to the directory of the current source
        // file; if both fail, the error names the option's value.
        if (!std::filesystem::exists(path)) {
            path = std::filesystem::path(current_file).parent_path() / value;
            if (!std::filesystem::exists(path)) {
                nox::raise("Could not find [" + value + "]");
            }
        }
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            // Strips blanks and control bytes up to 13 from both ends, so tabs and the carriage
            // return of a Windows line end go too: "  rome\r" becomes "rome". The unsigned cast
            // keeps bytes of multi-byte characters from counting as small values.
            auto const trimmed = [](char c) { return c == ' ' || static_cast<unsigned char>(c) <= 13; };
            std::size_t begin = 0;
            std::size_t end = line.size();
            while (begin < end && trimmed(line[begin])) {
                ++begin;
            }
            while (end > begin && trimmed(line[end - 1])) {
                --end;
            }
            ast::node::LexiconEntry entry;
            entry.text = line.substr(begin, end - begin);
            lexicon.entries.push_back(std::move(entry));
        }
    }
}

} // namespace nox::compiler
