// Annotation definitions ("on" statements): merged per concept name into the
// result store's concept definitions; at finalize every capture group their
// values name becomes a registered capture.

#include "compiler/builder/result_store.hpp"
#include "compiler/driver/recording.hpp"
#include "foundation/logger.hpp"
#include "foundation/string_utils.hpp"

#include <boost/variant/apply_visitor.hpp>
#include <boost/variant/static_visitor.hpp>

namespace nox::compiler {

namespace {

constexpr char invalid_name[] = "Invalid annotation name, spaces are not allowed in the uri name or should be bigger "
                                "then 1 in the on statement. Did you forgot a ',' ? ";

// Takes the space and every byte from 0 to 13, so tabs and line ends count as blank. The cast
// keeps bytes from 0x80 up out of this range where char is signed; without it they would compare
// as negative and be trimmed.
bool is_blank(char c)
{
    return c == ' ' || static_cast<unsigned char>(c) <= 13;
}

std::string trimmed(std::string const& text)
{
    auto first = text.begin();
    auto last = text.end();
    while (first != last && is_blank(*first)) {
        ++first;
    }
    while (last != first && is_blank(*(last - 1))) {
        --last;
    }
    return std::string(first, last);
}

// Merges the statement's definitions into the list of a concept defined
// before: equal definitions are dropped, new ones appended; another value of
// "scope" is an error and that definition is dropped.
void merge(AttributeList& existing, AttributeList const& definitions, std::string const& name, int line)
{
    // Each definition is checked against the whole list before it is appended, so the inner loop
    // never runs over a list that is growing. A definition added here is seen by the later ones of
    // the same statement, which drops repeats within it too. With label=x present, label=y is
    // appended and both stay; with scope=a present, scope=b is reported and left out.
    for (auto const& [key, value] : definitions) {
        bool drop = false;
        for (auto const& [old_key, old_value] : existing) {
            if (old_key != key) {
                continue;
            }
            if (old_value == value) {
                drop = true;
                break;
            }
            if (key == "scope") {
                compiler_error("The  'on " + name + " {" + key +
                                   "= ...} statement has multiple different scope "
                                   "definitions.",
                               line, 0, "", 0);
                drop = true;
                break;
            }
        }
        if (!drop) {
            existing.emplace_back(key, value);
        }
    }
}

// Has one overload for each kind of value a definition can hold, chosen by boost::apply_visitor.
// Attribute pairs name no capture group, so their overload does nothing. The store is held by
// reference and must outlive the visitor.
class CaptureRegistrar : public boost::static_visitor<void> {
public:
    explicit CaptureRegistrar(ResultStore& store) : store_(store) {}

    void operator()(std::string const& text) const { store_.add_capture(text); }
    void operator()(AssignCaptureGroup const& group) const { store_.add_capture(group.uri()); }
    void operator()(std::vector<AssignCaptureGroup> const& groups) const
    {
        for (auto const& group : groups) {
            store_.add_capture(group.uri());
        }
    }
    void operator()(nox::AttributePairs const& /*pairs*/) const {}

private:
    ResultStore& store_;
};

} // namespace

// Gives every name in a comma-separated list the same definitions: "AB, CD" splits into "AB" and "
// CD", and trimming makes the second "CD". In "AB,AB" the second piece finds the entry made by the
// first, and merging drops all its equal definitions.
void ResultStore::add_concept_definition(ast::node::AnnotationDefinition const& definition)
{
    for (auto const& piece : nox::string::split_vector(definition.name, ',', true)) {
        auto const name = trimmed(piece);
        if (name.empty()) {
            // "A, ,B": nothing to define.
            continue;
        }
        // The ends are already trimmed, so a space found here lies inside the name, as in "AB CD".
        if (name.find(' ') != std::string::npos || name.size() == 1) {
            compiler_error(invalid_name, definition.line, 0, "", 0);
        }
        auto const found = concept_definitions.find(name);
        if (found == concept_definitions.end()) {
            // The first statement for a name is stored whole; merge and its scope check run only
            // from the second one on.
            concept_definitions.emplace(name,
                                        AttributeList(definition.attributes.begin(), definition.attributes.end()));
            continue;
        }
        NOX_LOG(wlog::compiler_logger_id, wlog::debug,
                "Redefinition off on statement, Merging 'on " << name << " { ... }");
        merge(found->second, AttributeList(definition.attributes.begin(), definition.attributes.end()), name,
              definition.line);
    }
}

// Registers the capture groups named by all definitions. The calls add to the capture and concept
// tables, not to the map being walked, and a name met again keeps its id. The store pointer is
// dereferenced at once and must not be null.
void add_concept_definition_to_capture_groups(ResultStore* store, AttributeCollectionMap const& definitions)
{
    CaptureRegistrar const registrar(*store);
    for (auto const& [name, list] : definitions) {
        for (auto const& [key, value] : list) {
            boost::apply_visitor(registrar, value);
        }
    }
}

} // namespace nox::compiler
