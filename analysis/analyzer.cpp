/*
 * Builds an analyzer from its options and answers option lookups for it. The constructor stores
 * the three shared pointers first and then reads the debug words, the plug-in switch and the
 * plug-in function URIs through them, so later code finds those settings in plain fields. The
 * lookups share one rule: an analyzer without an options object behaves as if the key were absent.
 * The debug view at the end searches the set the constructor filled.
 */
#include "analysis/analyzer.hpp"

#include "foundation/logger.hpp"

#include <utility>

namespace nox {

char const* const disambiguate_option = "disambiguate";
char const* const hmm_option = "hmm";
char const* const dbg_option = "dbg";
char const* const id_option = "id";
char const* const input_type_option = "input_type";
char const* const multiline_option = "multiline";
char const* const allow_plugins_option = "allow_plugins";

char const* const default_formatted_attribute_function = "::python::velmor.plugin::resolve_formated_attribute";
char const* const default_document_date_function = "::python::velmor.plugin::set_document_date";
char const* const default_resolve_date_function = "::python::velmor.plugin::resolve_date";

Analyzer::Analyzer(std::shared_ptr<EngineInterface> engine_, std::shared_ptr<LanguageModule> module,
                   std::shared_ptr<IOptions> options_)
    : options(std::move(options_)), engine(std::move(engine_)), language_module(std::move(module))
{
    // The cross-document instance store comes with the instance linking; until
    // then an analyzer has none.
    args::parse_option_collection(debug_words, options, dbg_option, std::string());
    // Plug-ins are on unless the options switch them off: both a missing options object and a
    // missing key give true.
    allow_plugins = options == nullptr || options->get_bool(allow_plugins_option, true);
    formatted_attribute_function = option("resolve_formated_attribute_function", default_formatted_attribute_function);
    document_date_function = option("set_document_date_function", default_document_date_function);
    resolve_date_function = option("resolve_date_function", default_resolve_date_function);
    NOX_LOG(wlog::runtime_logger_id, wlog::debug,
            "[Language] Options: [" << (options == nullptr ? std::string() : options->str()) << "]");
}

std::string Analyzer::option(char const* key) const
{
    // An empty result does not tell an absent key from one that is set to an empty text.
    return options == nullptr ? std::string() : options->get(key);
}

std::string Analyzer::option(std::string const& key) const
{
    return option(key.c_str());
}

std::string Analyzer::option(char const* key, char const* default_value) const
{
    return options == nullptr ? std::string(default_value) : options->get(key, default_value);
}

bool dbg_options_wrapper::operator[](std::string const& word) const
{
    return analyzer_ != nullptr && analyzer_->debug_words.count(word) != 0;
}

} // namespace nox
