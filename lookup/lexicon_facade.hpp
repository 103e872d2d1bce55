#pragma once
// A domain lexicon: one compiled lexicon network of a domain file, the text
// stream it runs on (its "input" attribute) and its attributes. The network
// is prepared for the walks once, when the facade is made; afterwards the
// facade is read-only and every look-up may run on any thread.

#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_fwd.hpp"
#include "foundation/attribute_pairs.hpp"
#include "foundation/stream_type.hpp"
#include "lookup/word_lookup.hpp"

#include <memory>
#include <string>
#include <vector>

namespace nox {
class DomainFacade;
} // namespace nox

namespace nox::core {

class LexiconFacade {
public:
    using RangeResults = afst::WordLookup::RangeResults;

    // Over a network already in memory. The stream is named by the first
    // "input" attribute (literal without one); a name that is no stream
    // throws std::out_of_range ("map::at"). A null network, or one without
    // symbol tables, throws nox::Exception. The name is kept for messages.
    LexiconFacade(std::shared_ptr<afst::Network> network, std::string const& name, std::string const& attributes);
    // Over the network row `name` of a domain database; a missing row or one
    // whose data is no readable network throws nox::Exception "Could not read
    // data from stream.".
    LexiconFacade(std::shared_ptr<sqlite3> const& db, std::string const& name);

    // The outputs of the entries that match the whole word, distinct, in
    // ascending byte order. Walks with a lookup of its own per call, so
    // documents sharing the facade may call it at the same time.
    std::vector<std::string> up(std::string const& word) const;
    // Every entry that reads a prefix of [first, last) ending at `last` or
    // before a space: (prefix length in bytes, output), in the order found
    // (the walk is bounded by its steps, not by a number of outputs). The output is the concept name, optionally followed by '@' and
    // the entry's attribute text.
    RangeResults up(char const* first, char const* last) const;
    // The same in the caller's walk memory, which then holds the results
    // (for a pass running many walks on one thread).
    using RangeMemory = afst::WordLookup::RangeMemory;
    void up(char const* first, char const* last, RangeMemory& memory) const;

    std::string const& name() const { return name_; }
    AttributePairs const& attributes() const { return attributes_; }
    text_stream_type stream_type() const { return stream_type_; }
    std::shared_ptr<afst::Network> const& network() const { return network_; }

private:
    void init(std::string const& attributes);

    std::shared_ptr<afst::Network> network_;
    std::shared_ptr<afst::WordLookup const> lookup_;
    AttributePairs attributes_;
    text_stream_type stream_type_ = text_stream_type::literal;
    std::string name_;
};

// The row name of the lexicon running on `stream_name`.
std::string lexicon_row(std::string const& stream_name);

} // namespace nox::core

namespace nox {

// Files a facade for every row "entities_" + stream name of the database,
// stream names in ascending order, under the stream type of the name: two
// rows of one stream type ("entities_lemma" and "entities_stem") are both
// kept, in that order. The first failing row throws nox::Exception naming
// the row and quoting the reason (see the constructor).
void load_lexicons(DomainFacade& facade, std::shared_ptr<sqlite3> const& db);
// Parses the row "lexicon_info" (JSON) into the facade's domain information
// under "dom" / "lexicons" (the information object is made when missing);
// nothing without such a row. Data that is no JSON throws nox::Exception
// naming the row and quoting the parser.
void load_lexicon_info(DomainFacade& facade, std::shared_ptr<sqlite3> const& db);

} // namespace nox
