#pragma once
// The engine and analyzer of a compilation whose options name a language:
// the lexicon stem checks and the rule tests analyse text with them.

namespace nox::compiler {

class Blackboard;

// Creates the Blackboard's engine and analyzer for its language (the option
// "zorvik" names the language data). Until the library's class wrapper exists
// there is nothing to create them with: it throws std::logic_error.
void open_compile_analyzer(Blackboard& blackboard);

} // namespace nox::compiler
