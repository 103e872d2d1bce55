#include "compiler/frontend/capture_passes.hpp"

#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/frontend/visitor.hpp"
#include "foundation/regex_cache.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace nox::compiler {

namespace {

using namespace ast::node;

std::string const quote = "\"";

// Names every capture without a target.
struct NameCaptures {
    std::string const& name;

    bool enter(RuleCapture& capture) const
    {
        if (capture.assignment.uri_.empty()) {
            capture.assignment.uri_ = name;
        }
        return true;
    }
    bool enter(RuleToken& /*token*/) const { return false; }
    bool enter(RuleOperator& /*op*/) const { return false; }
};

// Walks the rules of a source, checking every capture on the rule's line.
struct CheckPass {
    nox::compiler::detail::CheckCaptureGroups& check;

    bool enter(Rule const& rule) const
    {
        check.set_line(rule.line);
        return true;
    }
    bool enter(RuleCapture const& capture) const { return check.enter(capture); }
    // A lexicon's target is called over each entry found, as a rule's is.
    // A "nox::" target has always compiled in a lexicon (as a concept of
    // that name), so the refusal rules get stays out of lexicons.
    bool enter(Lexicon const& lexicon) const
    {
        if (lexicon.assignment.uri().rfind("nox::", 0) != 0) {
            check.check_target(lexicon.assignment, lexicon.line);
        }
        return false;
    }
    bool enter(Variable const& /*variable*/) const { return false; }
    bool enter(Instance const& /*instance*/) const { return false; }
    // A definition's triggers are calls as a rule's targets are: checked the
    // same way, on the definition's line.
    bool enter(AnnotationDefinition const& definition) const
    {
        for (auto const& [key, value] : definition.attributes) {
            if (key != "trigger") {
                continue;
            }
            if (auto const* one = boost::get<AssignCaptureGroup>(&value)) {
                check.check_target(*one, definition.line);
            } else if (auto const* several = boost::get<std::vector<AssignCaptureGroup>>(&value)) {
                for (AssignCaptureGroup const& target : *several) {
                    check.check_target(target, definition.line);
                }
            }
        }
        return false;
    }
    bool enter(StatementDecorator const& /*decorator*/) const { return false; }
};

// Pieces between ':' (empty pieces kept); none for an empty text.
std::vector<std::string> split_colon(std::string const& text)
{
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    std::size_t start = 0;
    while (true) {
        auto const colon = text.find(':', start);
        pieces.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) {
            return pieces;
        }
        start = colon + 1;
    }
}

// The value without its first and last character (its quotes).
std::string unquoted(std::string const& value)
{
    return value.size() < 2 ? std::string() : value.substr(1, value.size() - 2);
}

bool quoted(std::string const& value)
{
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

// A decimal int the way the standard conversion reads one: leading blanks
// and a sign allowed, trailing characters ignored; no digits or a value out
// of range refused.
bool to_int(std::string const& text, int& value)
{
    char const* const begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long const number = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

void error(std::string const& message, std::int32_t line)
{
    compiler_error(message, line, 0, "", 0);
}

// The run needs "concept" and "scope"; a call without either is refused
// here rather than failing (or finding nothing) in every document.
bool check_anaphora(AssignCaptureGroup const& target, std::int32_t line)
{
    bool has_concept = false;
    bool has_scope = false;
    for (auto const& [key, value] : target.attributes()) {
        if (key == "concept") {
            has_concept = true;
        } else if (key == "scope") {
            has_scope = true;
            if (value.size() <= 4) {
                error("Anaphora attribute scope is not valid. scope=" + quote + "-2:0" + quote, line);
                return false;
            }
            auto const pieces = split_colon(unquoted(value));
            // The run reads a value without quotes (a raw or plain one) as
            // it stands: that text must hold the bounds too.
            auto const run_pieces = split_colon(quoted(value) ? unquoted(value) : value);
            int begin = 0;
            int end = 0;
            if (pieces.size() != 2 || !to_int(pieces[0], begin) || !to_int(pieces[1], end) || run_pieces.size() != 2 ||
                !to_int(run_pieces[0], begin) || !to_int(run_pieces[1], end)) {
                error("Anaphora attribute scope is not valid. ex: scope=" + quote + "-2:0" + quote, line);
                return false;
            }
            if (begin > end) {
                error("Anaphora beginning scope is bigger then the end scope. ( begin=" + std::to_string(begin) +
                          " > end=" + std::to_string(end) + " )",
                      line);
            }
        } else if (key == "inherit" || key == "exception") {
        } else if (key == "relevancy") {
            if (split_colon(unquoted(value)).size() != 3) {
                error("Anaphora attribute relevancy is not valid. Format: 'key:value:relevancy', Ex: relevancy=" +
                          quote + "gender:male:0.7" + quote,
                      line);
                return false;
            }
        } else if (key == "required") {
            if (split_colon(unquoted(value)).size() != 2) {
                error("Anaphora attribute required is not valid. Format: 'key:value', Ex: relevancy=" + quote +
                          "country:USA" + quote,
                      line);
                return false;
            }
        } else {
            compiler_warning("Unknown anaphora attribute '" + key + "'", line, 0, 0);
        }
    }
    if (!has_concept) {
        error("Anaphora requires a concept attribute. ( concept=" + quote + "uri2look4" + quote + " )", line);
    }
    if (!has_scope) {
        error("Anaphora requires a scope attribute. ( scope=" + quote + "-2:0" + quote + " )", line);
    }
    return true;
}

void check_filter(AssignCaptureGroup const& target, std::int32_t line)
{
    bool has_concept = false;
    for (auto const& [key, value] : target.attributes()) {
        if (key == "concept") {
            has_concept = true;
            nox::compiler::detail::check_pattern(line, value);
        } else if (key == "attributes") {
            nox::compiler::detail::check_pattern(line, value);
        }
    }
    if (!has_concept) {
        error("Missing 'concept' attribute on the '" + target.uri() + "' function.", line);
    }
}

// qel::delete shares the filter's handler: the same expressions, though a
// call without "concept" stays allowed (it does nothing).
void check_delete(AssignCaptureGroup const& target, std::int32_t line)
{
    for (auto const& [key, value] : target.attributes()) {
        if (key == "concept" || key == "attributes") {
            nox::compiler::detail::check_pattern(line, value);
        }
    }
}

// qel::inherit filters the attribute names it copies by "attributes".
void check_inherit(AssignCaptureGroup const& target, std::int32_t line)
{
    for (auto const& [key, value] : target.attributes()) {
        if (key == "attributes") {
            nox::compiler::detail::check_pattern(line, value);
        }
    }
}

// The concept qel::has_memento adds must not be a function: it would call
// itself over its own span.
void check_has_memento(AssignCaptureGroup const& target, std::int32_t line)
{
    for (auto const& [key, value] : target.attributes()) {
        std::string const name = unquoted(value);
        if (key == "concept" && (name.rfind("qel::", 0) == 0 || name.rfind("::", 0) == 0)) {
            error("The 'concept' of the 'qel::has_memento' function may not name a function: " + value + ".", line);
        }
    }
}

void check_push_att(AssignCaptureGroup const& target, std::int32_t line)
{
    bool has_from = false;
    bool has_to = false;
    for (auto const& [key, value] : target.attributes()) {
        if (key == "from" || key == "to") {
            (key == "from" ? has_from : has_to) = true;
            nox::compiler::detail::check_pattern(line, value);
        } else if (key == "attributes") {
            nox::compiler::detail::check_pattern(line, value);
        }
    }
    if (!has_from) {
        error("Missing 'from' attribute on the '" + target.uri() + "' function.", line);
    }
    if (!has_to) {
        error("Missing 'to' attribute on the '" + target.uri() + "' function.", line);
    }
}

} // namespace

bool RenameCaptureGroups::enter(Rule const& rule)
{
    std::string const key = get_current_parser_filename() + ":" + std::to_string(rule.line);
    name_ = "$" + std::to_string(nox::compiler::detail::murmur_hash64a(key, 0xc70f6907ULL));
    return true;
}

void rename_capture_groups(Rule& rule)
{
    RenameCaptureGroups naming;
    naming.enter(rule);
    NameCaptures pass{naming.name()};
    ast::visit(pass, rule.capture);
}

void check_function_attributes(Root& root)
{
    nox::compiler::detail::CheckCaptureGroups check;
    CheckPass pass{check};
    ast::visit(pass, root);
}

namespace detail {

std::uint64_t murmur_hash64a(std::string const& bytes, std::uint64_t seed)
{
    constexpr std::uint64_t m = 0xc6a4a7935bd1e995ULL;
    constexpr int r = 47;
    auto const* data = reinterpret_cast<unsigned char const*>(bytes.data());
    std::size_t const length = bytes.size();
    std::uint64_t h = seed ^ (length * m);

    auto read = [data](std::size_t offset, std::size_t count) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value |= static_cast<std::uint64_t>(data[offset + i]) << (8 * i);
        }
        return value;
    };
    std::size_t const blocks = length / 8;
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint64_t k = read(block * 8, 8);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    std::size_t const tail = length & 7;
    if (tail != 0) {
        h ^= read(blocks * 8, tail);
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

bool CheckCaptureGroups::enter(RuleCapture const& capture)
{
    return check_target(capture.assignment, line_);
}

bool CheckCaptureGroups::check_target(AssignCaptureGroup const& target, std::int32_t line) const
{
    std::string const& uri = target.uri();
    if (uri == "qel::anaphora") {
        return check_anaphora(target, line);
    }
    if (uri == "qel::filter") {
        check_filter(target, line);
    } else if (uri == "qel::delete") {
        check_delete(target, line);
    } else if (uri == "qel::inherit") {
        check_inherit(target, line);
    } else if (uri == "qel::has_memento") {
        check_has_memento(target, line);
    } else if (uri == "qel::push_att") {
        check_push_att(target, line);
    } else if (uri.rfind("nox::", 0) == 0) {
        error("nox:: is deprecated use qel:: instead " + uri + "' function.", line);
    }
    return true;
}

void check_pattern(int line, std::string const& pattern)
{
    try {
        nox::qel_regex(pattern);
    } catch (std::runtime_error const& failure) {
        error("The rule on the given line has a invalid regex expression in the attribute expression '" + pattern +
                  "':" + failure.what(),
              line);
    }
}

} // namespace detail

} // namespace nox::compiler
