#pragma once
// A document's settings: the options passed with the document, then those of
// the analyzer working on it. The view answers from the document options when
// they have the key (presence, not a non-empty value, decides) and from the
// analyzer options otherwise, so a document can override any analyzer
// setting for itself. Nothing is copied: both objects read through the
// document that owns them.

#include "foundation/options.hpp"

#include <string>

namespace nox {

class Blackboard;

class OptionAnywhere : public IOptions {
public:
    explicit OptionAnywhere(Blackboard const& blackboard) : blackboard_(&blackboard) {}

    std::string get(char const* key) const override;
    std::string get(char const* key, std::string default_value) const override;
    bool get_bool(char const* key, bool default_value) const override;
    // The options of the document's current analyzer as JSON text; empty when
    // the document has none (after release_analyzer) or it has no options.
    // The document options do not take part.
    std::string str() const override;
    bool has(char const* key) const override;
    // add stays the base's: the view keeps nothing.

protected:
    Blackboard const* blackboard_;

private:
    IOptions const* document_options() const;
    // The options of the analyzer the document was made with; null when it has
    // none.
    IOptions const* analyzer_options() const;
};

// The view plus five flags read once, when the document is made, for the
// readers that test them per sentence, token or match.
class BlackboardOptions : public OptionAnywhere {
public:
    // Reads the flags in the order declared, then checks "unicode_offset"
    // where the result writer will read it (std::invalid_argument naming
    // the option). The document must have its analyzer guard, document
    // options and debug-word view by now.
    explicit BlackboardOptions(Blackboard const& blackboard);

    // Header detection while tokenising. The document replaces it by the
    // language's setting when neither options object has the key.
    bool detect_headers;
    // Initial lower-casing in the dictionary lookup.
    bool initial_lower_casing;
    // The analyzer's debug words (option "dbg" of the analyzer only).
    bool rule_trigger;
    // Also set by rule_info_short.
    bool rule_info;
    bool rule_info_short;
};

} // namespace nox
