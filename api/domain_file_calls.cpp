// The C calls that name a domain's files: the database of a loaded domain,
// and the concept names of a domain file given by name.

#include "api/c_arguments.hpp"
#include "api/error_guard.hpp"
#include "engine/domain_info.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"
#include "nox_api.h"
#include "runtime/domain.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/domain_loader.hpp"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using nox::api::guarded;

namespace {

// The names of the domain `name` as the listings give them: ascending.
std::vector<std::string> domain_concepts(char const* name)
{
    std::string const file = nox::get_domain_filename(nox::api::required_text(name, "domain name"));
    // The resolved file is one name, whatever it holds.
    return nox::core::get_domain_file_list_concepts(file, false);
}

// The int form of a caller buffer: the text is written when the capacity
// exceeds `needed`, else `*length` becomes needed + 1, which suffices.
int copy_counted(std::string const& text, long long needed, char* buffer, int* length)
{
    if (needed + 1 > INT_MAX) {
        nox::raise("The concept names of the domain exceed " + std::to_string(INT_MAX) + " bytes.");
    }
    if (*length <= needed) {
        *length = static_cast<int>(needed + 1);
        return 0;
    }
    nox::api::require_output(buffer, "buffer");
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *length = static_cast<int>(text.size());
    return 1;
}

} // namespace

extern "C" {

VELMOR_API int nox_api_domain_filename(nox_object* domain, char* buffer, size_t* length, nox_exception* error)
{
    return guarded(error, 0, [&] {
        auto& handle = nox::api::domain_handle(domain, nox::api::domain_not_initialized);
        nox::api::require_output(length, "length");
        std::string const& name = handle.domain->facade->get_sqlite_filename();
        return nox::api::copy_sized(name, buffer, length);
    });
}

VELMOR_API int nox_api_get_domain_concepts(const char* domain, char* buffer, int* length, nox_exception* error)
{
    if (length == nullptr) {
        return 0;
    }
    return guarded(error, 0, [&] {
        // Escaped as the result writer escapes texts; plain names are
        // unchanged. The count is over the escaped names.
        std::string text = "[";
        long long needed = 2;
        for (std::string const& name : domain_concepts(domain)) {
            if (text.size() > 1) {
                text += ',';
            }
            std::size_t const before = text.size();
            text += '"';
            nox::json::append_escaped(text, name);
            text += '"';
            needed += static_cast<long long>(text.size() - before) + 1;
        }
        text += ']';
        return copy_counted(text, needed, buffer, length);
    });
}

VELMOR_API int nox_api_get_domain_concept_list(const char* domain, char* buffer, int* length, nox_exception* error)
{
    if (length == nullptr) {
        return 0;
    }
    return guarded(error, 0, [&] {
        std::vector<std::string> const names = domain_concepts(domain);
        long long needed = 0;
        for (std::string const& name : names) {
            needed += static_cast<long long>(name.size()) + 1;
        }
        return copy_counted(nox::string::join(names, ","), needed, buffer, length);
    });
}

} // extern "C"
