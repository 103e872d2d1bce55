#pragma once
// A loaded domain as the C interface hands it out: the facade of its own
// database file, the run list of the facades of the domain and its
// dependencies (dependencies first, as the engine orders them), its options
// and the output filter that decides which concepts of a processed document
// are reported. It holds no engine and never changes after construction
// (except the text info() answers), so one domain may process different
// documents on different threads at once.
//
// Domain options: "cache" (default true: the engine keeps facades it loads)
// and "annotation_filter": ".*" reports every concept; other text names the
// reported concepts, split at '|' ("Sentence" is always reported). Without
// the option, the domain information's "dom_info" / "concepts" decides
// (".*", one name, or an array or object of names), else the concepts the
// database declares.

#include "document/output_filter.hpp"
#include "engine/engine_interface.hpp"
#include "runtime/namespace_action.hpp"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <string>

namespace nox {

class Blackboard;
class DomainFacade;
class EngineInterface;
class IOptions;

class Domain {
public:
    // Resolves `name` through the engine and takes the domain's facades from
    // it (loading, reloading or reusing them). Throws nox::Exception "Cannot
    // find domain file <file>" when the run list lacks the domain; the
    // engine's and loader's errors, a wrongly typed "concepts" entry (the
    // JSON library's type error) and an output filter that is no valid
    // expression pass unchanged. Null options read as none.
    Domain(std::shared_ptr<EngineInterface> const& engine, char const* name, std::shared_ptr<IOptions> const& options);
    virtual ~Domain();
    Domain(Domain const&) = delete;
    Domain& operator=(Domain const&) = delete;

    // Applies the domain to the document in place: the lexicons of the run
    // list, then the rules of each facade the document has not been given
    // yet, then the output marks. A domain applied again only marks. An
    // error leaves the document partly processed and the domain not
    // recorded as applied.
    void process(Blackboard& document) const;

    // The facade's domain information with "dom" / "run_order" (the run
    // list's database files) as compact JSON; valid until the next info() on
    // this domain. One thread at a time.
    char const* info() const;

    // The database file name the engine resolved for the requested name (a
    // source folder for a domain compiled at load).
    std::string domain_filename;
    // The facade of the domain itself, an entry of run_list.
    std::shared_ptr<DomainFacade> facade;
    mutable std::string info_text;
    std::shared_ptr<IOptions> options;
    DomainCollection run_list;
    // Null: every concept is reported.
    std::shared_ptr<OutputFilter> output_filter;
};

// A filter of the names in `names` split at '|' (not compiled); the facade
// is not consulted.
std::shared_ptr<OutputFilter> make_output_filter(DomainFacade const& facade, std::string const& names);

// Whether the facade's database file is not yet applied to the document.
bool needs_to_run_domain(Blackboard& document, std::shared_ptr<DomainFacade> const& facade);
// Records the facade's database file as applied to the document.
void domain_done_processing(Blackboard& document, std::shared_ptr<DomainFacade> const& facade);

// Runs the facade's rules over the document: encodes its ids, runs the
// "conjecture" collections through the document's conjecture collector
// (made on first use), the conjecture lexicon, then every other collection
// with its after-cluster steps. Returns true.
bool domain_match_rules(Blackboard& document, std::shared_ptr<DomainFacade> const& facade);

// [[scope, [concept names...]], ...] in ascending scope order.
nlohmann::json to_json(std::map<std::string, NamespaceAction> const& actions);

} // namespace nox
