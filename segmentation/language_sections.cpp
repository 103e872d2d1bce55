/*
 * Cuts a text into language sections in one forward scan and writes them as JSON. The scan tracks
 * the start of the open section and of the current piece. Each cut hands the bytes since the last
 * one to the identifier, whose answer keeps the section open or closes it where that piece began.
 * The remaining bytes are identified after the loop, then weak and repeated neighbours are folded
 * in place.
 */
#include "segmentation/language_sections.hpp"

#include "foundation/language_table.hpp"
#include "foundation/string_utils.hpp"

namespace nox::lid {

namespace {

// Bytes a section holds at least before a blank line may end it.
constexpr std::size_t least_section_bytes = 18;

bool is_line_break(char byte)
{
    return byte == '\n' || byte == '\r';
}

// A UTF-8 continuation byte: cutting there would split a character.
bool is_continuation(char byte)
{
    // In 0xC3 0xA9 the second byte masks to 0x80 and is refused as a cut; 0xC3 masks to 0xC0 and
    // may start a piece.
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// Each section that is weak (probability below 0.5) or in the language of
// the kept one before it widens that one; the first section always stays.
void fold(std::vector<LidSection>& sections)
{
    if (sections.empty()) {
        return;
    }
    // Entries up to `kept` are finished while `next` runs ahead. EN 0.9, FR 0.3, EN 0.8 become one
    // EN section: FR is weak, then EN meets EN. The kept probability stays 0.9.
    std::size_t kept = 0;
    for (std::size_t next = 1; next < sections.size(); ++next) {
        LidSection& last = sections[kept];
        if (sections[next].probability < 0.5 || sections[next].language == last.language) {
            last.end = sections[next].end;
        } else {
            ++kept;
            if (kept != next) {
                sections[kept] = std::move(sections[next]);
            }
        }
    }
    sections.resize(kept + 1);
}

} // namespace

bool valid_condition(SectionDetectionResult const& result)
{
    return result.detected && result.examined > 2;
}

void update_probability(SectionDetectionResult& running, SectionDetectionResult const& piece)
{
    if (piece.probability > 0.5) {
        // The newest confident piece weighs as much as all before it: 0.6 then 0.8 gives 0.7, and
        // a further 0.9 gives 0.8.
        running.probability = (piece.probability + running.probability) * 0.5;
    }
    running.examined = piece.examined;
    running.matched = piece.matched;
}

namespace detail {

std::vector<LidSection> find_sections(LIDStoreInterface& identifier, std::string const& default_language,
                                      char const* text, std::size_t length)
{
    std::vector<LidSection> sections;
    if (length == 0) {
        return sections;
    }
    std::string language; // of the section being built
    std::size_t section_start = 0;
    SectionDetectionResult running;
    std::size_t piece_start = 0;
    std::size_t line_breaks = 0;
    for (std::size_t pos = 0; pos < length; ++pos) {
        char const byte = text[pos];
        if (is_line_break(byte)) {
            ++line_breaks;
            continue;
        }
        // The length counts from the section's start, so a short piece late in a long section is
        // still cut. Breaks met too early stay counted: after a blank line at byte 5 of the first
        // section, the cut can come at byte 19.
        if (line_breaks < 2 || pos - section_start <= least_section_bytes || is_continuation(byte)) {
            continue;
        }
        SectionDetectionResult piece = identifier.identify_language(text + piece_start, pos - piece_start);
        if (!valid_condition(piece)) {
            running.probability += piece.probability;
        } else if (language.empty()) {
            // The section's start is left alone, so undecided pieces before the first decision
            // join its section. The code is copied before the piece is moved away.
            language = piece.language;
            running = std::move(piece);
        } else if (piece.language == language) {
            update_probability(running, piece);
        } else {
            // Ends at the differing piece's start, not at `pos`: that piece opens the next
            // section, which keeps the sections contiguous.
            sections.push_back({language, section_start, piece_start, running.probability});
            language = piece.language;
            running = std::move(piece);
            section_start = piece_start;
        }
        piece_start = pos;
        line_breaks = 0;
    }

    // Never empty, since a cut lies on a byte of the text and that byte remains.
    SectionDetectionResult const piece = identifier.identify_language(text + piece_start, length - piece_start);
    // Nothing was decided in the loop, so the section still starts at byte 0.
    if (language.empty()) {
        language = piece.language.empty() ? default_language : piece.language;
    }
    if (piece.language == language || !valid_condition(piece)) {
        update_probability(running, piece);
        sections.push_back({language, section_start, length, running.probability});
    } else {
        sections.push_back({language, section_start, piece_start, running.probability});
        sections.push_back({piece.language, piece_start, length, piece.probability});
    }
    fold(sections);
    return sections;
}

std::string write_sections(std::vector<LidSection> const& sections, char const* text, bool long_names, bool with_text)
{
    std::string json = "[";
    for (LidSection const& section : sections) {
        if (json.size() > 1) {
            json += ',';
        }
        json += "{\"begin_offset\":";
        json += std::to_string(section.begin);
        json += ",\"end_offset\":";
        json += std::to_string(section.end);
        json += ",\"language\":\"";
        // Codes come from the options and from the network: escaped, so no
        // value can break the JSON.
        json::append_escaped(json, long_names ? language::longname(section.language, false) : section.language);
        json += '"';
        if (with_text) {
            json += ",\"text\":\"";
            json::append_escaped(json, std::string_view(text + section.begin, section.end - section.begin));
            json += '"';
        }
        json += '}';
    }
    json += ']';
    return json;
}

} // namespace detail

std::string LIDStore::identify_language_sections(char const* text, std::size_t length)
{
    return detail::write_sections(detail::find_sections(*this, default_language_, text, length), text, long_names_,
                                  section_data_);
}

} // namespace nox::lid
