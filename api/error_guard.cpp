/*
 * Turns a C++ exception into a number and a short text that a C caller can read. One function
 * finds the class by rethrowing and letting the order of the handlers decide, and the other writes
 * the record.
 */
#include "api/error_guard.hpp"

#include "foundation/exception.hpp"

#include <cstring>
#include <stdexcept>

namespace nox::api {

char const* const unknown_exception_message = "Unknown exception (not derived from std::exception).";

void record_error(nox_exception* error, int code, char const* message) noexcept
{
    if (error == nullptr) {
        return;
    }
    error->code = code;
    // strncpy fills the remainder with NULs, so nothing of an older message survives a shorter
    // one.
    std::strncpy(error->message, message != nullptr ? message : "", NOX_EXCEPTION_MESSAGE_SIZE);
}

void record_current_exception(nox_exception* error) noexcept
{
    // Most derived first: a JSONThrowException is a nox::Exception, which is
    // a std::runtime_error.
    try {
        // With no exception being handled, a bare throw calls std::terminate.
        throw;
    } catch (JSONThrowException const& caught) {
        record_error(error, error_json_text, caught.what());
    } catch (Exception const& caught) {
        record_error(error, error_library, caught.what());
    } catch (std::runtime_error const& caught) {
        record_error(error, error_runtime, caught.what());
    } catch (std::logic_error const& caught) {
        record_error(error, error_logic, caught.what());
    } catch (std::exception const& caught) {
        // std::bad_alloc lands here, as it is neither a runtime_error nor a logic_error.
        record_error(error, error_standard, caught.what());
    } catch (...) {
        // Anything else would end the host in std::terminate.
        record_error(error, error_standard, unknown_exception_message);
    }
}

} // namespace nox::api
