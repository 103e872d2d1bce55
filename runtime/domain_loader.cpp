#include "runtime/domain_loader.hpp"

#include "api/domain_check.hpp"
#include "compiler/builder/json_tables.hpp"
#include "compiler/driver/build_record.hpp"
#include "compiler/driver/compile_driver.hpp"
#include "compiler/driver/file_guard.hpp"
#include "core-afst/src/afst.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network.hpp"
#include "core-afst/src/network_rows.hpp"
#include "core-afst/src/object_rows.hpp"
#include "document/output_filter.hpp"
#include "engine/domain_info.hpp"
#include "engine/domain_info_keys.hpp"
#include "engine/domain_readers.hpp"
#include "engine/paths.hpp"
#include "foundation/clock.hpp"
#include "foundation/exception.hpp"
#include "foundation/file_stamp.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "foundation/path.hpp"
#include "foundation/steady_read.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unicode.hpp"
#include "lookup/lexicon_facade.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/encoder_facade.hpp"
#include "runtime/rule_facade.hpp"
#include "runtime/rule_filing.hpp"
#include "runtime/row_agreement.hpp"
#include "runtime/source_listing.hpp"

#include <fst/symbol-table.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

namespace nox {

namespace fs = std::filesystem;
namespace ser = afst::serialization;
namespace key = dom_info_key;
using Json = nlohmann::json;

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

constexpr char anaphora_key[] = "anaphora";
constexpr char instances_key[] = "instances";
constexpr char no_crlf_key[] = "no_crlf";
constexpr char sdk_version_key[] = "sdk_version";
constexpr char token_encoder_row[] = "token_encoder";
constexpr char token_map_row[] = "uniq_token_map";
constexpr char concept_map_row[] = "uniq_concept_map";
constexpr char capture_map_row[] = "uniq_capture_map";
constexpr char files_table[] = "FILES";
constexpr char dom_extension[] = ".dom";
// Compilations of a folder (and loads of what they made) tried before a load
// gives up on sources that keep changing.
constexpr int compile_attempts = 8;

// The file name in double quotes, a quote or backslash in it escaped.
std::string quoted(std::string const& text)
{
    std::string out = "\"";
    for (char const c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Reads of a domain file tried, within one compilation's load, before a file
// that is written all the time counts as changed under the load.
constexpr int steady_reads = 8;

// Why a compilation of a load was not the last.
enum class Retry {
    none,
    sources_changed, // the build gave way: the sources changed (a text, or one gone) while it read them
    file_replaced,   // the domain file in place is not the one the build answered
    file_rewritten,  // the domain file changed while it was read
};
bool operator!(Retry retry)
{
    return retry == Retry::none;
}

// The causes of a load's compilations, for the message of a load refused.
class Retries {
public:
    void add(Retry retry) { ++counts_[static_cast<int>(retry)]; }

    std::string reason(std::string const& file) const
    {
        int const sources = counts_[static_cast<int>(Retry::sources_changed)];
        int const others = compile_attempts - sources;
        std::string const all = std::to_string(compile_attempts);
        if (others == 0) {
            return "its sources changed during each of " + all + " compilations in a row";
        }
        std::string text = "its domain file " + quoted(file) + " was replaced or written by another";
        if (sources == 0) {
            return text + " during each of " + all + " compilations in a row";
        }
        return text + " during " + std::to_string(others) + " and its sources changed during " +
               std::to_string(sources) + " of " + all + " compilations in a row";
    }

private:
    int counts_[4] = {};
};

// Why the domain file read (whose id is `id`) is not the one the compilation
// answered: a compilation of other sources put its pair in place since, or
// others put a file there that its companion does not describe (an earlier
// one put back).
Retry replaced_by(std::string const& file, std::string const& id)
{
    auto const record = compiler::read_build_record(compiler::companion_path(file).string());
    return record && !id.empty() && record->domain == id ? Retry::sources_changed : Retry::file_replaced;
}

void read_domain_step()
{
    compiler::file_step("read domain");
}

void read_domain_rest_step()
{
    compiler::file_step("read domain rest");
}

// The loader's own error, naming the file and the row.
class LoadError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void load_failed(std::string const& file, std::string const& row, std::string const& reason)
{
    std::ostringstream message;
    message << "Cannot load domain file " << quoted(file);
    if (!row.empty()) {
        message << ", row " << quoted(row);
    }
    message << ": " << reason;
    throw LoadError(message);
}

// Runs one read of the database; whatever it throws becomes the loader's
// error naming the file and the row.
template <typename Read>
decltype(auto) read_row(std::string const& file, std::string const& row, Read&& read)
{
    try {
        return read();
    } catch (LoadError const&) {
        throw; // names file and row already
    } catch (RuleRowError const& error) {
        // The rule's own text may name the database too.
        std::string reason = error.reason();
        std::string const named = " of " + file;
        for (auto at = reason.find(named); at != std::string::npos; at = reason.find(named, at)) {
            reason.erase(at, named.size());
        }
        load_failed(file, error.row(), reason);
    } catch (std::exception const& error) {
        load_failed(file, row, error.what());
    }
}

// The domain's texts reach hosts as they are stored (concept and attribute
// names in result JSON and concept lists, the version in the domain
// information), so a text that is no UTF-8 marks a damaged file. The JSON
// rows need no look: their reader refuses such text.
void require_utf8(std::string const& file, std::string const& row, std::string_view text, char const* what)
{
    if (!string::unicode::is_utf8(text)) {
        load_failed(file, row, std::string(what) + " is not valid UTF-8");
    }
}

void require_utf8_labels(std::string const& file, std::string const& row, afst::Network const* network)
{
    if (network == nullptr) {
        return;
    }
    for (fst::SymbolTable const* table : {network->InputSymbols(), network->OutputSymbols()}) {
        if (table == nullptr) {
            continue;
        }
        for (auto const& symbol : *table) {
            require_utf8(file, row, symbol.Symbol(), "a label");
        }
    }
}

// The label texts of every network read (lexicon outputs are concept names
// and attribute texts; a rule's labels hold its concepts and attributes), the
// rules' ids and attributes and the version.
void require_utf8_texts(DomainFacade const& facade, std::string const& file, std::string const& version)
{
    require_utf8(file, sdk_version_key, version, "the version");
    for (auto const& [type, lexicon] : facade.lexicons) {
        require_utf8_labels(file, lexicon->name(), lexicon->network().get());
    }
    if (facade.encoder) {
        require_utf8_labels(file, token_encoder_row, facade.encoder->network().get());
    }
    for (auto const& [cluster, collection] : facade.collections) {
        for (auto const& rule : collection.rules) {
            require_utf8(file, rule->id(), rule->id(), "the rule id");
            auto const* const stored = dynamic_cast<RuleBaseFacade const*>(rule.get());
            if (stored == nullptr) {
                continue;
            }
            for (auto const& [key, value] : stored->attributes) {
                require_utf8(file, rule->id(), key, "an attribute");
                require_utf8(file, rule->id(), value, "an attribute");
            }
            require_utf8_labels(file, rule->id(), stored->automaton->network.get());
            require_utf8_labels(file, rule->id(), stored->bitset_network.get());
        }
    }
}

// The filter of the database's concept names (those of its capture map that
// are not internal); none when it has none.
std::shared_ptr<OutputFilter> filter_of(Json const& names)
{
    std::vector<std::string> listed;
    for (Json const& name : names) {
        listed.push_back(name.get<std::string>());
    }
    return core::output_filter_of(listed);
}

void set_flag(DomainFacade& facade, std::uint64_t flag, bool on)
{
    facade.flags = on ? (facade.flags | flag) : (facade.flags & ~flag);
}

void add_no_crlf(DomainFacade& facade, Json const& names)
{
    if (names.is_null()) {
        return;
    }
    if (names.is_array() || names.is_object()) {
        for (Json const& name : names) {
            facade.no_crlf.insert(name.get<std::string>());
        }
        return;
    }
    facade.no_crlf.insert(names.get<std::string>());
}

// A row every compilation writes: missing or without data, the file is
// damaged.
void require_row(std::shared_ptr<sqlite3> const& db, std::string const& file, char const* row)
{
    auto const data = read_row(file, row, [&] { return ser::get_binary_data(db.get(), row); });
    if (data.second.empty()) {
        bool const present = read_row(file, row, [&] { return ser::has_binary_data(db.get(), row); });
        load_failed(file, row, present ? "the row holds no data" : "the row is missing");
    }
}

// The token encoder, which every rule that names a token needs: when the
// domain has token ids, its row must hold a readable network. The any-token
// ("<>", the empty key) has an id but no path in the encoder: a domain whose
// only token is that one has no encoder.
std::unique_ptr<EncoderFacade> load_encoder(std::shared_ptr<sqlite3> const& db, std::string const& file)
{
    auto const token_ids =
        read_row(file, token_map_row, [&] { return ser::get_object<compiler::Id2Info>(db, token_map_row); });
    bool const needed =
        std::any_of(token_ids.begin(), token_ids.end(), [](auto const& entry) { return !entry.first.empty(); });
    bool const present = ser::has_binary_data(db.get(), token_encoder_row);
    if (!needed && !present) {
        return std::make_unique<EncoderFacade>(nullptr);
    }
    if (!present) {
        load_failed(file, token_encoder_row, "the row is missing");
    }
    // The loader's error names the file and the row already.
    auto encoder = std::make_unique<EncoderFacade>(ser::get_fsm(db, token_encoder_row), "this row");
    if (encoder->network() == nullptr) {
        load_failed(file, token_encoder_row, "the row holds no readable network");
    }
    return encoder;
}

// Compiles a folder of rule sources into its "domain.dom": in full when
// `full`, else what changed, and in full when the earlier file cannot be
// read. Answers the id of the domain file the compilation put in place or
// found current with the sources it read; empty when it left the output to
// an overlapping compilation that read them later, or to others writing it
// (then `output_being_written` is set).
std::string build_sources(DomainFacade& facade, std::vector<fs::path> const& folders, std::string const& name,
                          bool full, bool& output_being_written)
{
    // Handed over as they are: a JSON text could not carry a folder name
    // that is not UTF-8.
    auto const options = std::make_shared<Options>();
    if (!folders.empty()) {
        options->add(zorvik_option, folders.front().string());
    }
    options->add("domains", name);
    options->add("retry", "true");
    options->add(compiler::compiles_again_option, "true");
    if (full) {
        options->add("force", "true");
    }
    // Taken before the compiler reads the sources: one saved while it runs
    // (even within the same second) is newer than what it built, and one
    // replaced, added or removed meanwhile differs from the listing.
    auto listing = std::make_shared<SourceListing const>(SourceListing::of(name));
    std::string message;
    if (check_domain_file(options, message) != 0) {
        raise("Cannot build domain:" + name + ":\n" + message);
    }
    // The database is current with the sources as of the start, also when
    // the build found nothing to change and left its file as it was.
    facade.set_sources_checked(listing->started());
    facade.set_sources_listed(std::move(listing));
    output_being_written = options->get_bool(compiler::output_being_written_option, false);
    return options->get(compiler::output_build_id_option, "");
}

// Rows that each read well but disagree (a map emptied, a lexicon or the
// rule rows deleted) would leave rules or entries out without a word.
void require_agreeing_rows(DomainFacade const& facade, std::shared_ptr<sqlite3> const& db, std::string const& file)
{
    std::set<std::string> capture_names;
    read_row(file, capture_map_row, [&] {
        for (auto const& [id, name] : core::load_capture_groups_pairs(db, true)) {
            capture_names.insert(name);
        }
    });
    auto const found = read_row(file, "", [&] { return find_row_disagreement(facade, db, capture_names); });
    if (found) {
        load_failed(file, found->row, found->reason);
    }
}

// A database without the FILES table is no compiled domain.
void require_files_table(std::shared_ptr<sqlite3> const& db, std::string const& file)
{
    if (!read_row(file, "", [&] { return ser::has_table(db.get(), files_table); })) {
        load_failed(file, "", "no domain (it has no FILES table)");
    }
}

void read_database(DomainFacade& facade, std::shared_ptr<sqlite3> const& db)
{
    std::string const& file = facade.get_sqlite_filename();
    require_files_table(db, file);
    // Every compilation writes the id tables: without them rule concepts
    // vanish or nothing is reported.
    for (char const* const row : {concept_map_row, capture_map_row}) {
        require_row(db, file, row);
    }
    read_row(file, "", [&] { load_lexicons(facade, db); });
    read_row(file, "", [&] { load_lexicon_info(facade, db); });
    facade.encoder = read_row(file, token_encoder_row, [&] { return load_encoder(db, file); });
    read_row(file, "", [&] { load_rules(facade, db); });
    compiler::file_step("read rules");

    facade.id_to_concept =
        read_row(file, "uniq_concept_map", [&] { return core::load_concept_groups_pairs(db, true); });
    auto const names = core::reverse_map(facade.id_to_concept);
    facade.concept_to_id = decltype(facade.concept_to_id)(names.begin(), names.end());
    facade.concept_definitions =
        read_row(file, "uniq_concept_definitions", [&] { return core::load_concept_definitions(db); });
    facade.namespace_actions = core::dispatch_concept_definitions(facade.concept_definitions);

    std::string const version = read_row(file, sdk_version_key, [&] { return core::load_sdk_version(db); });
    if (version.empty()) {
        raise("Corrupt Domain file, Could not find version nr. " + quoted(file));
    }
    require_utf8_texts(facade, file, version);
    auto const captures = read_row(file, "uniq_capture_map", [&] { return core::get_dom_db_annotations(db); });
    require_agreeing_rows(facade, db, file);
    Json& dom = (*facade.domain_info)[key::dom];
    dom[sdk_version_key] = version;
    dom[key::rules] = count_rule(facade);
    dom[key::concepts] = captures;
}

// How far a file cut short reaches, for its message.
std::string cut_size(std::size_t size)
{
    if (size == 0) {
        return "it is empty";
    }
    return "it ends after " + std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// Opens the image of the domain file `file` and reads it with `read`, which
// is told whether the image is whole. An image whose header promises more
// than it holds (a copy not finished, a disk that filled up, still so after
// the reader's waits) fails as a file cut short, whatever read of it failed:
// a missing table or row is then no fault of the domain.
template <typename Read>
void read_image(std::string const& file, std::string bytes, Read&& read)
{
    bool const whole = ser::whole_database_image(bytes);
    std::size_t const size = bytes.size();
    try {
        read(read_row(file, "", [&] { return ser::open_db_image(std::move(bytes), file.c_str()); }), whole);
    } catch (Exception const&) {
        if (whole) {
            throw;
        }
        load_failed(file, "", "it is cut short or still being written (" + cut_size(size) + ")");
    }
}

} // namespace

bool load_domain(DomainFacade& facade, std::vector<std::string> const& folders, std::string const& name,
                 DomainFileWriters writers)
{
    std::vector<fs::path> const paths(folders.begin(), folders.end());
    return load_domain_with_paths(facade, paths, name, writers);
}

namespace {

// What a failed read may have filled in.
void clear_loaded(DomainFacade& facade)
{
    facade.lexicons.clear();
    facade.id_to_concept.clear();
    facade.concept_to_id.clear();
    facade.concept_definitions.clear();
    facade.namespace_actions.clear();
    facade.encoder.reset();
    facade.collections.clear();
    facade.flags = 0;
    facade.no_crlf.clear();
}

bool load_domain_attempt(DomainFacade& facade, std::vector<fs::path> const& folders, std::string const& name,
                         DomainFileWriters writers, bool rebuilt);

} // namespace

bool load_domain_with_paths(DomainFacade& facade, std::vector<fs::path> const& folders, std::string const& name,
                            DomainFileWriters writers)
{
    return load_domain_attempt(facade, folders, name, writers, false);
}

namespace {

// What the domain information gives before the database is read: its file
// name, flags and declared concepts. Whether the filter is the database's
// own (no declared concepts).
bool read_domain_information(DomainFacade& facade, std::vector<fs::path> const& folders, std::string const& name)
{
    facade.domain_info = std::make_shared<Json>(core::get_domain_info(name, folders));
    Json const& info = *facade.domain_info;
    auto const dom = info.find(key::dom);
    if (dom == info.end() || !dom->is_object() || !dom->contains(key::dom_filename)) {
        raise("Cannot load domain (or dependency) " + name);
    }
    facade.set_sqlite_filename(dom->at(key::dom_filename).get<std::string>());
    set_domain_flags_configfile(facade);
    facade.concept_filter = core::get_dom_info_concepts(facade.domain_info);
    // Without declared concepts the filter holds the database's own, read
    // with the rest of it.
    return facade.concept_filter->begin() == facade.concept_filter->end();
}

// `rebuilt`: a folder's sources were just compiled in full, after its
// compiled file could not be read.
bool load_domain_attempt(DomainFacade& facade, std::vector<fs::path> const& folders, std::string const& name,
                         DomainFileWriters writers, bool rebuilt)
{
    NOX_LOG(log_id, wlog::trace, "[domain]: load domain " << facade.get_sqlite_filename());
    if (name.empty()) {
        return true;
    }
    bool const database_filter = read_domain_information(facade, folders, name);
    std::error_code error;
    bool const sources = fs::is_directory(name, error);
    std::string const file = facade.get_sqlite_filename();
    // A file nobody else writes is never a copy in progress to wait for.
    bool (*const whole)(std::string const&) =
        writers == DomainFileWriters::others ? &ser::whole_database_image : nullptr;

    // A folder's compilation and the load of what it made are tried again
    // while another compilation of the folder replaces the output in
    // between: the domain loaded is the one built from the sources read.
    // The rows are read from one state of the file, read whole while its
    // status held, so a file copied over it, touched or linked meanwhile
    // gives no mix of two files and costs no compilation.
    Retries retries;
    for (int attempt = 1;; ++attempt) {
        std::string built;
        bool being_written = false;
        if (sources) {
            compiler::file_step("compile");
            built = build_sources(facade, folders, name, rebuilt && attempt == 1, being_written);
        }
        // A compilation that gave way (the sources changed while it read
        // them, one that read them later put its output in place, or others
        // were writing its output) made nothing to load, even where no file
        // is there yet.
        Retry retry = !sources || !built.empty() ? Retry::none
                      : being_written            ? Retry::file_rewritten
                                                 : Retry::sources_changed;
        if (!retry && database_filter && !entry_exists(file)) {
            raise("Cannot open domain file:" + file);
        }
        if (!retry && !entry_exists(file)) {
            NOX_LOG(log_id, wlog::trace, "Domain file does not exists " << quoted(file));
            return false;
        }
        try {
            if (!retry) {
                // The file's stamp until it is read: a file that cannot be
                // opened and stays as it is is damaged, not replaced.
                facade.update_build_time();
                auto image = read_row(file, "", [&] {
                    return read_steadily(file, steady_reads, &read_domain_step, whole,
                                         compiler::when_hooked(&read_domain_rest_step));
                });
                if (!image) {
                    retry = Retry::file_rewritten;
                } else {
                    facade.set_database_stamp(image->stamp);
                    bool loaded = false;
                    read_image(
                        file, std::move(image->bytes), [&](std::shared_ptr<sqlite3> const& db, bool image_whole) {
                            std::string const id = sources ? read_row(file, compiler::domain_id_key,
                                                                      [&] { return compiler::domain_id_of(db.get()); })
                                                           : built;
                            if (id.empty() && sources) {
                                // No id: a whole domain file of an earlier build
                                // put in place by others, or no domain at all
                                // (emptied, cut short, another database), which
                                // the build could not tell from the one its
                                // companion names. That one is damaged, and
                                // compiled again in full below, not counted as
                                // replaced by each compilation.
                                if (!image_whole) {
                                    load_failed(file, "", "it holds no domain id");
                                }
                                require_files_table(db, file);
                            }
                            if (id != built) {
                                retry = replaced_by(file, id);
                            } else {
                                read_database(facade, db);
                                loaded = true;
                            }
                        });
                    if (loaded) {
                        break;
                    }
                }
            }
        } catch (std::exception const& failure) {
            if (!sources || rebuilt) {
                throw;
            }
            if (regular_file_stamp(file) == facade.database_stamp()) {
                // The sources are there: what was compiled from them is
                // rebuilt.
                NOX_LOG(log_id, wlog::warning, failure.what() << "; compiling " << quoted(name) << " in full");
                clear_loaded(facade);
                return load_domain_attempt(facade, folders, name, writers, true);
            }
            // The file changed since it was read: no damage of its own.
            NOX_LOG(log_id, wlog::debug, failure.what() << " while " << quoted(file) << " was replaced");
            retry = Retry::file_rewritten;
        }
        retries.add(retry);
        if (attempt == compile_attempts) {
            raise("Cannot build domain:" + name + ":\n" + retries.reason(file));
        }
        NOX_LOG(log_id, wlog::debug,
                "Another compilation replaced " << quoted(file) << " meanwhile; compiling " << quoted(name)
                                                << " again");
        clear_loaded(facade);
        read_domain_information(facade, folders, name);
    }
    if (database_filter) {
        facade.concept_filter = filter_of((*facade.domain_info)[key::dom][key::concepts]);
    }
    return true;
}

} // namespace

void set_domain_flags_configfile(DomainFacade& facade)
{
    if (!facade.domain_info || !facade.domain_info->is_object()) {
        return;
    }
    auto const found = facade.domain_info->find(key::dom_info);
    if (found == facade.domain_info->end() || !found->is_object()) {
        return;
    }
    Json const dom_info = *found;
    std::string const file = core::dom_info_file_of(*facade.domain_info);
    if (auto const anaphora = dom_info.find(anaphora_key); anaphora != dom_info.end()) {
        bool const on = core::read_dom_info_key(file, anaphora_key, [&] { return anaphora->get<bool>(); });
        set_flag(facade, domain_flag_anaphora, on);
    }
    if (auto const instances = dom_info.find(instances_key); instances != dom_info.end()) {
        bool const on = core::read_dom_info_key(file, instances_key, [&] { return instances->get<bool>(); });
        set_flag(facade, domain_flag_instances, on);
    }
    if (auto const names = dom_info.find(no_crlf_key); names != dom_info.end()) {
        core::read_dom_info_key(file, no_crlf_key, [&] { add_no_crlf(facade, *names); });
    }
}

std::string get_domain_filename(char const* name)
{
    std::string result = name;
    if (entry_exists(result)) {
        return result;
    }
    if (!string::ends_with(result, dom_extension)) {
        result += dom_extension;
    }
    if (entry_exists(result)) {
        return result;
    }
    auto const options = std::make_shared<Options>();
    try {
        fill_in_sdk_paths(options);
    } catch (std::exception const& error) {
        // No usable installation: the name stays as it is.
        NOX_LOG(log_id, wlog::debug, "Domain file name without data folders: " << error.what());
        return result;
    }
    if (options->has(zorvik_option)) {
        for (std::string const& folder : string::split_vector(options->get(zorvik_option), ':', false)) {
            fs::path const candidate = fs::path(folder) / result;
            if (entry_exists(candidate)) {
                return candidate.string();
            }
        }
    }
    return result;
}

} // namespace nox
