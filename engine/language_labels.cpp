/*
 * Follows the file names in a language configuration and gathers what each step yields into one
 * LanguageLabels. read_language_labels parses the configuration, puts its folder at the head of
 * the search list, then has a single ChainReader walk morph_chain, not_found and each property
 * chain. The reader remembers the paths it has read across these walks, so chains that share a
 * network add its labels once. A failure leaves by exception, so no partial result is returned.
 */
#include "engine/language_labels.hpp"

#include "core-afst/src/network.hpp"
#include "engine/language_config.hpp"
#include "engine/language_module_data.hpp"
#include "engine/paths.hpp"
#include "foundation/exception.hpp"
#include "foundation/file.hpp"
#include "lookup/lookup_interface.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "segmentation/break_table.hpp"
#include "segmentation/tokenizer_cache.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace nox {

namespace {

std::vector<std::string> network_output_labels(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> labels;
    if (!in || !afst::read_output_texts(in, labels)) {
        raise("Invalid/Corrupt morph file:(get_fst)[" + file.string() + "]");
    }
    return labels;
}

class ChainReader {
public:
    ChainReader(std::vector<fs::path> const& folders, LanguageLabels& labels) : folders_(folders), labels_(labels) {}

    void read(nlohmann::json& config, std::string const& key)
    {
        for (nlohmann::json* entry : lookup_chain_entries(config, key)) {
            check_lookup_chain_entry(*entry);
            // The ICU kind reads no network; the guesser reads a second.
            int const kind = core::get_lookup_type(core::get_lookup_type_name(*entry));
            if (kind != core::get_lookup_type("icu")) {
                add_network(*entry, "file");
            }
            if (kind == core::get_lookup_type("guesser")) {
                add_network(*entry, "guesser");
            }
            // Pushed for each entry, repeats and "icu" ones included, so suffixes and
            // output_labels do not line up by index: one guesser entry naming two new networks
            // adds one suffix and two label lists.
            labels_.property_suffixes.push_back(core::get_additional_properties(*entry));
        }
    }

private:
    void add_network(nlohmann::json const& entry, char const* key)
    {
        // An absent key is passed over silently; a key whose file is not found raises below.
        if (!entry.contains(key)) {
            return;
        }
        std::string const name = entry.at(key).get<std::string>();
        fs::path const file = core::generate_filename(name, folders_);
        if (!fs::is_regular_file(file)) {
            raise("Cannot find morph file:[" + name + "]");
        }
        // The path is made absolute and its dots folded as text, so "x/../a.fst" and "a.fst" in
        // one folder count once; symbolic links are not resolved, so two links to one file are
        // read separately.
        if (read_.insert(fs::absolute(file).lexically_normal().string()).second) {
            labels_.output_labels.push_back(network_output_labels(file));
        }
    }

    std::vector<fs::path> const& folders_;
    LanguageLabels& labels_;
    std::set<std::string> read_;
};

} // namespace

LanguageLabels read_language_labels(std::string const& config_path, std::vector<fs::path> const& folders)
{
    LanguageLabels labels;
    labels.name = relative_to_paths(config_path, folders);
    nlohmann::json config = nlohmann::json::parse(file::load(config_path.c_str()));
    labels.token_map = core::make_token_map(config, config_path);

    // The language's own folder comes first for every file it names.
    std::vector<fs::path> search = folders;
    search.insert(search.begin(), fs::path(config_path).parent_path());
    if (config.is_object() && config.contains("tokenizer")) {
        fs::path const rule_file = core::generate_filename(config.at("tokenizer").get<std::string>(), search);
        // Only a holder for the rule bytes: the statuses are copied out before it goes at the end
        // of the block.
        LanguageModuleData rules;
        check_tokenizer_cache_file(rule_file, labels.name, rules);
        labels.rule_statuses = BreakTable::rule_statuses(rules.tokenizer_rules, rules.tokenizer_rules_size);
    }

    ChainReader chains(search, labels);
    chains.read(config, "morph_chain");
    chains.read(config, "not_found");
    for (std::string const& name : property_chain_names(config)) {
        chains.read(config.at("property_chain"), name);
    }
    return labels;
}

} // namespace nox
