#pragma once
// The files a language configuration names: finding them over the search
// folders (with "@latest" versions), and the word lists (abbreviations,
// apostrophes, measures) that become one regular-expression alternation each;
// the token map its "tokenizer_mapper" makes.

#include "foundation/break_status.hpp"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace nox::core {

// Resolves the file named by a section of a parsed configuration: the name as
// given when something exists there, else the first search folder holding it.
// The configuration and the language text must outlive the generator.
class filename_generator {
public:
    filename_generator(std::vector<std::filesystem::path> folders, nlohmann::json const& config,
                       std::string const& language);
    filename_generator(std::filesystem::path const& first, std::filesystem::path const& second,
                       nlohmann::json const& config, std::string const& language);

    // The file of section `key`, or an empty path when the section is absent
    // (noted on standard error when VELMOR_STRICT_CONFIG is set) or no folder
    // holds it. `extension` takes no part in the search. A section that is not
    // a text raises the JSON library's type error.
    std::filesystem::path operator()(std::string const& extension, std::string const& key) const;

private:
    std::vector<std::filesystem::path> folders_;
    nlohmann::json const& config_;
    std::string const& language_;
};

// `name` when something exists there, else the first folder / name that
// exists. A stem holding "@latest" (as in "english@latest.language") takes
// the highest version among the regular files "<prefix>@<version><extension>"
// of the folders, the first folder winning a tie. Empty when nothing is found.
std::filesystem::path generate_filename(std::string const& name, std::vector<std::filesystem::path> const& folders);

// Diagnostic aid: "--->>>>>>>>>>" and the text on standard output.
void test_generate_filename(std::string const& text);

// The kept lines of the word lists, joined by '|': each line trimmed of
// control bytes up to 13 and of blanks; empty lines and '#' comments are
// skipped. A missing file is a warning and adds nothing.
std::string generate_abbreviation_expression(std::vector<std::string> const& files);
// The same, compiled once through the process-wide cache to check it; an
// expression that does not compile raises nox::Exception naming the files.
std::string build_abbreviation_expression(std::vector<std::string> const& files);
// The list `file` followed by its user file "<file>.user" when that exists.
std::string build_abbreviation_expression(std::string const& file);

// The default token map followed by the entries [status, tag, ...] of the
// configuration's "tokenizer_mapper". An entry of another form raises
// nox::Exception naming `file` (the configuration's path) and the form.
icu_detail::TokenMap make_token_map(nlohmann::json const& config, std::string const& file);

} // namespace nox::core
