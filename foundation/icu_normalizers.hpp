#pragma once
// ICU's NFKD and NFKC normalisers as the case folding uses them, for the few
// places that work with ICU's C++ types themselves; the UTF-8 functions of
// foundation/case_folding.hpp need none of this.

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/unorm2.h>

namespace nox::string {

// ICU's NFKD and NFKC instances; null (after a message on standard error)
// when ICU cannot provide them.
UNormalizer2 const* init_decomposer();
icu::Normalizer2 const* init_composer();

// The handles, obtained once. The functions are safe to call from other
// static initialisers; the variables are set while the library loads.
UNormalizer2 const* get_decomposer();
icu::Normalizer2 const* get_composer();
extern UNormalizer2 const* const decomposer;
extern icu::Normalizer2 const* const composer;

// The NFKC form of a UTF-16 text (unchanged when ICU fails).
icu::UnicodeString compose(icu::UnicodeString const& text);
// True when any unit of the text is a combining diacritical mark.
bool is_decomposed(icu::UnicodeString const& text);

} // namespace nox::string
