// Statement handlers and lexicon passes of the result store that this build
// does not contain yet. An operation with something to do refuses to run
// ("<operation> is not available"), so a source that needs it fails instead
// of yielding a domain without its rules or lexicons; with nothing to do
// (no cached entry) it does nothing.
//
// The entry passes only prepare lexicon entries for add_lexicon, which
// refuses every lexicon, so they have nothing to do here.

#include "compiler/builder/input_stream.hpp"
#include "compiler/builder/result_store.hpp"
#include "compiler/driver/unavailable.hpp"

namespace nox::compiler {

void ResultStore::add_lexicon(ast::node::Lexicon const& /*lexicon*/)
{
    throw_not_available("add_lexicon");
}

void ResultStore::add_rule(ast::node::Rule const& /*rule*/)
{
    throw_not_available("add_rule");
}

void ResultStore::build_lexicons()
{
    if (!entry_cache.empty()) {
        throw_not_available("build_lexicons");
    }
}

namespace input_stream {
void visit(Blackboard& /*blackboard*/, ast::node::Root const& /*root*/) {}
void apply(Blackboard& /*blackboard*/, ast::node::Root const& /*root*/) {}
} // namespace input_stream

} // namespace nox::compiler
