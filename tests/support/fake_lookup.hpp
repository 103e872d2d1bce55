#pragma once
// Lookup chain links that answer from a fixed table, for tests of what reads
// a document's lookup chain. Every link records the questions it was asked in
// a log the test may share between links ("name:word"), so the order of the
// retries can be checked.

#include "lookup/lookup_chain.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmor_test {

using Answers = std::vector<std::string>;
using LookupLog = std::vector<std::string>;

class FakeLookup : public nox::core::ILookup {
public:
    FakeLookup(std::string name, std::map<std::string, Answers> table, std::shared_ptr<LookupLog> log = nullptr)
        : name_(std::move(name)), table_(std::move(table)), log_(std::move(log))
    {}

    Answers lookup(std::string const& word) const override { return answer(word); }
    Answers lookup_no_cache(std::string const& word) const override { return answer(word); }

private:
    Answers answer(std::string const& word) const
    {
        if (log_ != nullptr) {
            log_->push_back(name_ + ":" + word);
        }
        auto const found = table_.find(word);
        return found == table_.end() ? Answers() : found->second;
    }

    std::string name_;
    std::map<std::string, Answers> table_;
    std::shared_ptr<LookupLog> log_;
};

inline std::shared_ptr<FakeLookup> fake_lookup(std::string name, std::map<std::string, Answers> table,
                                               std::shared_ptr<LookupLog> log = nullptr)
{
    return std::make_shared<FakeLookup>(std::move(name), std::move(table), std::move(log));
}

} // namespace velmor_test
