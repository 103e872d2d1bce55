#include "compiler/driver/property_check.hpp"

#include "api/handles.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/frontend/nearest_name.hpp"
#include "compiler/frontend/visitor.hpp"
#include "core-afst/src/afst.hpp"
#include "engine/engine.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/attribute_pairs.hpp"
#include "foundation/break_status.hpp"
#include "foundation/options.hpp"
#include "foundation/pos_table.hpp"
#include "lookup/language_module.hpp"
#include "segmentation/break_table.hpp"
#include "velmor_engine.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace nox::compiler::analytics {

namespace {

constexpr long unknown_property_code = 8192;

// How far after a token's start its property is looked for, for the column.
constexpr std::size_t property_reach = 4096;

// A tokenizer rule status above this one that the token map does not name
// gives the token the property "prop_" and the status.
constexpr std::int32_t numbered_status_floor = 999;

std::set<std::string> make_library_properties()
{
    std::set<std::string> known = {// The tokenizer, the sentence starts and the dictionary steps.
                                   "init-cap", "all-cap", "alphanum", "nf", "init-token", "hdr-prefix", "abbrev",
                                   "internet", "missing_pos", "invalid", "nf-lex",
                                   // Measures.
                                   "measure", "unit", "currency", "_mc_",
                                   // Readings of compounds, guessers, cleaners and tag lookups.
                                   "compound", "clitic", "guess", "cleanup", "hash-tag", "add-tag"};
    // The default meanings of the tokenizer's rule statuses ("+Pos" and
    // "-Pos" name readings).
    for (auto const& entry : nox::icu_detail::init_token_map()) {
        std::string const& text = entry.second;
        if (!text.empty() && text.front() != '+' && text.front() != '-') {
            known.insert(text);
        }
    }
    return known;
}

// The '+'-separated fields of `text` after its first '+' that are no part of
// speech: what a lexicon's answer gives its reading (or, in the first section
// of a compound answer, its token) beyond stem and part of speech.
void add_label_properties(std::string_view text, std::set<std::string>& known)
{
    std::size_t plus = text.find('+');
    while (plus != std::string_view::npos) {
        std::size_t const next = text.find_first_of("+#$", plus + 1);
        std::string_view const field = text.substr(plus + 1, next == std::string_view::npos ? next : next - plus - 1);
        if (!field.empty() && nox::language::pos_table::id(std::string(field)) == 0) {
            known.emplace(field);
        }
        plus = text.find('+', plus + 1);
    }
}

void add_network_properties(std::shared_ptr<nox::afst::AFst> const& network, std::set<std::string>& known)
{
    if (network == nullptr) {
        return;
    }
    for (std::string const& label : network->output_texts) {
        add_label_properties(label, known);
    }
}

void add_chain_properties(nox::core::MorphDataDescriptors const& chain, std::set<std::string>& known)
{
    for (auto const& descriptor : chain) {
        // The suffix is appended to every answer: a text before its first
        // '+' joins the answer's last field.
        std::string const& suffix = descriptor.property_suffix;
        auto const plus = suffix.find('+');
        if (plus != std::string::npos) {
            add_label_properties(std::string_view(suffix).substr(plus), known);
        }
        add_network_properties(descriptor.network, known);
        add_network_properties(descriptor.guesser_network, known);
    }
}

// The languages of the data folders, read once per process for each set of
// configuration files as they were when read.
class DataFolderProperties {
public:
    static DataFolderProperties& instance()
    {
        static DataFolderProperties kept;
        return kept;
    }

    std::set<std::string> of(std::string const& zorvik)
    {
        std::shared_ptr<nox::IOptions> options = std::make_shared<nox::Options>();
        if (!zorvik.empty()) {
            options->add("zorvik", zorvik);
        }
        auto engine = std::make_shared<nox::Engine>(options);
        std::string const key = listing_key(*engine);
        {
            std::lock_guard<std::mutex> const lock(mutex_);
            auto const found = kept_.find(key);
            if (found != kept_.end()) {
                return found->second;
            }
        }
        std::set<std::string> known;
        nlohmann::json const listing = nlohmann::json::parse(engine->languages(), nullptr, false);
        if (listing.is_object()) {
            for (auto const& language : listing.items()) {
                try {
                    add_language_properties(*engine->get_language_module(language.key()), known);
                } catch (std::exception const&) {
                    // A language that does not load gives nothing.
                }
            }
        }
        std::lock_guard<std::mutex> const lock(mutex_);
        if (kept_.size() >= most_kept) {
            kept_.clear();
        }
        kept_.emplace(key, known);
        return known;
    }

private:
    static constexpr std::size_t most_kept = 16;

    // The data folders and each configuration file in them with its size and
    // time.
    static std::string listing_key(nox::Engine const& engine)
    {
        std::string key;
        for (std::string const& folder : engine.data_paths()) {
            key += folder + '\n';
            std::error_code error;
            for (auto it = std::filesystem::directory_iterator(folder, error);
                 !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
                if (it->path().extension() != ".language") {
                    continue;
                }
                std::error_code ignored;
                auto const size = std::filesystem::file_size(it->path(), ignored);
                auto const time = std::filesystem::last_write_time(it->path(), ignored);
                key += it->path().string() + '\t' + std::to_string(size) + '\t' +
                       std::to_string(time.time_since_epoch().count()) + '\n';
            }
        }
        return key;
    }

    std::mutex mutex_;
    std::map<std::string, std::set<std::string>> kept_;
};

bool is_property_byte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '\\';
}

// The column (from 1, a tab to the next of 1, 5, 9, ...) of "+name" in the
// token written at `token`; the token's own column when it is not found.
int column_of_property(std::string const& source, SourceIterator const& token, std::string const& name)
{
    auto const begin = source.begin();
    auto const start = token.base();
    if (start < begin || start > source.end()) {
        return 0;
    }
    auto const reach_end = source.end() - start > static_cast<std::ptrdiff_t>(property_reach)
                               ? start + static_cast<std::ptrdiff_t>(property_reach)
                               : source.end();
    std::string const wanted = "+" + name;
    auto at = start;
    for (auto found = std::search(start, reach_end, wanted.begin(), wanted.end()); found != reach_end;
         found = std::search(found + 1, reach_end, wanted.begin(), wanted.end())) {
        auto const after = found + static_cast<std::ptrdiff_t>(wanted.size());
        if (after == source.end() || !is_property_byte(*after)) {
            at = found;
            break;
        }
    }
    auto line_start = at;
    while (line_start != begin && *(line_start - 1) != '\n' && *(line_start - 1) != '\r') {
        --line_start;
    }
    int column = 1;
    for (auto p = line_start; p != at; ++p) {
        column += *p == '\t' ? 4 - (column - 1) % 4 : 1;
    }
    return column;
}

void add_rewritten(ast::node::AssignCaptureGroup const& assignment, std::set<std::string>& written)
{
    if (assignment.uri() != "qel::rewrite") {
        return;
    }
    // The value as written: in triple quotes, or in quotes with its inner
    // quotes escaped.
    std::string tokens = nox::get_attribute(assignment.attributes(), "_tokens");
    std::size_t const quotes = tokens.rfind("\"\"\"", 0) == 0 && tokens.size() >= 6 ? 3 : 1;
    if (tokens.size() >= 2 * quotes && tokens.front() == '"' && tokens.back() == '"') {
        tokens = tokens.substr(quotes, tokens.size() - 2 * quotes);
    }
    nlohmann::json elements = nlohmann::json::parse(tokens, nullptr, false);
    if (elements.is_discarded()) {
        std::string unescaped;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i] == '\\' && i + 1 < tokens.size() && tokens[i + 1] == '"') {
                ++i;
            }
            unescaped += tokens[i];
        }
        elements = nlohmann::json::parse(unescaped, nullptr, false);
    }
    if (!elements.is_array()) {
        return;
    }
    for (auto const& element : elements) {
        if (!element.is_object()) {
            continue;
        }
        auto const properties = element.find("properties");
        if (properties == element.end() || !properties->is_array()) {
            continue;
        }
        for (auto const& property : *properties) {
            if (property.is_string()) {
                written.insert(property.get<std::string>());
            }
        }
    }
}

class RewrittenProperties {
public:
    RewrittenProperties(std::set<std::string>& seen, std::set<std::string>& unseen) : seen_(seen), unseen_(unseen) {}

    bool enter(ast::node::Lexicon const& lexicon)
    {
        add_rewritten(lexicon.assignment, seen_);
        return false;
    }

    bool enter(ast::node::RuleCapture const& capture)
    {
        add_rewritten(capture.assignment, unseen_);
        return true;
    }

private:
    std::set<std::string>& seen_;
    std::set<std::string>& unseen_;
};

class PropertyTests {
public:
    bool enter(ast::node::RuleToken const& token)
    {
        found = found || !token.properties.empty();
        return false;
    }

    bool found = false;
};

class PropertyChecker {
public:
    PropertyChecker(std::string const& source, std::set<std::string> const& known, std::set<std::string> const& seen,
                    std::set<std::string> const& unseen)
        : source_(source), known_(known), seen_(seen), unseen_(unseen)
    {}

    bool enter(ast::node::RuleToken const& token)
    {
        for (auto const& name : token.properties) {
            if (known_.count(name) != 0 || seen_.count(name) != 0) {
                continue;
            }
            std::string const why =
                unseen_.count(name) != 0
                    ? "': only a qel::rewrite of this domain's rules writes it, which the rules of later domains "
                      "see and this domain's do not, so this token test matches only where a domain run before "
                      "this one gives it; the nearest known property is '+"
                    : "': neither the library, the language nor this domain gives it to a token or reading, so "
                      "this token test matches only where a domain run before this one gives it; the nearest "
                      "known property is '+";
            compiler_warning("Unknown property '+" + name + why + nearest_property(name, known_) + "'.",
                             static_cast<int>(token.location.position()),
                             column_of_property(source_, token.location, name), unknown_property_code);
        }
        return false;
    }

private:
    std::string const& source_;
    std::set<std::string> const& known_;
    std::set<std::string> const& seen_;
    std::set<std::string> const& unseen_;
};

} // namespace

std::set<std::string> const& library_properties()
{
    static std::set<std::string> const known = make_library_properties();
    return known;
}

void add_language_properties(nox::LanguageModule const& module, std::set<std::string>& known)
{
    // The dictionary's second pass gives a token it finds the module's name.
    if (!module.name.empty()) {
        known.insert(module.name);
    }
    nox::LanguageModuleData const* const data = module.data.get();
    if (data == nullptr) {
        return;
    }
    for (auto const& [status, text] : data->token_map) {
        if (!text.empty() && text.front() != '+' && text.front() != '-') {
            known.insert(text);
        }
    }
    for (std::int32_t const status :
         nox::BreakTable::rule_statuses(data->tokenizer_rules, data->tokenizer_rules_size)) {
        if (status > numbered_status_floor && data->token_map.count(status) == 0) {
            known.insert("prop_" + std::to_string(status));
        }
    }
    add_chain_properties(data->morph_chain, known);
    add_chain_properties(data->not_found, known);
    for (auto const& [name, chain] : data->property_chain) {
        add_chain_properties(chain, known);
    }
}

std::set<std::string> compilation_properties(Blackboard const& blackboard)
{
    std::set<std::string> known = library_properties();
    try {
        if (blackboard.engine) {
            nox::Engine* const engine = get_engine(blackboard.engine->handle());
            if (engine != nullptr) {
                add_language_properties(*engine->get_language_module(blackboard.language), known);
            }
            return known;
        }
        std::string const zorvik = blackboard.options ? blackboard.options->get("zorvik", "") : std::string();
        std::set<std::string> const languages = DataFolderProperties::instance().of(zorvik);
        known.insert(languages.begin(), languages.end());
    } catch (std::exception const&) {
        // No language to be had: the library's properties alone.
    }
    return known;
}

bool tests_properties(ast::node::Root const& root)
{
    PropertyTests tests;
    ast::visit(tests, root);
    return tests.found;
}

std::string nearest_property(std::string const& name, std::set<std::string> const& known)
{
    return nearest_name(name, std::vector<std::string_view>(known.begin(), known.end()));
}

void collect_rewritten_properties(ast::node::Root const& root, std::set<std::string>& seen,
                                  std::set<std::string>& unseen)
{
    RewrittenProperties collector(seen, unseen);
    ast::visit(collector, root);
}

void check_properties(ast::node::Root const& root, std::string const& source, std::set<std::string> const& known,
                      std::set<std::string> const& seen, std::set<std::string> const& unseen)
{
    PropertyChecker checker(source, known, seen, unseen);
    ast::visit(checker, root);
}

} // namespace nox::compiler::analytics
