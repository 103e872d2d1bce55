/*
 * Builds networks from lists of text through one shared routine, which gives each entry its own
 * rule, unites the rules and builds the result. The factories for lines and patterns differ only
 * in the parser callback they pass in, and the AFst variant wraps the network made from lines.
 */
#include "support/pattern_network.hpp"

#include "core-afst/src/builder.hpp"
#include "core-afst/src/pattern_parser.hpp"

#include <functional>
#include <stdexcept>

namespace velmor_test {

namespace {

std::shared_ptr<nox::afst::Network> build_rules(std::vector<std::string> const& texts, bool optimise,
                                                std::function<void(nox::afst::Builder&, std::string const&)> const& add)
{
    nox::afst::Builder builder;
    for (auto const& text : texts) {
        builder.open_rule();
        // If the callback throws, close_rule is skipped; the builder is local, so the unfinished
        // rule disappears with it.
        add(builder, text);
        builder.close_rule();
    }
    builder.applyUnion(0);
    return std::make_shared<nox::afst::Network>(*builder.build(optimise));
}

} // namespace

std::shared_ptr<nox::afst::Network> network_from_lines(std::vector<std::string> const& lines, bool optimise)
{
    return build_rules(lines, optimise, [](nox::afst::Builder& builder, std::string const& line) {
        int const result = nox::afst::push_arcs_line(builder, line);
        // The parser reports a bad line by its return code, which becomes an exception here so
        // that no partial network is returned.
        if (result != nox::afst::push_arcs_ok) {
            throw std::runtime_error("pattern line [" + line + "] gives " + std::to_string(result));
        }
    });
}

std::shared_ptr<nox::afst::Network> network_from_patterns(std::vector<std::string> const& patterns, bool optimise)
{
    return build_rules(patterns, optimise, [](nox::afst::Builder& builder, std::string const& pattern) {
        nox::afst::add_formatted_string(&builder, pattern);
    });
}

std::shared_ptr<nox::afst::AFst> afst_from_lines(std::vector<std::string> const& lines, bool optimise)
{
    return std::make_shared<nox::afst::AFst>(network_from_lines(lines, optimise));
}

} // namespace velmor_test
