#include "segmentation/lid.hpp"

#include "foundation/exception.hpp"
#include "foundation/options.hpp"

namespace nox {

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
    return identifier().identify_language(text, length).language;
}

std::string Lid::language_sections(char const* text, std::size_t length) const
{
    return identifier().identify_language_sections(text, length);
}

} // namespace nox
