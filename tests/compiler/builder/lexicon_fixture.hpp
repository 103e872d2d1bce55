#pragma once
// Hand-built lexicon statements and a result store on a temporary domain
// database for the lexicon tests.

#include "compiler/builder/result_store.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/domain_database.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/results.hpp"
#include "foundation/options.hpp"

#include "support/temp_dir.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmor_test::lexicons {

namespace node = nox::compiler::ast::node;

// An entry at `line`, with an optional text after ":".
inline node::LexiconEntry entry(std::string text, int line = 1)
{
    static std::string const source;
    node::LexiconEntry result;
    result.text = std::move(text);
    result.location = nox::compiler::SourceIterator(source.cbegin(), static_cast<std::size_t>(line));
    return result;
}

inline node::Lexicon lexicon(std::vector<std::string> const& texts, std::string uri, nox::AttributePairs options = {},
                             nox::AttributePairs target_attributes = {}, int line = 1)
{
    node::Lexicon result;
    result.attributes = std::move(options);
    for (auto const& text : texts) {
        result.entries.push_back(entry(text, line));
    }
    result.assignment.uri_ = std::move(uri);
    result.assignment.attributes_ = std::move(target_attributes);
    result.line = line;
    return result;
}

// A Blackboard with the given options, current on this thread, and a result
// store on a fresh domain database in its own temporary folder.
class StoreFixture {
public:
    explicit StoreFixture(std::vector<std::pair<std::string, std::string>> const& options = {})
        : blackboard(std::make_shared<nox::Options>())
    {
        for (auto const& [key, value] : options) {
            blackboard.options->add(key, value);
        }
        nox::compiler::get_ctx().set_blackboard(&blackboard);
        blackboard.set_source_filename("a.qel");
        blackboard.database =
            std::make_shared<nox::compiler::DomainDatabase>(blackboard, (dir.path() / "domain.dom").string(), 1, true);
        store = std::make_shared<nox::compiler::ResultStore>(blackboard);
    }

    // "<type> <code> <line>: <message>" for each diagnostic of the source.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (auto const& info : nox::compiler::results::sink("a.qel")) {
            texts.push_back(nox::compiler::diagnostic_type_to_string(info) + " " + std::to_string(info.code) + " " +
                            std::to_string(info.line) + ": " + nox::compiler::shown_message(info));
        }
        return texts;
    }

    TempDir dir;
    nox::compiler::Blackboard blackboard;
    std::shared_ptr<nox::compiler::ResultStore> store;
};

} // namespace velmor_test::lexicons
