#pragma once
// Filling a domain facade from a compiled domain file (".dom"), or from a
// folder of rule sources that is compiled first: the domain information, the
// flags and no-line-break names of its ".dom_info", the concept filter, the
// lexicons and token encoder, the rules (filed by cluster, namespace and
// chain, in source order), the concept tables and definitions, the namespace
// actions and the version.
//
// A compiled domain comes from outside and may be damaged, truncated, old or
// no domain at all: every failure to read it is a nox::Exception that names
// the file (and the row) and quotes the reader. The engine calls the loader
// without its mutex (one load of a name at a time) and drops the facade of a
// failed load.

#include <filesystem>
#include <string>
#include <vector>

namespace nox {

class DomainFacade;

// Who may write a domain file while a load reads it.
enum class DomainFileWriters {
    // Anyone, at any time (cp, rsync, a backup put back): a file caught
    // halfway through a copy (empty, or its header promises more pages than
    // it holds) is read again while the copy goes on, and counts as damaged
    // only once it stayed so for some seconds (CopyWait in
    // foundation/steady_read.hpp). What every host gets.
    others,
    // Nobody: the caller wrote the file whole before the load and leaves it
    // alone (a fuzzer's own input file). A cut file is damaged at once.
    // Only the load's own read of the file: a source folder's compilation,
    // whose output other compilations share, reads it as ever.
    none,
};

// load_domain_with_paths over the folder texts, in their order.
bool load_domain(DomainFacade& facade, std::vector<std::string> const& folders, std::string const& name,
                 DomainFileWriters writers = DomainFileWriters::others);

// Loads the domain `name` (a database file, a folder of rule sources, or a
// name resolved over `folders`) into an empty facade. True when loaded, or
// for an empty name (the facade stays empty); false when the database file
// does not exist (and the information declares concepts) or cannot be
// opened. Throws nox::Exception:
//   "Cannot load domain (or dependency) <name>" (no "dom_filename"),
//   "Cannot build domain:<name>:\n<compiler answer>" (sources that fail),
//   "Cannot build domain:<name>:\nits sources changed during each of 8
//   compilations in a row" (each compilation gave way to changed sources, or
//   another compilation of the folder replaced the output before it was
//   opened or while it was read),
//   "Cannot open domain file:<file>" (no database, no declared concepts),
//   "Corrupt Domain file, Could not find version nr. \"<file>\"",
//   "Cannot load domain file \"<file>\"[, row \"<row>\"]: <reason>" (also for
//   a stored text hosts would see that is no UTF-8: a label of a lexicon,
//   rule or the token encoder, a rule's id or attribute, the version);
// and the JSON library's type errors for a wrongly typed information file.
// A source folder is compiled with the first of `folders` as the compiler's
// language-data folder (none when `folders` is empty).
// The domain file loaded from a source folder is the one its compilation
// put in place or found current with the sources it read (by its build id,
// checked under the output pair's read lock): a load answers the sources as
// they were at a moment during the load.
// `writers`: who may write the domain file meanwhile (see DomainFileWriters).
bool load_domain_with_paths(DomainFacade& facade, std::vector<std::filesystem::path> const& folders,
                            std::string const& name, DomainFileWriters writers = DomainFileWriters::others);

// Reads "anaphora" and "instances" (booleans: set or clear the flags) and
// "no_crlf" (a text, or an array or object of texts) from the facade's
// "dom_info"; nothing when there is none or it is no object.
void set_domain_flags_configfile(DomainFacade& facade);

// The database file of a domain name a caller gives: the name when it
// exists; the name with ".dom" (unless it ends so) when that exists; else the
// first data folder holding it; else the name with ".dom".
std::string get_domain_filename(char const* name);

} // namespace nox
