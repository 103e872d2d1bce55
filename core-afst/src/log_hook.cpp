#include "core-afst/src/log_hook.hpp"

#include <fst/flags.h>
#include <fst/fst.h>
#include <fst/symbol-table.h>
#include <fst/util.h>

namespace nox::afst {

LogMessage::LogMessage(std::string const& severity) : fatal_(severity == "FATAL")
{
    stream_ << severity << ": ";
}

LogMessage::~LogMessage() noexcept(false)
{
    stream_ << stream_.widen('\n');
    stream_.flush();
    if (fatal_) {
        throw AFSTException(stream_.str());
    }
}

void apply_openfst_settings()
{
    // A function-local static: initialised exactly once, under the
    // compiler's guard, whoever calls first.
    static bool const applied = [] {
        FLAGS_fst_error_fatal = false;
        FLAGS_fst_compat_symbols = false;
        FLAGS_fst_align = false;
        return true;
    }();
    (void)applied;
}

void raise_openfst_failure(std::string const& operation, std::string const& reason)
{
    LogMessage("FATAL").stream() << operation << ": " << reason;
    // Not reached: a FATAL line throws when it ends.
    throw AFSTException("FATAL: " + operation + ": " + reason + "\n");
}

namespace {
// Applied while the library loads; entry points apply it again for callers
// that run before this unit's initialisers.
struct ApplyAtLoad {
    ApplyAtLoad() { apply_openfst_settings(); }
} const apply_at_load;
} // namespace

} // namespace nox::afst
