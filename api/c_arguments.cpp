/*
 * Turns the raw arguments of the C calls into checked C++ values, throwing when one cannot be
 * used. Text and pointer checks raise std::invalid_argument with the argument's name in front,
 * while the handle functions share one template that tests the object's kind before casting.
 * Callers must check a length pointer with require_output before copy_sized, which reads through
 * it unchecked.
 */
#include "api/c_arguments.hpp"

#include "foundation/exception.hpp"

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace nox::api {

char const* const engine_not_initialized = "Engine has not been initialized.";
char const* const analyzer_not_initialized = "Analyzer has not been initialized.";
char const* const result_not_initialized = "Result has not been initialized.";
char const* const domain_not_initialized = "Domain has not been initialized.";

std::string_view text_argument(char const* text, std::size_t length, char const* what)
{
    if (text == nullptr) {
        if (length != 0) {
            throw std::invalid_argument(std::string(what) + ": a null text with a length of " + std::to_string(length) +
                                        " bytes.");
        }
        return {};
    }
    // The view borrows the host's bytes and is valid only as long as they are.
    return {text, length};
}

char const* required_text(char const* text, char const* what)
{
    if (text == nullptr) {
        throw std::invalid_argument(std::string(what) + ": a null text.");
    }
    return text;
}

void require_output(void const* pointer, char const* what)
{
    if (pointer == nullptr) {
        throw std::invalid_argument(std::string(what) + ": a null output pointer.");
    }
}

int copy_sized(std::string const& text, char* buffer, std::size_t* length)
{
    if (*length < text.size()) {
        *length = text.size();
        return 0;
    }
    // Tested only once the text fits, so a size query may pass a null buffer. An empty text fits
    // even a capacity of 0 and therefore needs a buffer for its NUL.
    require_output(buffer, "buffer");
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *length = text.size();
    return 1;
}

namespace {

template <typename Handle>
Handle& handle_object(nox_object* handle, char const* message)
{
    Object* const object = object_of_kind(handle, Handle::handle_kind);
    if (object == nullptr) {
        // raise has to throw here, or the null pointer would be dereferenced below.
        raise(message);
    }
    // The downcast has no runtime check of its own; it relies on handle_kind being unique to
    // Handle.
    return static_cast<Handle&>(*object);
}

} // namespace

Engine& engine_handle(nox_object* handle, char const* message)
{
    return handle_object<Engine>(handle, message);
}

Analyzer& analyzer_handle(nox_object* handle, char const* message)
{
    return handle_object<Analyzer>(handle, message);
}

Blackboard& result_handle(nox_object* handle, char const* message)
{
    return handle_object<Blackboard>(handle, message);
}

Domain& domain_handle(nox_object* handle, char const* message)
{
    return handle_object<Domain>(handle, message);
}

} // namespace nox::api
