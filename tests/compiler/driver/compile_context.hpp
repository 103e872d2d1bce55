#pragma once
// A compilation for the driver's tests: a Blackboard over given options,
// compiling one named source, that the calling thread's grammar context
// points at for the object's life.

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/results.hpp"
#include "foundation/options.hpp"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmor_test {

using OptionList = std::initializer_list<std::pair<char const*, char const*>>;

inline std::shared_ptr<nox::IOptions> make_options(OptionList options)
{
    auto made = std::make_shared<nox::Options>();
    for (auto const& [key, value] : options) {
        made->add(key, value);
    }
    return made;
}

class CompileContext {
public:
    explicit CompileContext(OptionList options = {}, std::string const& source = "/rules/people.qel")
        : blackboard(make_options(options))
    {
        blackboard.set_source_filename(source);
        nox::compiler::get_ctx().set_blackboard(&blackboard);
    }

    std::vector<nox::compiler::DiagnosticsInfo> const& sink(std::string const& name) const
    {
        static std::vector<nox::compiler::DiagnosticsInfo> const none;
        auto const& sinks = blackboard.results->sinks();
        auto const found = sinks.find(name);
        return found == sinks.end() ? none : found->second;
    }
    std::vector<nox::compiler::DiagnosticsInfo> const& sink() const { return sink(blackboard.source_filename()); }

    nox::compiler::Blackboard blackboard;
};

} // namespace velmor_test
