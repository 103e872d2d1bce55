#pragma once
// The language-identification object behind a C handle: one identifier made
// from the engine and the option map, answering a text's language and its
// language sections. One object may serve any number of threads at once
// (each call keeps its working state to itself). It keeps the engine's
// identification network, not the engine.

#include "api/object.hpp"
#include "segmentation/language_identifier.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace nox {

class EngineInterface;
class IOptions;

class Lid : public api::Object {
public:
    // Errors of making the identifier (no network, a default language that
    // is not allowed) leave the constructor.
    Lid(EngineInterface* engine, std::shared_ptr<IOptions> const& options);
    ~Lid() override;

    // The text's language: a code or a language name, never empty.
    virtual std::string lid(char const* text, std::size_t length) const;
    // The text's language sections as JSON.
    virtual std::string language_sections(char const* text, std::size_t length) const;

private:
    // nox::FatalException "Lid engine not initialized." without one.
    lid::LIDStoreInterface& identifier() const;

    std::shared_ptr<IOptions> options_;
    std::shared_ptr<lid::LIDStoreInterface> identifier_;
};

// The object behind a section-result handle: one language-sections JSON,
// filled after construction.
class LidResult : public api::Object {
public:
    LidResult() : Object(api::HandleKind::lid_result) {}

    std::string json;
};

} // namespace nox
