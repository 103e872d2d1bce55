/*
 * Classifies network labels by their kind bits, names label kinds for debug output, and supplies
 * the limit on matches per sentence. The limit comes from the environment: max_results() parses it
 * at its first call and keeps it, and report_result_limit() quotes that kept value when a rule
 * reaches it. The label predicates hold no state and may be asked in any order.
 */
#include "runtime/matcher_interface.hpp"

#include "foundation/environment.hpp"
#include "foundation/logger.hpp"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

namespace nox::matcher {

namespace {

std::uint32_t kind(std::uint32_t label)
{
    return labels::kind_of(label);
}

constexpr int default_max_results = 100;

} // namespace

void MatcherInterface::match_tokens(Token* const*, Token* const*, Position const&)
{
    // A matcher whose start_token() can be non-null has to override this, or the call ends here.
    throw std::logic_error("nox::matcher::MatcherInterface::match_tokens needs a matcher with a start token.");
}

bool is_concept_begin(std::uint32_t const& label)
{
    // invalid_id has every bit set and would pass the mask, so it is ruled out first.
    return label != invalid_id && (label & 0x30000000u) == 0x30000000u;
}

bool is_capture_group(std::uint32_t const& label)
{
    return label != invalid_id && ((label & 0x60000000u) == 0x60000000u || kind(label) == labels::LABLE);
}

bool is_capture_group_begin(std::uint32_t const& label)
{
    return label != invalid_id && kind(label) == labels::CAPBEG;
}

bool is_capture_group_end(std::uint32_t const& label)
{
    return label != invalid_id && kind(label) == labels::CAPEND;
}

bool is_submatcher(std::uint32_t const& label)
{
    // The mask includes the bits of is_concept_begin, so a label accepted here passes there too:
    // 0xB0000005 passes both, 0x30000005 just the other.
    return label != invalid_id && (label & 0xB0000000u) == 0xB0000000u;
}

void forward::print_type_string(std::ostream& out, unsigned kind_value)
{
    switch (kind_value) {
    case labels::LABLE:
        out << "LABLE";
        return;
    case labels::TK:
        out << "TK";
        return;
    case labels::CNCPT:
        out << "CNCPT";
        return;
    case labels::CNCPT_BEG:
        out << "CNCPT_BEG";
        return;
    case labels::CNCPT_END:
        out << "CNCPT_END";
        return;
    case labels::ATT:
        out << "ATT";
        return;
    case labels::CAPBEG:
        out << "CAPBEG";
        return;
    case labels::CAPEND:
        out << "CAPEND";
        return;
    case labels::SHRTMATCH:
        out << "SHRTMATCH";
        return;
    case labels::ANYTK:
        out << "ANYTK";
        return;
    case labels::PROP:
        out << "PROP";
        return;
    case labels::NEGATION:
        out << "NEGATION";
        return;
    case labels::QEL_NEGATION_END:
        out << "QEL_NEGATION_END";
        return;
    default:
        out << "NEED MAPPING:x" << std::hex << kind_value;
        return;
    }
}

int get_velmor_max_results()
{
    char const* const value = std::getenv("VELMOR_MAX_RESULTS");
    if (value == nullptr) {
        return default_max_results;
    }
    char* end = nullptr;
    // "250 " gives 250 once the loop below has passed the trailing space; "12x" stops at the x and
    // falls back to the default. Blank text converts to 0, which the lower bound rejects.
    long const number = std::strtol(value, &end, 10);
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end)) != 0) {
        ++end;
    }
    // A limit below one match would stop every rule at its first match.
    if (end == value || *end != '\0' || number < 1) {
        NOX_LOG(wlog::runtime_logger_id, wlog::warning,
                "VELMOR_MAX_RESULTS \"" << value << "\" is no number of at least 1: the limit is "
                                        << default_max_results << " matches");
        return default_max_results;
    }
    // Capped before the cast, as a long may be wider than int; strtol itself gives LONG_MAX on
    // overflow.
    return number > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(number);
}

bool debug_velmor_max_results()
{
    return system::get_environment_int("VELMOR_DEBUG_MAX_RESULTS", 0) != 0;
}

void report_result_limit(std::atomic<bool>& reported, std::string const& rule_id)
{
    // exchange sets the flag and reads its old value in one step, so of several threads arriving
    // together one logs.
    if (reported.exchange(true)) {
        return;
    }
    NOX_LOG(wlog::runtime_logger_id, wlog::warning,
            "rule " << rule_id << " reached the limit of " << max_results()
                    << " matches in a sentence (VELMOR_MAX_RESULTS): further matches there are dropped");
}

int max_results()
{
    // Initialised once even under concurrent first calls; later changes to the environment have no
    // effect.
    static int const limit = [] {
        debug_velmor_max_results();
        return get_velmor_max_results();
    }();
    return limit;
}

} // namespace nox::matcher
