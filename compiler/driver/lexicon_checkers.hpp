#pragma once
// The checkers of written stems: each judges one lexicon entry or rule-token
// stem with the compile analyzer and records what it finds as a diagnostic
// of the current source, on the entry's line.

#include "compiler/driver/source_range.hpp"

#include <string>

namespace nox::compiler {

class Blackboard;

namespace analytics {

class ILexiconChecker {
public:
    // Checks `text` (the text to check) of the entry written as `entry` at
    // `position` (only its line is read). Always true: findings are
    // diagnostics.
    virtual bool operator()(SourceIterator const& position, std::string const& entry, std::string const& text) = 0;
    virtual ~ILexiconChecker() = default;
};

// For lexicons matched against streams without stems.
class CheckLexiconNone : public ILexiconChecker {
public:
    bool operator()(SourceIterator const& position, std::string const& entry, std::string const& text) override;
};

// A stem as written: an unknown word is warning 1 "The stem has not been
// found '<text>'"; words that stem to something else are warning 1, an error
// under strict parsing: for a lexicon entry "The stem of the lexicon entry
// '<text>' stems to -> <stems>", for the stem of a rule's token test a
// sentence naming the stems to write instead. Texts with pattern characters
// and one-byte texts are not checked.
class CheckLexiconStem : public ILexiconChecker {
public:
    enum class Written { lexicon_entry, token_stem };
    explicit CheckLexiconStem(Blackboard& blackboard, Written written = Written::lexicon_entry)
        : blackboard_(blackboard), written_(written)
    {}
    bool operator()(SourceIterator const& position, std::string const& entry, std::string const& text) override;

private:
    Blackboard& blackboard_;
    Written written_;
};

// An entry of a normalised-stem lexicon, from its text as written (`entry`)
// and its normalised text: nothing when the written text is a valid stem;
// else the normalised text, then a variant with the unknown words of the
// written text capitalised, are tried. An unknown word is warning 1 "The stem
// has not been found '...'"; stems that still differ are warning 32
// "Lexicon entry has a wrong normalized stem: <entry>:<normalised> ->
// <stems>".
class CheckLexiconNormalizedStem : public ILexiconChecker {
public:
    explicit CheckLexiconNormalizedStem(Blackboard& blackboard) : blackboard_(blackboard) {}
    bool operator()(SourceIterator const& position, std::string const& entry, std::string const& text) override;

private:
    Blackboard& blackboard_;
};

} // namespace analytics
} // namespace nox::compiler
