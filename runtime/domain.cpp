#include "runtime/domain.hpp"

#include "document/blackboard.hpp"
#include "document/printers.hpp"
#include "engine/domain_info_keys.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "foundation/regex.hpp"
#include "foundation/string_utils.hpp"
#include "functions/conjecture.hpp"
#include "functions/rule_functions.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/domain_passes.hpp"
#include "runtime/id_stream.hpp"
#include "runtime/lexicon_lookup.hpp"
#include "runtime/rule_execution.hpp"
#include "runtime/rule_interface.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <exception>
#include <iostream>
#include <string>

namespace nox {

namespace {

namespace key = dom_info_key;
using Json = nlohmann::json;

constexpr auto log_id = wlog::runtime_logger_id;
char const* const cache_option = "cache";
char const* const annotation_filter_option = "annotation_filter";
char const* const every_concept = ".*";
char const* const sentence_concept = "Sentence";
char const* const conjecture_cluster = "conjecture";
char const* const anaphora_option = "anaphora";

// True when every '[' of the name opens a bracket that holds a member and is
// closed. The filter's own conversion would take "[" or "[ab" as written
// and match nothing (or the empty name): a filter that silently drops every
// concept.
bool brackets_closed(std::string const& name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\') {
            ++i;
        } else if (name[i] == '[') {
            std::size_t j = i + 1;
            while (j < name.size() && name[j] != ']') {
                j += name[j] == '\\' ? 2 : 1;
            }
            if (j >= name.size() || j == i + 1) {
                return false;
            }
            i = j;
        }
    }
    return true;
}

// Refuses a name of the option that is no expression of the filter
// language, naming the option: it would be taken and then match nothing.
void require_filter_expression(std::string const& name)
{
    std::string reason;
    if (!brackets_closed(name)) {
        reason = "a '[' without its ']' or with nothing inside";
    } else {
        try {
            Regex const compiled(qel::convert_range(name));
        } catch (std::exception const& error) {
            reason = error.what();
        }
    }
    if (!reason.empty()) {
        raise(std::string("The option \"") + annotation_filter_option + "\" holds the expression \"" + name +
              "\", which does not compile: " + reason);
    }
}

// The output filter a domain starts from: "Sentence" plus the names the
// options, the domain information or the database declare; null when every
// concept is to be reported.
std::shared_ptr<OutputFilter> choose_output_filter(std::shared_ptr<DomainFacade> const& facade, IOptions const& options)
{
    auto filter = std::make_shared<OutputFilter>();
    filter->add(sentence_concept);
    if (options.has(annotation_filter_option)) {
        // The domain's own filter: the facade, shared with other domains and
        // threads, is never written.
        std::string const names = options.get(annotation_filter_option);
        if (names == every_concept) {
            return nullptr;
        }
        std::shared_ptr<OutputFilter> const given = make_output_filter(facade, names);
        for (std::string const& name : *given) {
            require_filter_expression(name);
            filter->add(name);
        }
    } else if (Json const* concepts = dom_info_entry(*facade, key::concepts)) {
        if (concepts->is_string()) {
            if (concepts->get_ref<std::string const&>() == every_concept) {
                return nullptr;
            }
            // A list of names, as the engine reads it for the facade.
            for (std::string const& name : string::split_vector(concepts->get<std::string>(), ',', true)) {
                filter->add(name);
            }
        } else if (concepts->is_array() || concepts->is_object()) {
            for (Json const& name : *concepts) {
                filter->add(name.get<std::string>());
            }
        } else if (!concepts->is_null()) {
            filter->add(concepts->get<std::string>()); // the JSON type error
        }
    } else if (facade->concept_filter) {
        for (std::string const& name : *facade->concept_filter) {
            filter->add(name);
        }
    }
    filter->build();
    return filter;
}

void print_annotations(Blackboard const& document, std::string const& name)
{
    std::cout << "Domain: " << name << '\n' << std::string(58, '-') << std::endl;
    if (document.annotations == nullptr) {
        return;
    }
    RawAnnotationPrinter printer(std::cout);
    for (Annotation const* a = document.annotations->head; a != nullptr; a = a->next) {
        printer.visit(a);
    }
}

} // namespace

Domain::Domain(std::shared_ptr<EngineInterface> const& engine, char const* name,
               std::shared_ptr<IOptions> const& options_)
    : domain_filename(engine->get_domain_filename(name)),
      options(options_ != nullptr ? options_ : std::make_shared<Options>()),
      output_filter(std::make_shared<OutputFilter>())
{
    NOX_LOG(log_id, wlog::debug, "load domain:" << domain_filename << " options: " << options->str());
    bool const cache = options->get_bool(cache_option, true);
    run_list = engine->get_domains(domain_filename, cache);
    for (auto const& entry : run_list) {
        if (entry.first == domain_filename) {
            facade = entry.second;
            break;
        }
    }
    if (facade == nullptr) {
        raise("Cannot find domain file " + domain_filename);
    }
    output_filter = choose_output_filter(facade, *options);
}

Domain::~Domain() = default;

void Domain::process(Blackboard& document) const
{
    // The concepts the last removal left, for the marking: nothing changes
    // the lists between the two. Kept by the thread for its capacity, which
    // a huge document's list does not keep; emptied however the call ends,
    // so that no pointer outlives the call.
    thread_local std::vector<Concept*> left;
    struct Emptied {
        std::vector<Concept*>& list;
        ~Emptied()
        {
            list.clear();
            if (list.capacity() > (std::size_t{1} << 16)) {
                list.shrink_to_fit();
            }
        }
    } const emptied{left};
    // The document option the passes read, read before anything changes the
    // document: a wrongly typed value fails here, not halfway through.
    static_cast<void>(document.options.get_bool(anaphora_option, true));
    bool removed = false;
    if (needs_to_run_domain(document, facade)) {
        document.domains = run_list;
        all_domains_lexicon_lookup(document);
        for (auto const& [name, domain] : run_list) {
            if (!needs_to_run_domain(document, domain)) {
                continue;
            }
            domain->touch();
            document.set_current_domain(domain);
            domain_match_rules(document, domain);
            apply_delayed_functions(document);
            if (document.dbg_options["print_annotations"]) {
                print_annotations(document, name);
            }
            remove_intermediate_and_deleted_concepts(document, &left);
            removed = true;
            domain_done_processing(document, domain);
        }
    }
    if (removed) {
        mark_output_concepts_as_import(left, output_filter);
    } else {
        mark_output_concepts_as_import(document, output_filter);
    }
    // The next result call renders the changed document (also when only the
    // marks changed: another domain on the same file may report more).
    document.result_text.clear();
    domain_done_processing(document, facade);
}

char const* Domain::info() const
{
    // A facade loaded without information answers from an empty object.
    Json answer =
        facade->domain_info != nullptr && !facade->domain_info->is_null() ? *facade->domain_info : Json::object();
    if (!run_list.empty()) {
        Json order = Json::array();
        for (auto const& entry : run_list) {
            order.push_back(entry.second->get_sqlite_filename());
        }
        answer[key::dom][key::run_order] = std::move(order);
    }
    // Paths may hold bytes that are not UTF-8 (a folder's name): they are
    // written as U+FFFD, so that the information still reaches the host.
    info_text = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    return info_text.c_str();
}

std::shared_ptr<OutputFilter> make_output_filter(std::shared_ptr<DomainFacade> const& /*facade*/,
                                                 std::string const& names)
{
    auto filter = std::make_shared<OutputFilter>();
    for (std::string const& name : string::split_vector(names, '|', true)) {
        filter->add(name);
    }
    return filter;
}

bool needs_to_run_domain(Blackboard& document, std::shared_ptr<DomainFacade> const& facade)
{
    return document.domains_done.count(facade->file_identity()) == 0;
}

void domain_done_processing(Blackboard& document, std::shared_ptr<DomainFacade> const& facade)
{
    document.domains_done.insert(facade->file_identity());
}

bool domain_match_rules(Blackboard& document, std::shared_ptr<DomainFacade> const& facade)
{
    NOX_LOG(log_id, wlog::debug, "Component : domain match_rules" << facade->get_sqlite_filename());
    // The ids of the domain before (or of an earlier run) go as the new ones
    // are written.
    if (document.annotations != nullptr) {
        encode_stream_afresh(*document.annotations, *facade);
    }
    if (document.conjecture_collector == nullptr) {
        document.conjecture_collector = create_conjecture_collector(document);
    }
    for (auto const& [cluster, collection] : facade->collections) {
        if (cluster == conjecture_cluster) {
            match_ids(document, facade, collection, *document.conjecture_collector);
        }
    }
    apply_conjecture(document);
    match_ids(document, facade, all_namespace_except_conjecture);
    return true;
}

nlohmann::json to_json(std::map<std::string, NamespaceAction> const& actions)
{
    Json answer = Json::array();
    for (auto const& [scope, names] : actions) {
        answer.push_back(Json::array({scope, Json(names)}));
    }
    return answer;
}

} // namespace nox
