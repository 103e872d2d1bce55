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

bool check_group_operators(std::vector<node::RuleElement> const& elements)
{
    bool have_type = false;
    auto group_type = node::RuleOperator::adjacent;
    for (auto const& element : elements) {
        auto const* op = boost::get<node::RuleOperator>(&element);
        if (op == nullptr || op->type == node::RuleOperator::adjacent) {
            continue;
        }
        if (!have_type) {
            group_type = op->type;
            have_type = true;
        } else if (op->type != group_type) {
            compiler_error("Cannot mix operators in a group '()'", -1, 0, "", 0);
            return false;
        }
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, DiagnosticsInfo const& info)
{
    if (info.line != -1) {
        out << '(' << std::to_string(info.line) << ',' << std::to_string(info.column) << "): ";
    }
    return out << info.message;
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
