/*
 * Checks how OpenFst errors reach callers: as exceptions instead of ending the process. Fatal log
 * lines throw, other severities vanish, and networks marked with an error are turned into
 * exceptions by an explicit check. Label conversion is tested here too.
 */
#include "core-afst/src/log_hook.hpp"

#include <gtest/gtest.h>

#include <fst/flags.h>
#include <fst/fst.h>
#include <fst/symbol-table.h>
#include <fst/util.h>

#include "core-afst/src/network.hpp"
#include "core-afst/src/network_algorithms.hpp"

namespace {

using nox::afst::AFSTException;
using nox::afst::LogMessage;

TEST(LogHook, FatalLineThrowsWholeLine)
{
    try {
        // The exception comes only when the temporary dies at the end of the statement, after the
        // whole line was streamed.
        LogMessage("FATAL").stream() << "Compose: bad input " << 42;
        FAIL() << "no exception";
    } catch (AFSTException const& e) {
        EXPECT_EQ(std::string(e.what()), "FATAL: Compose: bad input 42\n");
    }
}

TEST(LogHook, OtherSeveritiesAreDropped)
{
    // Severity is matched with case, so "fatal" is dropped too.
    for (char const* severity : {"ERROR", "WARNING", "INFO", "fatal", "Fatal", ""}) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(LogMessage(severity).stream() << "message") << severity;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(LogHook, AFSTExceptionIsARuntimeError)
{
    try {
        nox::afst::raise_openfst_failure("Determinize", "reason");
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string(e.what()), "FATAL: Determinize: reason\n");
        EXPECT_NE(dynamic_cast<AFSTException const*>(&e), nullptr);
    }
}

TEST(LogHook, OpenFstSettingsAppliedAtLoad)
{
    // No library call before this check: the load-time initialiser ran.
    EXPECT_FALSE(FLAGS_fst_error_fatal);
    EXPECT_FALSE(FLAGS_fst_compat_symbols);
    EXPECT_FALSE(FLAGS_fst_align);
    // A value that differs from the applied one makes a second run of the body visible. The flag
    // is global, so it is reset afterwards for later tests.
    FLAGS_fst_error_fatal = true;
    nox::afst::apply_openfst_settings(); // runs its body once only
    EXPECT_TRUE(FLAGS_fst_error_fatal);
    FLAGS_fst_error_fatal = false;
}

TEST(LogHook, OpenFstErrorBecomesExceptionAndProcessGoesOn)
{
    // a:x and a:y from one state: a non-functional transducer, which
    // OpenFst cannot determinise.
    nox::afst::Network network;
    network.AddState();
    network.AddState();
    network.SetStart(0);
    network.SetFinal(1, 0);
    network.AddArc(0, fst::StdArc(2, 3, 0, 1));
    network.AddArc(0, fst::StdArc(2, 4, 0, 1));
    nox::afst::Network result;
    // With fatal errors off, the failure is only recorded in the result, so check_network must
    // follow.
    fst::Determinize(network, &result);
    EXPECT_THROW(nox::afst::check_network(result, "Determinize"), AFSTException);
    EXPECT_NO_THROW(nox::afst::check_network(network, "input"));
}

struct LabelCase {
    std::int64_t value;
    std::uint32_t bits; // expected pattern; 0 with `throws`
    bool throws;
};

TEST(NetworkLabels, ConversionKeepsThe32BitPattern)
{
    // Accepted values run from -2147483648 to 4294967294, except -1. Both -1 and 0xFFFFFFFF would
    // give the bit pattern of kNoLabel, and the remaining refused values do not fit in 32 bits.
    LabelCase const cases[] = {
        {0, 0, false},
        {5, 5, false},
        {0x80000000LL, 0x80000000u, false},
        {0x90000000LL, 0x90000000u, false},
        {-2147483648LL, 0x80000000u, false},
        {0xFFFFFFFELL, 0xFFFFFFFEu, false},
        {0xFFFFFFFFLL, 0, true},
        {-1, 0, true},
        {0x100000000LL, 0, true},
        {-2147483649LL, 0, true},
    };
    for (auto const& c : cases) {
        if (c.throws) {
            EXPECT_ANY_THROW(nox::afst::to_label(c.value)) << c.value;
        } else {
            auto const label = nox::afst::to_label(c.value);
            EXPECT_EQ(nox::afst::label_bits(label), c.bits) << c.value;
            EXPECT_NE(label, fst::kNoLabel);
        }
    }
}

} // namespace
