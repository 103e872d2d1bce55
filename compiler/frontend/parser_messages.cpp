#include "compiler/frontend/parser_messages.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "foundation/options.hpp"

#include <algorithm>
#include <limits>
#include <sstream>

namespace nox::compiler {

namespace node = ast::node;

namespace {

constexpr std::ptrdiff_t max_quoted_bytes = 200;

std::int32_t clamped(std::uint64_t value)
{
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

Location get_location(SourceRange const& range)
{
    auto const position = range.begin().base();
    auto const source_start = get_error_handler().base();
    if (source_start == decltype(source_start)() || position < source_start) {
        // No source set, or a range before its start: only the range's own
        // line is known.
        return {clamped(range.begin().position()), 1};
    }
    return {clamped(range.begin().position()), clamped(get_ctx().columns().column(position))};
}

bool invalid_statement(SourceRange const& range, std::string message)
{
    if (results::has_errors()) {
        return false;
    }
    auto const begin = range.begin().base();
    auto const end = range.end().base();
    // A whole line can be megabytes long: the message quotes its start, cut
    // where a UTF-8 sequence begins.
    auto line_end = std::find(begin, end, '\n');
    if (line_end - begin > max_quoted_bytes) {
        line_end = begin + max_quoted_bytes;
        while (line_end != begin && (static_cast<unsigned char>(*line_end) & 0xC0) == 0x80) {
            --line_end;
        }
    }
    std::string const extract(begin, line_end);
    auto const [line, column] = get_location(range);
    compiler_error(std::move(message), line, column, extract, 0);
    return false;
}

namespace {

char const* operator_text(node::RuleOperator::Type type)
{
    switch (type) {
    case node::RuleOperator::skip:
        return "..";
    case node::RuleOperator::alternative:
        return "|";
    case node::RuleOperator::unordered:
        return "%";
    case node::RuleOperator::unordered_shortest:
        return "%%";
    case node::RuleOperator::unordered_longest:
        return "%%%";
    case node::RuleOperator::short_match:
        return ".?";
    case node::RuleOperator::any_tokens:
        return "...";
    default:
        return "";
    }
}

} // namespace

bool check_group_operators(std::vector<node::RuleElement> const& elements, SourceRange const& op)
{
    // Called as each "|", "%", "%%" or "%%%" of a group is read, over the
    // elements so far (the operator read last): every operator before it
    // must be of the group's first kind. A gap after the last of them stays
    // inside the last member, (a | b .. c) is "a" or "b .. c"; one before
    // it, (a .. b | c), is refused.
    auto const gap = [](node::RuleOperator::Type type) {
        return type == node::RuleOperator::skip || type == node::RuleOperator::any_tokens ||
               type == node::RuleOperator::short_match;
    };
    node::RuleOperator const* first = nullptr;
    for (auto element = elements.begin(); element != elements.end(); ++element) {
        auto const* current = boost::get<node::RuleOperator>(&*element);
        if (current == nullptr || current->type == node::RuleOperator::adjacent) {
            continue;
        }
        if (first == nullptr) {
            first = current;
            continue;
        }
        if (current->type == first->type) {
            continue;
        }
        // A "|" or "%" read since the mix and before this one has reported
        // it already: one message per group.
        for (auto later = element; later + 1 < elements.end(); ++later) {
            auto const* seen = boost::get<node::RuleOperator>(&*later);
            if (seen != nullptr && seen->type != node::RuleOperator::adjacent && !gap(seen->type)) {
                return false;
            }
        }
        std::string const before = operator_text(first->type);
        std::string const after = operator_text(current->type);
        // The part to bracket is the gap's, or else the first kind's.
        bool const gap_first = gap(first->type) || !gap(current->type);
        std::string const inner = gap_first ? before : after;
        std::string const outer = gap_first ? after : before;
        auto const [line, column] = get_location(op);
        compiler_error("Cannot mix operators in a group '()': '" + before + "' and '" + after +
                           "' in one group; put the part with '" + inner + "' in brackets of its own, as in '((a " +
                           inner + " b) " + outer + " c)'.",
                       line, column, "", 0);
        return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, DiagnosticsInfo const& info)
{
    if (info.line != -1) {
        out << '(' << std::to_string(info.line) << ',' << std::to_string(info.column) << "): ";
    }
    return out << shown_message(info);
}

std::vector<std::string> collect_formatted_errors(results::Sinks const& sinks)
{
    std::vector<std::string> formatted;
    for (auto const& [name, infos] : sinks) {
        for (auto const& info : infos) {
            std::ostringstream text;
            if (info.line == -1) {
                text << std::string(name.size() + 8, ' ');
            } else {
                text << name;
            }
            text << info;
            formatted.push_back(text.str());
        }
    }
    return formatted;
}

std::string indent_line(int width, std::string text)
{
    auto const wanted = static_cast<long long>(width) + 1 - static_cast<long long>(text.size());
    if (wanted > 0) {
        text.insert(0, static_cast<std::size_t>(wanted), ' ');
    }
    return text;
}

namespace unit_test {

std::shared_ptr<Blackboard> set_context(std::string const& text, std::string const& filename)
{
    auto options = std::make_shared<nox::Options>();
    options->add("strict", "true");
    auto blackboard = std::make_shared<Blackboard>(options);
    get_ctx().reset(SourceIterator(text.begin()), blackboard.get(), nullptr);
    blackboard->set_source_filename(filename);
    return blackboard;
}

} // namespace unit_test

} // namespace nox::compiler
