#include "analysis/document_hooks.hpp"

#include "analysis/analyzer.hpp"
#include "document/blackboard.hpp"
#include "functions/call_context.hpp"
#include "functions/plugin_calls.hpp"

#include <string>

namespace nox {

char const* const open_document_option = "open_document";
char const* const close_document_option = "close_document";

namespace {

using Hook = std::string (*)(EngineInterface const*, std::string const&, plugins::DataObjects const&);

// Calls the hook named by the document option `key` and stores its answer;
// false when nothing was called.
bool call_hook(Blackboard& document, char const* key, Hook hook, std::string& answer)
{
    if (!document.allow_plugins() || !document.document_options->has(key)) {
        return false;
    }
    // An "id" option that is present but empty is passed as it is.
    std::string const id =
        document.document_options->has(id_option) ? document.document_options->get(id_option) : std::string("none");
    plugins::DataObjects const arguments{{velmor::plugins::data_object_text, id.c_str()}};
    // The plug-in is told of this document, and of no match: the thread's
    // last match may belong to a document that no longer exists.
    plugins::set_match_context(runtime::Context(&document));
    answer = hook(document.engine(), document.document_options->get(key), arguments);
    return true;
}

} // namespace

bool open_document(Blackboard& document)
{
    std::string answer;
    if (!call_hook(document, open_document_option, &plugins::open_document, answer)) {
        return true;
    }
    return answer != "false";
}

void close_document(Blackboard& document)
{
    std::string answer;
    call_hook(document, close_document_option, &plugins::close_document, answer);
}

} // namespace nox
