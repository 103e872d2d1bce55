/*
 * Warns about token tests that ask for a property nothing is known to give. compilation_properties
 * gathers the library's names and those of the language, taken from the engine's module or,
 * without an engine, from the language files of the data folders, whose names are cached for the
 * process. collect_rewritten_properties adds what the syntax tree's own qel::rewrite assignments
 * write, and must run before check_properties, which walks the tree and records one warning per
 * unknown name. tests_other_properties needs no language, so it can tell beforehand whether the
 * language's names matter at all.
 */
#include "compiler/driver/property_check.hpp"

#include "api/handles.hpp"
#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/frontend/nearest_name.hpp"
#include "compiler/frontend/visitor.hpp"
#include "core-afst/src/afst.hpp"
#include "engine/engine.hpp"
#include "engine/language_labels.hpp"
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
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace nox::compiler::analytics {

namespace {

constexpr long unknown_property_code = 8192;

// How far after a token's start its property is looked for, for the column.
constexpr std::size_t property_reach = 4096;

// The token properties of a token map ("+Pos" and "-Pos" name readings).
void add_token_map_properties(nox::icu_detail::TokenMap const& map, std::set<std::string>& known)
{
    for (auto const& [status, text] : map) {
        if (!text.empty() && text.front() != '+' && text.front() != '-') {
            known.insert(text);
        }
    }
}

std::set<std::string> make_library_properties()
{
    std::set<std::string> known = {// The tokenizer, the sentence starts and the dictionary steps.
                                   "init-cap", "all-cap", "alphanum", "nf", "init-token", "hdr-prefix", "abbrev",
                                   "internet", "missing_pos", "invalid", "nf-lex",
                                   // Measures.
                                   "measure", "unit", "currency", "_mc_",
                                   // Readings of compounds, guessers, cleaners, endings and tag lookups.
                                   "compound", "clitic", "guess", "cleanup", "reverse", "hash-tag", "add-tag"};
    // The default meanings of the tokenizer's rule statuses.
    add_token_map_properties(nox::icu_detail::init_token_map(), known);
    return known;
}

// The '+'-separated fields of `text` after its first '+' that are no part of
// speech: what a lexicon's answer gives its reading (or, in the first section
// of a compound answer, its token) beyond stem and part of speech.
void add_label_properties(std::string_view text, std::set<std::string>& known)
{
    std::size_t plus = text.find('+');
    while (plus != std::string_view::npos) {
        // A field ends at the next '+', '#' or '$', but starts just after a '+'. In "a+b#c+d" the
        // fields are "b" and "d"; "c" follows a '#' and is passed over. Without a further
        // delimiter the field runs to the end of the text.
        std::size_t const next = text.find_first_of("+#$", plus + 1);
        std::string_view const field = text.substr(plus + 1, next == std::string_view::npos ? next : next - plus - 1);
        // An id of 0 is taken as "not a part of speech". Two '+' in a row give an empty field,
        // which is skipped.
        if (!field.empty() && nox::language::pos_table::id(std::string(field)) == 0) {
            known.emplace(field);
        }
        plus = text.find('+', plus + 1);
    }
}

void add_output_label_properties(std::vector<std::string> const& labels, std::set<std::string>& known)
{
    for (std::string const& label : labels) {
        add_label_properties(label, known);
    }
}

// What a chain entry's "properties" give: the suffix is appended to every
// answer, so a text before its first '+' joins the answer's last field.
void add_suffix_properties(std::string const& suffix, std::set<std::string>& known)
{
    auto const plus = suffix.find('+');
    if (plus != std::string::npos) {
        add_label_properties(std::string_view(suffix).substr(plus), known);
    }
}

void add_rule_status_properties(std::vector<std::int32_t> const& statuses, nox::icu_detail::TokenMap const& map,
                                std::set<std::string>& known)
{
    for (std::int32_t const status : statuses) {
        // Statuses in the map were named by add_token_map_properties, so just the others get the
        // name derived from their number, if they have one.
        if (map.count(status) == 0) {
            std::string property = nox::icu_detail::unmapped_status_property(status);
            if (!property.empty()) {
                known.insert(std::move(property));
            }
        }
    }
}

void add_chain_properties(nox::core::MorphDataDescriptors const& chain, std::set<std::string>& known)
{
    for (auto const& descriptor : chain) {
        add_suffix_properties(descriptor.property_suffix, known);
        // Either network of a descriptor may be null; the suffix counts even when both are.
        for (auto const* network : {descriptor.network.get(), descriptor.guesser_network.get()}) {
            if (network != nullptr) {
                add_output_label_properties(network->output_texts, known);
            }
        }
    }
}

// What a language gives, read from the parts of its files that name
// properties (as add_language_properties reads a loaded module).
void add_language_labels(nox::LanguageLabels const& labels, std::set<std::string>& known)
{
    if (!labels.name.empty()) {
        known.insert(labels.name);
    }
    add_token_map_properties(labels.token_map, known);
    add_rule_status_properties(labels.rule_statuses, labels.token_map, known);
    for (std::string const& suffix : labels.property_suffixes) {
        add_suffix_properties(suffix, known);
    }
    for (auto const& network : labels.output_labels) {
        add_output_label_properties(network, known);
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

    // Returns the names given by all readable language files of the data folders. The key is made
    // before the files are read, so a file that changes size or time later leads to a new key and
    // a fresh read instead of a stale answer.
    std::set<std::string> of(std::string const& zorvik)
    {
        std::shared_ptr<nox::IOptions> options = std::make_shared<nox::Options>();
        if (!zorvik.empty()) {
            options->add("zorvik", zorvik);
        }
        // The engine completes and orders the data folders; it loads nothing.
        auto const engine = std::make_shared<nox::Engine>(options);
        std::vector<std::filesystem::path> const folders(engine->data_paths().begin(), engine->data_paths().end());
        std::vector<std::filesystem::path> const files = language_files(folders);
        std::string const key = listing_key(folders, files);
        {
            // The lock covers the map alone, not the slow reading of files. Two threads may
            // therefore read the same files at once; the later emplace then finds the key taken
            // and changes nothing.
            std::lock_guard<std::mutex> const lock(mutex_);
            auto const found = kept_.find(key);
            if (found != kept_.end()) {
                // The set is copied while the lock is held, because another thread may clear the
                // map right after.
                return found->second;
            }
        }
        std::set<std::string> known;
        for (std::filesystem::path const& file : files) {
            try {
                add_language_labels(nox::read_language_labels(file.string(), folders), known);
            } catch (std::exception const&) {
                // A language whose names cannot be read gives nothing.
            }
        }
        std::lock_guard<std::mutex> const lock(mutex_);
        // A full cache is emptied as a whole: with 16 sets kept, storing a seventeenth first drops
        // them all. Callers hold copies, so none of them is affected.
        if (kept_.size() >= most_kept) {
            kept_.clear();
        }
        kept_.emplace(key, known);
        return known;
    }

private:
    static constexpr std::size_t most_kept = 16;

    // The configuration files of the folders.
    static std::vector<std::filesystem::path> language_files(std::vector<std::filesystem::path> const& folders)
    {
        std::vector<std::filesystem::path> files;
        for (std::filesystem::path const& folder : folders) {
            std::error_code error;
            // With an error code the iterator does not throw on a folder that cannot be opened; it
            // compares equal to the end iterator, so such a folder adds no files and the loop goes
            // on to the next one.
            for (auto it = std::filesystem::directory_iterator(folder, error);
                 !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
                std::error_code ignored;
                if (it->path().extension() == ".language" && it->is_regular_file(ignored)) {
                    files.push_back(it->path());
                }
            }
        }
        return files;
    }

    // The data folders and each configuration file in them with its size and
    // time.
    static std::string listing_key(std::vector<std::filesystem::path> const& folders,
                                   std::vector<std::filesystem::path> const& files)
    {
        std::string key;
        for (std::filesystem::path const& folder : folders) {
            // The folders belong in the key even when they hold no language file, since they are
            // also passed to read_language_labels and their order may differ between option sets.
            key += folder.string() + '\n';
        }
        for (std::filesystem::path const& file : files) {
            std::error_code ignored;
            // On failure these calls return fixed error values instead of throwing, so a file that
            // vanishes after the listing still gives a usable key.
            auto const size = std::filesystem::file_size(file, ignored);
            auto const time = std::filesystem::last_write_time(file, ignored);
            key += file.string() + '\t' + std::to_string(size) + '\t' +
                   std::to_string(time.time_since_epoch().count()) + '\n';
        }
        return key;
    }

    std::mutex mutex_;
    std::map<std::string, std::set<std::string>> kept_;
};

// Bytes that may continue a property name. column_of_property uses this to tell a whole name from
// the beginning of a longer one.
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
    // A token position outside the source gives 0, which no real column can be, as columns count
    // from 1.
    if (start < begin || start > source.end()) {
        return 0;
    }
    // The remaining length is compared before the reach is added, so the iterator is not moved
    // past the end of the source.
    auto const reach_end = source.end() - start > static_cast<std::ptrdiff_t>(property_reach)
                               ? start + static_cast<std::ptrdiff_t>(property_reach)
                               : source.end();
    std::string const wanted = "+" + name;
    auto at = start;
    for (auto found = std::search(start, reach_end, wanted.begin(), wanted.end()); found != reach_end;
         found = std::search(found + 1, reach_end, wanted.begin(), wanted.end())) {
        auto const after = found + static_cast<std::ptrdiff_t>(wanted.size());
        // The name must end here: looking for "+nf" in "+nf-lex +nf", the first hit is followed by
        // '-', so the search moves on and stops at the second. The test is against the end of the
        // source, not of the reach, so a hit at the very edge is still judged by the byte after
        // it.
        if (after == source.end() || !is_property_byte(*after)) {
            at = found;
            break;
        }
    }
    // Walks back to the byte after the nearest line feed or carriage return, or to the start of
    // the source, so the column is counted within one line.
    auto line_start = at;
    while (line_start != begin && *(line_start - 1) != '\n' && *(line_start - 1) != '\r') {
        --line_start;
    }
    int column = 1;
    for (auto p = line_start; p != at; ++p) {
        // A tab moves to the next stop: from column 1 it adds 4 and from column 3 it adds 2, both
        // reaching 5. Any other byte adds 1, so a multibyte character counts once per byte.
        column += *p == '\t' ? 4 - (column - 1) % 4 : 1;
    }
    return column;
}

// Inserts into `written` the strings listed under "properties" in the JSON array of a qel::rewrite
// assignment. Other assignments, and values of another shape, add nothing.
void add_rewritten(ast::node::AssignCaptureGroup const& assignment, std::set<std::string>& written)
{
    if (assignment.uri() != "qel::rewrite") {
        return;
    }
    // The value as written: in triple quotes, or in quotes with its inner
    // quotes escaped.
    std::string tokens = nox::get_attribute(assignment.attributes(), "_tokens");
    // Six bytes are the least that can hold separate opening and closing triple quotes. Shorter
    // texts are treated as having single quotes, and the size test below keeps a lone quote from
    // serving as both ends.
    std::size_t const quotes = tokens.rfind("\"\"\"", 0) == 0 && tokens.size() >= 6 ? 3 : 1;
    if (tokens.size() >= 2 * quotes && tokens.front() == '"' && tokens.back() == '"') {
        tokens = tokens.substr(quotes, tokens.size() - 2 * quotes);
    }
    // The last argument turns off exceptions, so malformed text gives a discarded value that can
    // be tested.
    nlohmann::json elements = nlohmann::json::parse(tokens, nullptr, false);
    // Second try for a value whose inner quotes are escaped: [{\"properties\":[\"x\"]}] fails as
    // it stands and parses once each \" has become a plain quote. Other backslashes are kept, so
    // the JSON's own escapes survive. The text is tried unchanged first, because unescaping would
    // damage valid JSON that has \" inside a string.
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
    // Text that failed both parses is still a discarded value, which is no array, so it ends here
    // too.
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

// Sorts rewritten names by where they are written: those of lexicon assignments go to `seen`,
// those of rule captures to `unseen`. PropertyChecker accepts the first kind and still warns about
// the second, with its own wording.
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

// Whether a token test asks for a property that is neither the library's
// nor one of `seen`.
class OtherPropertyTests {
public:
    explicit OtherPropertyTests(std::set<std::string> const& seen) : seen_(seen) {}

    bool enter(ast::node::RuleToken const& token)
    {
        for (auto const& name : token.properties) {
            // Once set, the flag stays set and the lookups are skipped; the caller reads it after
            // the visit.
            found = found || (library_properties().count(name) == 0 && seen_.count(name) == 0);
        }
        return false;
    }

    bool found = false;

private:
    std::set<std::string> const& seen_;
};

// Records a warning for each property of a token test that is in neither `known` nor `seen`. The
// sets and the source are held by reference and must outlive the visit.
class PropertyChecker {
public:
    PropertyChecker(std::string const& source, std::set<std::string> const& known, std::set<std::string> const& seen,
                    std::set<std::string> const& unseen)
        : source_(source), known_(known), seen_(seen), unseen_(unseen)
    {}

    bool enter(ast::node::RuleToken const& token)
    {
        for (auto const& name : token.properties) {
            // This comes before the look at `unseen_`, so a name that a lexicon and a rule both
            // write gives no warning.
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
            // The suggestion is drawn from `known_` alone, so names that just this domain's
            // lexicons write are not offered.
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

// Built on the first call and shared from then on; the language makes the initialisation of a
// local static thread-safe, and the reference stays valid until the process ends its statics.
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
    // A module without data contributes its name alone.
    nox::LanguageModuleData const* const data = module.data.get();
    if (data == nullptr) {
        return;
    }
    add_token_map_properties(data->token_map, known);
    add_rule_status_properties(nox::BreakTable::rule_statuses(data->tokenizer_rules, data->tokenizer_rules_size),
                               data->token_map, known);
    add_chain_properties(data->morph_chain, known);
    add_chain_properties(data->not_found, known);
    for (auto const& [name, chain] : data->property_chain) {
        add_chain_properties(chain, known);
    }
}

// Starts from the library's names and adds the language's. With an engine that is the one language
// of the blackboard; without one the language is not looked up, so the names of all languages
// found in the data folders are accepted, which can leave a property of another language without a
// warning.
std::set<std::string> compilation_properties(Blackboard const& blackboard)
{
    std::set<std::string> known = library_properties();
    try {
        if (blackboard.engine) {
            nox::Engine* const engine = get_engine(blackboard.engine->handle());
            if (engine != nullptr) {
                add_language_properties(*engine->get_language_module(blackboard.language), known);
            }
            // Having an engine settles the source: even when its handle resolves to null, the data
            // folders are not read.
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

// False means that check_properties has nothing to report for the same `seen`, provided its
// `known` includes the library's names, as the result of compilation_properties does.
bool tests_other_properties(ast::node::Root const& root, std::set<std::string> const& seen)
{
    OtherPropertyTests tests(seen);
    ast::visit(tests, root);
    return tests.found;
}

std::string nearest_property(std::string const& name, std::set<std::string> const& known)
{
    // The views refer to the strings inside `known`, so no name is copied and the set must stay
    // unchanged during the call.
    return nearest_name(name, std::vector<std::string_view>(known.begin(), known.end()));
}

// Adds to both sets without clearing them, so names from several trees can be gathered by repeated
// calls.
void collect_rewritten_properties(ast::node::Root const& root, std::set<std::string>& seen,
                                  std::set<std::string>& unseen)
{
    RewrittenProperties collector(seen, unseen);
    ast::visit(collector, root);
}

// `source` must be the very string that the tree's token locations point into, because the column
// is found by comparing and subtracting their iterators.
void check_properties(ast::node::Root const& root, std::string const& source, std::set<std::string> const& known,
                      std::set<std::string> const& seen, std::set<std::string> const& unseen)
{
    PropertyChecker checker(source, known, seen, unseen);
    ast::visit(checker, root);
}

} // namespace nox::compiler::analytics
