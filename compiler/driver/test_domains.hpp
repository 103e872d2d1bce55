#pragma once
// What the rule tests of a compilation analyse with: their own analyzer,
// reporting which rule made each concept; the domains they apply, the one
// just compiled among them; and the concept names the project and its
// dependencies define.

#include "velmor_analyzer.hpp"
#include "velmor_domain.hpp"
#include "velmor_engine.hpp"

#include <set>
#include <string>
#include <vector>

namespace nox {

// One wrapper domain per name, in order, loaded through `engine` with
// `options`; each remembers its name under "name". The second form splits
// the names at "," (empty pieces kept). The first failing load raises the
// wrapper's exception.
std::vector<velmor::domain::Domain> make_domain_collection(velmor::engine::Engine const& engine,
                                                           std::vector<std::string> const& names,
                                                           velmor::common::OptionMap const& options);
std::vector<velmor::domain::Domain> make_domain_collection(velmor::engine::Engine const& engine,
                                                           std::string const& names,
                                                           velmor::common::OptionMap const& options);

} // namespace nox

namespace nox::compiler {

class Blackboard;

// An analyzer for the compile language ("generic" is English) on an engine
// of its own (over the compile option "zorvik" when given), with
// "dbg": "rule_info" so that every rule-made concept carries "_rule".
velmor::analyzer::Analyzer make_analyzer(Blackboard const& blackboard);
// Adds the domain file under test to the Blackboard's test domains and loads
// them all through the Blackboard's engine; none without one.
std::vector<velmor::domain::Domain> make_test_domain_collection(Blackboard& blackboard);
// "Sentence" and the concepts that the domains and their dependencies
// (recursively) define or import; each domain file is read once.
std::set<std::string> make_available_concept(std::vector<velmor::domain::Domain> const& domains);
// Adds what `domain` and its dependencies contribute, unless its file is in
// `files` already. The dependencies are the files of the domain's run order,
// resolved by the engine as a run resolves them. Domain information without
// "dom" or "dom_filename" raises nox::Exception naming the domain; values of
// the wrong type raise the JSON library's errors.
void add_available(velmor::domain::Domain const& domain, std::set<std::string>& files, std::set<std::string>& concepts);

} // namespace nox::compiler
