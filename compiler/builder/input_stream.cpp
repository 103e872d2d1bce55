/*
 * Brings lexicon entries into the form of the text stream they are matched against, in two walks
 * over the tree. The stream type, read from each lexicon's "input" attribute, decides whether
 * entries are normalised, lower-cased or left alone. The first walk writes its result to the
 * entry's canonical field and the second copies it into the text, so the tree itself carries the
 * state between them and visit must run before apply.
 */
#include "compiler/builder/input_stream.hpp"

#include "compiler/driver/lexicon_entry_text.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/frontend/visitor.hpp"
#include "foundation/attribute_pairs.hpp"
#include "foundation/case_folding.hpp"

namespace nox::compiler::input_stream {

namespace {

constexpr long normalization_code = 128;

nox::text_stream_type input_type_of(ast::node::Lexicon const& lexicon)
{
    return nox::get_stream_type(nox::get_attribute(lexicon.attributes, "input"));
}

bool rewritten(nox::text_stream_type type)
{
    return to_normalize_casing(type) || to_lower_casing(type);
}

// The driver holds the trees it hands to the passes as mutable objects.
std::vector<ast::node::LexiconEntry>& entries_of(ast::node::Lexicon const& lexicon)
{
    // Writing through this reference is defined only while the tree was not created as a const
    // object.
    return const_cast<ast::node::Lexicon&>(lexicon).entries;
}

class InputStreamVistor {
public:
    explicit InputStreamVistor(Blackboard& blackboard) : blackboard_(blackboard) {}

    bool enter(ast::node::Lexicon const& lexicon)
    {
        // Both fields are set anew for each lexicon, so nothing carries over from the one before.
        type_ = input_type_of(lexicon);
        normalise_ = rewritten(type_);
        if (!normalise_) {
            return false;
        }
        for (auto& entry : entries_of(lexicon)) {
            // Skipping a raw entry leaves its canonical field as the parser set it, which is why
            // the second pass has to test for raw entries again.
            if (is_raw_lexicon_entry(entry.text)) {
                continue;
            }
            if (to_normalize_casing(type_)) {
                int report = 0;
                auto normalized = nox::string::cleanup_normalized_entry(entry.text, report);
                // The text is still as written here, so the warning can show both forms. The
                // report is reset for each entry, and lower-casing below gives no warning.
                if (report == 1) {
                    compiler_warning_different_normalization(entry.text, normalized,
                                                             static_cast<int>(entry.location.position()));
                }
                // Replaces whatever canonical held before, including a second text from the
                // source.
                entry.canonical = std::move(normalized);
            } else {
                entry.canonical = nox::string::lowercase_word(entry.text);
            }
        }
        return false;
    }
    bool enter(ast::node::Rule const& /*rule*/) { return false; }

private:
    [[maybe_unused]] Blackboard& blackboard_;
    nox::text_stream_type type_ = nox::text_stream_type::no_stream;
    bool normalise_ = false;
};

class ApplyNormalization {
public:
    explicit ApplyNormalization(Blackboard& blackboard) : blackboard_(blackboard) {}

    bool enter(ast::node::Lexicon const& lexicon)
    {
        // This test is needed although canonical is checked below: in a lexicon that is not
        // rewritten, the field can hold a second text from the source, which would otherwise
        // overwrite the entry's own text.
        if (!rewritten(input_type_of(lexicon))) {
            return false;
        }
        for (auto& entry : entries_of(lexicon)) {
            // A raw entry keeps its text even when the source gave it a
            // second text after ":" (which the parser keeps in the same field).
            if (entry.canonical && !is_raw_lexicon_entry(entry.text)) {
                // Copied rather than moved, so canonical stays filled and a repeated run assigns
                // the same text.
                entry.text = *entry.canonical;
            }
        }
        return false;
    }
    bool enter(ast::node::Rule const& /*rule*/) { return false; }

private:
    [[maybe_unused]] Blackboard& blackboard_;
};

} // namespace

// Shares no type with to_lower_casing, so a rewritten lexicon takes exactly one of the two
// branches in the first pass. A type added to either function is picked up by both passes through
// rewritten.
bool to_normalize_casing(nox::text_stream_type const& type)
{
    return type == nox::text_stream_type::normalized_literal || type == nox::text_stream_type::normalized_stem;
}

bool to_lower_casing(nox::text_stream_type const& type)
{
    return type == nox::text_stream_type::component || type == nox::text_stream_type::head;
}

void compiler_warning_different_normalization(std::string const& entry, std::string const& normalized, int line)
{
    compiler_warning("lexicon entry '" + entry + "' has been normalized to '" + normalized + "'", line, 0,
                     normalization_code);
}

void visit(Blackboard& blackboard, ast::node::Root const& root)
{
    InputStreamVistor pass(blackboard);
    ast::visit(pass, root);
}

// Entries with no canonical form keep their text, so running this without visit first would leave
// them as written.
void apply(Blackboard& blackboard, ast::node::Root const& root)
{
    ApplyNormalization pass(blackboard);
    ast::visit(pass, root);
}

} // namespace nox::compiler::input_stream
