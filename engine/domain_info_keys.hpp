#pragma once
// Key texts of domain information: the ".dom_info" file written by the tools
// that package domains, and the information object the library keeps for a
// loaded domain ({"dom": {...}, "dom_info": <the file>}). Every component that
// reads or writes these objects uses these constants.

namespace nox::dom_info_key {

inline constexpr char const dom_filename[] = "dom_filename";
inline constexpr char const dom_info_filename[] = "dom_info_filename";
inline constexpr char const dom[] = "dom";
inline constexpr char const dom_info[] = "dom_info";
inline constexpr char const concepts[] = "concepts";
inline constexpr char const concept_[] = "concept";
inline constexpr char const language[] = "language";
inline constexpr char const rules[] = "rules";
inline constexpr char const lexicons[] = "lexicons";
inline constexpr char const examples[] = "examples";
inline constexpr char const dependencies[] = "dependencies";
inline constexpr char const domains[] = "domains";
inline constexpr char const run_order[] = "run_order";
inline constexpr char const imports[] = "imports";

} // namespace nox::dom_info_key
