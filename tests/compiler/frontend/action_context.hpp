#pragma once
// A parse context for tests that call the parser's semantic actions
// directly: the source text whose positions the actions see, a strict
// compilation recording into one sink, and ranges over parts of the source.

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/diagnostics_info.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/parser_messages.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmor_test {

class ActionContext {
public:
    explicit ActionContext(std::string source, std::string filename = "/rules/checks.qel")
        : source_(std::move(source)), filename_(std::move(filename)),
          blackboard_(nox::compiler::unit_test::set_context(source_, filename_))
    {}
    ActionContext(ActionContext const&) = delete;
    ActionContext& operator=(ActionContext const&) = delete;

    // [offset, offset + length), walked from the start so that lines count.
    nox::compiler::SourceRange range(std::size_t offset, std::size_t length) const
    {
        nox::compiler::SourceIterator first(source_.begin());
        for (std::size_t i = 0; i < offset; ++i) {
            ++first;
        }
        nox::compiler::SourceIterator last = first;
        for (std::size_t i = 0; i < length; ++i) {
            ++last;
        }
        return {first, last};
    }
    // The first occurrence of `part` (which must occur).
    nox::compiler::SourceRange range(std::string_view part) const
    {
        auto const offset = source_.find(part);
        EXPECT_NE(offset, std::string::npos) << part;
        return range(offset == std::string::npos ? 0 : offset, offset == std::string::npos ? 0 : part.size());
    }
    nox::compiler::SourceRange whole() const { return range(0, source_.size()); }

    std::vector<nox::compiler::DiagnosticsInfo> const& sink() const { return blackboard_->results->sinks()[filename_]; }
    // Each recorded message as "type(line,column,code): text".
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (auto const& info : sink()) {
            texts.push_back(nox::compiler::diagnostic_type_to_string(info) + "(" + std::to_string(info.line) + "," +
                            std::to_string(info.column) + "," + std::to_string(info.code) + "): " + info.message);
        }
        return texts;
    }
    nox::compiler::Blackboard& blackboard() { return *blackboard_; }
    std::string const& source() const { return source_; }

private:
    std::string source_;
    std::string filename_;
    std::shared_ptr<nox::compiler::Blackboard> blackboard_;
};

} // namespace velmor_test
