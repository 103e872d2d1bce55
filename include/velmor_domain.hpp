#ifndef VELMOR_DOMAIN_HPP
#define VELMOR_DOMAIN_HPP
// The class wrapper's rule domain: a loaded domain (a compiled ".dom" file,
// or a folder of ".qel" sources compiled on loading) that a Results is
// passed through. Header-only; it calls nothing but the public C functions.

#include "velmor_analyzer.hpp"
#include "velmor_engine.hpp"
#include "velmor_object.hpp"

#include <string>

namespace velmor::domain {

// Loads the domain `name` through `engine` with the options given ("cache",
// "annotation_filter", ...) and returns its handle; a failing call raises
// the exception of its error record.
inline nox_object* wrapper_nox_api_load_domain(engine::Engine const& engine, std::string const& name,
                                               common::OptionMap const& options)
{
    std::string const text = common::options_to_string(options);
    nox_exception error = common::cleared_error();
    nox_object* const handle = nox_api_load_domain(engine.handle(), name.c_str(), text.c_str(), text.size(), &error);
    common::handle_exception(error);
    return handle;
}

class Domain : public common::Object, public common::CallableInterface {
public:
    // Loads the domain `name` of `engine`.
    Domain(engine::Engine const& engine, std::string const& name, common::OptionMap const& options)
        : Object(wrapper_nox_api_load_domain(engine, name, options)), options_(options), engine_(engine)
    {}
    // Adopts `handle`, a domain already loaded through `engine` (the
    // reference the C interface handed out), with the options to remember.
    Domain(nox_object* handle, engine::Engine const& engine, common::OptionMap const& options)
        : Object(handle), options_(options), engine_(engine)
    {}

    // A domain analyses no text: the interface's empty Results.
    using CallableInterface::operator();

    // Applies the domain to the result, which shares its handle with
    // `results`: the analysed document changes in place. The Results passed
    // is a copy, so only the copy's parsed sentences are dropped; the
    // caller's own Results keeps sentences parsed before, which are then
    // stale: use the returned Results, or parse_results(false).
    analyzer::Results operator()(analyzer::Results results) const override
    {
        wrapper_nox_api_domain_process(this, &results);
        return analyzer::Results(results);
    }

    common::OptionMap const& options() const { return options_; }
    engine::Engine const& engine() const { return engine_; }

private:
    // Released before the domain's own handle.
    common::OptionMap options_;
    engine::Engine engine_;
};

// Drops the parsed sentences of `results` (the domain changes the result),
// then applies `domain` to it and returns the result handle; a failing call
// raises the exception of its error record.
inline nox_object* wrapper_nox_api_domain_process(Domain const* domain, analyzer::Results* results)
{
    results->drop_parsed();
    nox_exception error = common::cleared_error();
    nox_object* const handle = nox_api_domain_process(domain->handle(), results->handle(), &error);
    common::handle_exception(error);
    return handle;
}

} // namespace velmor::domain

#endif
