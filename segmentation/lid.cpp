#include "segmentation/lid.hpp"

#include "foundation/exception.hpp"
#include "foundation/options.hpp"
#include "foundation/utf8_well_formed.hpp"

#include <utf8.h>

#include <cstdint>

namespace nox {

namespace {

// A text that ends inside a sequence fails as any other malformed UTF-8
// does, with the decoder's invalid-UTF-8 error: the decoder meets the text's
// end where the sequence needs more bytes and would call it a want of room.
template <typename Call>
std::string naming_a_cut_sequence(char const* text, std::size_t length, Call&& call)
{
    try {
        return call();
    } catch (utf8::not_enough_room const&) {
        if (text != nullptr) {
            char const* const end = text + length;
            char const* const cut = string::unicode::well_formed_end(text, end);
            if (cut != end) {
                throw utf8::invalid_utf8(static_cast<std::uint8_t>(*cut));
            }
        }
        throw;
    }
}

} // namespace

Lid::Lid(EngineInterface* engine, std::shared_ptr<IOptions> const& options)
    : Object(api::HandleKind::lid), options_(options), identifier_(lid::createStore(engine, options))
{
    identifier();
}

Lid::~Lid() = default;

lid::LIDStoreInterface& Lid::identifier() const
{
    if (!identifier_) {
        std::ostringstream message;
        message << "Lid engine not initialized.";
        throw FatalException(message);
    }
    return *identifier_;
}

std::string Lid::lid(char const* text, std::size_t length) const
{
    return naming_a_cut_sequence(text, length, [&] { return identifier().identify_language(text, length).language; });
}

std::string Lid::language_sections(char const* text, std::size_t length) const
{
    return naming_a_cut_sequence(text, length, [&] { return identifier().identify_language_sections(text, length); });
}

} // namespace nox
