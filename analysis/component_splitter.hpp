#pragma once
// Ties the components of one pipeline description to files: an explicit file
// or source folder the component names (when the caller allows file paths),
// or a ".language" / ".dom" file in a search folder, under its plain names or,
// for version "latest", the highest version the folder lists.

#include "analysis/pipeline_component.hpp"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace nox::pipeline {

class ComponentSplitter {
public:
    ComponentSplitter(std::vector<std::filesystem::path> search_folders, bool allow_file_paths_, bool allow_dev_,
                      std::string default_language_);

    // True when `original` names an existing file, or a folder holding ".qel"
    // sources, and `entry` was filled with its result; false when the
    // component is to be searched by name. Throws pipeline_error when file
    // paths are not allowed and `original` exists, or when it names an
    // existing file of no known type.
    bool check_existing_paths(Component& component, nlohmann::json& entry) const;

    // True when `folder` holds a file for the component; its `filename` then
    // holds the path, and `type`, `language` and `version` what the file
    // tells. File-system refusals throw. Folder, default language and stem
    // are matched as written, character for character.
    bool add_identifier(Component& component, std::filesystem::path const& folder) const;

    std::vector<std::filesystem::path> folders;
    bool allow_file_paths;
    // The "latest" search may take a file of version "dev".
    bool allow_dev;
    // Tried as file-name prefix ("english-" + name); may be empty.
    std::string default_language;

private:
    bool find_named(Component& component, std::filesystem::path const& folder) const;
    bool find_latest(Component& component, std::filesystem::path const& folder) const;
    // Whether a candidate found under `folder` through `relative` (a text
    // appended to the folder) may be taken.
    bool may_take(std::filesystem::path const& folder, std::string const& relative,
                  std::filesystem::path const& candidate) const;
};

} // namespace nox::pipeline
