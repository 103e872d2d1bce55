#pragma once
// The engine and analyzer of a compilation whose options name a language:
// the lexicon stem checks and the rule tests analyse text with them.

namespace nox::compiler {

class Blackboard;

// Creates the Blackboard's engine (over the option "zorvik" when it is not
// empty, else with no options) and an analyzer for its language with
// disambiguation, guessers, the tagger and initial lower-casing switched
// off, so that words are judged by the lexicons alone. A failing call
// raises the class wrapper's exception for its error code: 1
// velmor::common::Exception, 2 and 3 std::runtime_error, 4 std::logic_error,
// 5 velmor::common::JsonException.
void open_compile_analyzer(Blackboard& blackboard);

} // namespace nox::compiler
