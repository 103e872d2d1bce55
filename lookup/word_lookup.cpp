/*
 * Runs a word, or the start of a byte range, through a prepared lexicon network and gathers the
 * output texts. Both walks first get the network through prepared(), which refuses a missing one,
 * then build symbols from its label tables and pass graph, symbols, input and a result collector
 * to the walker for that kind of graph. The word walk reuses walkers held by the object, so it
 * changes the object's state; the range walk is const and writes its results to a RangeMemory.
 */
#include "lookup/word_lookup.hpp"

#include "core-afst/src/afst.hpp"
#include "foundation/exception.hpp"
#include "lookup/network_walk.hpp"
#include "lookup/prepared_network.hpp"

#include <stdexcept>

namespace nox::afst {

struct WordLookup::Walkers {
    // One walker per kind of graph; only the one in use ever holds memory.
    WordWalk<LabelIndexedNetwork> indexed;
    WordWalk<FstGraph> in_place;
    WordAnalyses results;
    std::string scratch;
};

WordLookup::WordLookup(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter)
    : WordLookup(std::make_shared<AFst>(std::move(network)), std::move(converter))
{}

WordLookup::WordLookup(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter)
    : prepared_(prepare_in_place(std::move(network))), converter_(std::move(converter))
{}

WordLookup::WordLookup(std::shared_ptr<PreparedNetwork const> network, std::shared_ptr<ILookupConverter> converter)
    : prepared_(std::move(network)), converter_(std::move(converter))
{}

// walkers_ is left null, so the copy makes its own at its first word walk and the two objects
// share no stack.
WordLookup::WordLookup(WordLookup const& other)
    : LookupInterface(other), prepared_(other.prepared_), converter_(other.converter_)
{}

WordLookup& WordLookup::operator=(WordLookup const& other)
{
    if (this != &other) {
        prepared_ = other.prepared_;
        converter_ = other.converter_;
    }
    return *this;
}

WordLookup::WordLookup(WordLookup&&) noexcept = default;
WordLookup& WordLookup::operator=(WordLookup&&) noexcept = default;
WordLookup::~WordLookup() = default;

std::shared_ptr<AFst> WordLookup::network() const
{
    return prepared_ ? prepared_->network() : nullptr;
}

PreparedNetwork const& WordLookup::prepared() const
{
    if (!prepared_) {
        std::ostringstream message;
        message << "word lookup: no lexicon network was loaded for this lookup";
        throw nox::Exception(message);
    }
    return *prepared_;
}

std::vector<std::string> WordLookup::up(std::string const& word)
{
    up(word, walkers().results);
    // The call above has made walkers_, so it can be dereferenced. take() gives the list away, so
    // the next call here grows a new one.
    return walkers_->results.take();
}

WordLookup::Walkers& WordLookup::walkers()
{
    if (!walkers_) {
        walkers_ = std::make_unique<Walkers>();
    }
    return *walkers_;
}

void WordLookup::up(std::string const& word, WordAnalyses& analyses)
{
    // Emptied before prepared() or the converter can throw, so a failed call never leaves the
    // previous word's analyses behind.
    analyses.clear();
    PreparedNetwork const& prepared = this->prepared();
    AFSTDefauldSymbolTraits const symbols(prepared.labels());
    std::string converted;
    if (converter_) {
        converted = (*converter_)(word);
    }
    // Without a converter this binds to the caller's word and copies nothing. The input below
    // points into this text, so `converted` must outlive the walk.
    std::string const& text = converter_ ? converted : word;
    Utf8Input const input{text.data(), text.data() + text.size()};
    Walkers& walkers = this->walkers();
    DefaultResultCollector collector(analyses, walkers.scratch);
    try {
        if (LabelIndexedNetwork const* indexed = prepared.indexed()) {
            walkers.indexed.run(*indexed, symbols, input, collector);
        } else {
            walkers.in_place.run(FstGraph(*prepared.network()->network), symbols, input, collector);
        }
    } catch (...) {
        // The collector may have added analyses before the throw; a partial list must not pass for
        // a full one.
        analyses.clear();
        throw;
    }
}

struct WordLookup::RangeMemory::Walkers {
    // One walker per kind of graph; only the one in use ever holds memory.
    RangeWalk<RangeIndexedNetwork> indexed;
    RangeWalk<FstGraph> in_place;
    EndOffsetResultCollector results;
    std::int32_t examined = 0;

    // Overloads on the graph's type let the generic lambda in the range walk pick the matching
    // walker at compile time.
    RangeWalk<RangeIndexedNetwork>& walk(RangeIndexedNetwork const&) { return indexed; }
    RangeWalk<FstGraph>& walk(FstGraph const&) { return in_place; }
};

WordLookup::RangeMemory::RangeMemory() : walkers_(std::make_unique<Walkers>()) {}
WordLookup::RangeMemory::~RangeMemory() = default;

bool WordLookup::RangeMemory::empty() const
{
    return walkers_->results.empty();
}

WordLookup::RangeMemory::Result const* WordLookup::RangeMemory::begin() const
{
    return walkers_->results.begin();
}

WordLookup::RangeMemory::Result const* WordLookup::RangeMemory::end() const
{
    return walkers_->results.end();
}

std::int32_t WordLookup::RangeMemory::examined() const
{
    return walkers_->examined;
}

WordLookup::RangeResults WordLookup::up(char const* begin, char const* end, end_on_space) const
{
    RangeMemory memory;
    up(begin, end, end_on_space{}, memory);
    return memory.walkers_->results.take();
}

void WordLookup::up(char const* begin, char const* end, end_on_space, RangeMemory& memory) const
{
    RangeMemory::Walkers& walkers = *memory.walkers_;
    // Reset before the checks that can throw, so a refused call leaves no results of an earlier
    // walk in the memory.
    walkers.results.clear();
    walkers.examined = 0;
    if (end < begin) {
        throw std::out_of_range("Invalid utf-8 iterator position");
    }
    PreparedNetwork const& prepared = this->prepared();
    DefauldSymbolTraits const symbols(prepared.labels());
    ReachingUtf8Input const input(begin, end);
    prepared.with_range_graph(
        [&](auto const& graph) { walkers.walk(graph).run(graph, symbols, input, walkers.results); });
    // Read once the walk is over: a `reached` 12 bytes past begin gives 12. If the walk throws,
    // the 0 set above stays.
    walkers.examined = static_cast<std::int32_t>(input.reached - begin);
}

std::int64_t WordLookup::print_results(std::string const& word)
{
    return LookupInterface::print_results(word);
}

} // namespace nox::afst
