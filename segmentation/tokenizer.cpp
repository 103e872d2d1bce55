#include "segmentation/tokenizer.hpp"

#include "document/annotation.hpp"
#include "segmentation/token_flags.hpp"

namespace nox {

void set_property_lookup_flag(Sentence* sentence, Token* token, unsigned long status)
{
    if (status >= 2000 && status <= 2999) {
        token->flags |= token_flag::property_lookup;
    }
    if ((status >= 500 && status <= 509) || (status >= 3000 && status <= 4000)) {
        token->flags |= token_flag::no_lookup;
        if (status == 500 || status == 503) {
            token->flags |= token_flag::plain_punctuation;
        }
    }
    if (status == 513) {
        token->flags |= token_flag::apostrophe;
        sentence->flags |= sentence_flag::apostrophe;
    }
    if (status == 512) {
        token->flags |= token_flag::markup;
    }
}

bool remove_token_property(Token* token, std::string const& name)
{
    return token->properties.erase(name) > 0;
}

} // namespace nox
