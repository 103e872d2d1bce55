#pragma once
// A result store over a temporary domain database, with the calling thread's
// grammar context pointing at its Blackboard, for the domain builder's tests.

#include "compiler/builder/result_store.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/results.hpp"
#include "foundation/options.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmor_test {

class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() : blackboard(std::make_shared<nox::Options>())
    {
        blackboard.set_source_filename("/rules/test.qel");
        nox::compiler::get_ctx().set_blackboard(&blackboard);
    }
    ~StoreFixture() override { nox::compiler::get_ctx().set_blackboard(nullptr); }

    // Opens the database (full: afresh, else keeping what an earlier store
    // wrote) and makes a store on it.
    std::shared_ptr<nox::compiler::ResultStore> store(bool full = true)
    {
        blackboard.database.reset();
        blackboard.database = std::make_shared<nox::compiler::DomainDatabase>(blackboard, dom.string(), 1, full);
        return std::static_pointer_cast<nox::compiler::ResultStore>(nox::compiler::get_visitor_builder(blackboard));
    }

    // "line:message" of every error recorded so far.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> found;
        for (auto const& [source, list] : blackboard.results->sinks()) {
            for (auto const& info : list) {
                if (info.type == nox::compiler::DiagnosticsInfo::MessageType::error) {
                    found.push_back(std::to_string(info.line) + ":" + info.message);
                }
            }
        }
        return found;
    }

    TempDir dir;
    std::filesystem::path dom = dir.path() / "domain.dom";
    nox::compiler::Blackboard blackboard;
};

} // namespace velmor_test
