#ifndef VELMOR_ENGINE_HPP
#define VELMOR_ENGINE_HPP
// The class wrapper's engine: one engine handle and the options it was made
// with. Header-only; it calls nothing but the public C functions.

#include "velmor_object.hpp"

#include <string>

namespace velmor::engine {

class Engine : public common::Object {
public:
    // A new engine for the options ("root_path", "zorvik", ...); a failing
    // call raises the exception of its error record.
    explicit Engine(common::OptionMap const& options = {}) : Object(create(options)), options_(options) {}

    common::OptionMap const& options() const { return options_; }

private:
    static nox_object* create(common::OptionMap const& options)
    {
        std::string const text = common::options_to_string(options);
        nox_exception error = common::cleared_error();
        nox_object* const handle = nox_api_get_engine(text.c_str(), text.size(), &error);
        common::handle_exception(error);
        return handle;
    }

    common::OptionMap options_;
};

} // namespace velmor::engine

#endif
