#pragma once
// Pipeline expansion: a description such as "english,entities({...})" becomes
// a JSON array with one object per component naming the language or domain
// file to load (or the application meant) with the component's option text.
// The library never runs a pipeline; the host creates one analyzer or domain
// per entry.
//
// Entry keys (those present, ascending): "exception_msg", "exception_type",
// "filename", "name", "options", "original", "type". A component that is not
// found gives an entry with "exception_type" "not_found" and the expansion
// goes on; a pipeline_error stops it.

#include "analysis/pipeline_component.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace nox::pipeline {

// The expanded pipeline as compact JSON text. Every failure leaves as
// nox::JSONThrowException whose text is {"exception_msg", "exception_type"
// ("pipeline_error" or "std"), "name" (the failing component or "unknown")};
// a description whose parentheses do not pair up is such a pipeline_error.
std::string expand(std::string const& description, std::vector<std::string> const& folders, bool allow_file_paths,
                   bool allow_dev, std::string const& default_language);

// The folder texts become search folders through convert2paths.
nlohmann::json expand2json(std::string const& description, std::vector<std::string> const& folders,
                           bool allow_file_paths, bool allow_dev, std::string const& default_language);

// The expansion itself. Lets pipeline_error, file-system, regular-expression
// and JSON errors through. A language resolved as the first entry becomes the
// default language of the components after it.
nlohmann::json expand2json(std::string const& description, std::vector<std::filesystem::path> const& folders,
                           bool allow_file_paths, bool allow_dev, std::string const& default_language);

// The expansion of a name that stands for one domain or language, as a host
// gives it to load: a name holding '(', ')' or ',' is first searched as
// written (a file may be named "x(1).dom"), then read as a description; when
// that finds nothing, a name holding '@' is also searched as a plain file
// name. The first entry is the answer. Lets the same errors through as
// expand2json.
nlohmann::json expand_name2json(std::string const& name, std::vector<std::filesystem::path> const& folders,
                                bool allow_file_paths, bool allow_dev, std::string const& default_language);

// Writes every element of `value` (member values of an object, elements of an
// array, a single value itself) with strict UTF-8 checking and answers true;
// a value that cannot be written throws the JSON library's error. For hosts.
bool test_expanded_pipeline(nlohmann::json const& value);

} // namespace nox::pipeline
