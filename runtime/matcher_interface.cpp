#include "runtime/matcher_interface.hpp"

#include "foundation/environment.hpp"

#include <ostream>
#include <stdexcept>

namespace nox::matcher {

namespace {

std::uint32_t kind(std::uint32_t label)
{
    return labels::kind_of(label);
}

} // namespace

void MatcherInterface::match_tokens(Token* const*, Token* const*, Position const&)
{
    throw std::logic_error("nox::matcher::MatcherInterface::match_tokens needs a matcher with a start token.");
}

bool is_concept_begin(std::uint32_t const& label)
{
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
    return system::get_environment_int("VELMOR_MAX_RESULTS", 100);
}

bool debug_velmor_max_results()
{
    return system::get_environment_int("VELMOR_DEBUG_MAX_RESULTS", 0) != 0;
}

int max_results()
{
    static int const limit = [] {
        debug_velmor_max_results();
        return get_velmor_max_results();
    }();
    return limit;
}

} // namespace nox::matcher
