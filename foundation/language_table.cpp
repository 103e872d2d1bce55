/*
 * Translates between language codes and names with tables built once from a literal row list. The
 * code-to-name map is filled first, and the reverse map and the code set are derived from it, so
 * that order must stay. The lookup functions reach the tables through tables() and never change
 * them, so they need no lock. longname is the one function that also consults the file system,
 * which makes its answer depend on more than the tables.
 */
#include "foundation/language_table.hpp"

#include <filesystem>
#include <utility>

namespace nox::language {

namespace {

// Gives a reference to a static text because get_code returns by reference; a temporary would be
// gone before the caller could read it.
std::string const& not_supported()
{
    static std::string const text("not-supported");
    return text;
}

struct Tables {
    std::map<std::string, std::string> code_to_name;
    // Smaller than code_to_name, because codes that share a name leave one entry here.
    std::map<std::string, std::string> name_to_code;
    std::map<std::string, std::string> genitives;
    // The keys of code_to_name, including codes such as DK that get_code never returns.
    std::set<std::string> codes;

    Tables()
    {
        // (code, name); the first row of a code wins, so the last four rows
        // have no effect.
        static std::pair<char const*, char const*> const rows[] = {
            {"AA", "afar"},
            {"AB", "abkhazian"},
            {"AE", "avestan"},
            {"AF", "afrikaans"},
            {"AK", "akan"},
            {"AM", "amharic"},
            {"AN", "aragonese"},
            {"AR", "arabic"},
            {"AS", "assamese"},
            {"AV", "avaric"},
            {"AY", "aymara"},
            {"AZ", "azerbaijani"},
            {"BA", "bashkir"},
            {"BE", "belarusian"},
            {"BG", "bulgarian"},
            {"BH", "bihari"},
            {"BI", "bislama"},
            {"BM", "bambara"},
            {"BN", "bengali"},
            {"BO", "tibetan"},
            {"BR", "breton"},
            {"BS", "bosnian"},
            {"CA", "catalan"},
            {"CE", "chechen"},
            {"CH", "chamorro"},
            {"CO", "corsican"},
            {"CR", "cree"},
            {"CS", "czech"},
            {"CV", "chuvash"},
            {"CY", "welsh"},
            {"DA", "danish"},
            {"DE", "german"},
            {"DK", "danish"},
            {"DV", "divehi"},
            {"DZ", "dzongkha"},
            {"EE", "ewe"},
            {"EL", "greek"},
            {"EN", "english"},
            {"EO", "esperanto"},
            {"ES", "spanish"},
            {"ET", "estonian"},
            {"EU", "basque"},
            {"FA", "persian-farsi"},
            {"FF", "fula"},
            {"FI", "finnish"},
            {"FJ", "fijian"},
            {"FO", "faroese"},
            {"FR", "french"},
            {"FY", "frisian"},
            {"GA", "irish"},
            {"GD", "gaelic-scottish"},
            {"GL", "galician"},
            {"GN", "guarani"},
            {"GU", "gujarati"},
            {"GV", "gaelic-manx"},
            {"HA", "hausa"},
            {"HE", "hebrew"},
            {"HI", "hindi"},
            {"HO", "hiri-motu"},
            {"HR", "croatian"},
            {"HT", "haitian-creole"},
            {"HU", "hungarian"},
            {"HY", "armenian"},
            {"HZ", "herero"},
            {"IA", "interlingua"},
            {"ID", "indonesian"},
            {"IE", "interlingue"},
            {"IG", "igbo"},
            {"II", "nuosu"},
            {"IK", "inupiak"},
            {"IO", "ido"},
            {"IS", "icelandic"},
            {"IT", "italian"},
            {"IU", "inuktitut"},
            {"JA", "japanese"},
            {"JV", "javanese"},
            {"KA", "georgian"},
            {"KG", "kongo"},
            {"KI", "kikuyu"},
            {"KJ", "kwanyama"},
            {"KK", "kazakh"},
            {"KL", "greenlandic"},
            {"KM", "khmer"},
            {"KN", "kannada"},
            {"KO", "korean"},
            {"KR", "kanuri"},
            {"KS", "kashmiri"},
            {"KU", "kurdish"},
            {"KV", "komi"},
            {"KW", "cornish"},
            {"KY", "kyrgyz"},
            {"LA", "latin"},
            {"LB", "luxembourgish"},
            {"LG", "luganda-ganda"},
            {"LI", "limburgish"},
            {"LN", "lingala"},
            {"LO", "lao"},
            {"LT", "lithuanian"},
            {"LU", "luga-katanga"},
            {"LV", "latvian"},
            {"MG", "malagasy"},
            {"MH", "marshallese"},
            {"MI", "maori"},
            {"MK", "macedonian"},
            {"ML", "malayalam"},
            {"MN", "mongolian"},
            {"MO", "moldavian"},
            {"MR", "marathi"},
            {"MS", "malay"},
            {"MT", "maltese"},
            {"MY", "burmese"},
            {"NA", "nauru"},
            {"ND", "northern-ndebele"},
            {"NE", "nepali"},
            {"NG", "ndonga"},
            {"NL", "dutch"},
            {"NO", "norwegian"},
            {"NR", "southern ndebele"},
            {"NV", "navajo"},
            {"NY", "chichewa"},
            {"OC", "occitan"},
            {"OJ", "ojibwe"},
            {"OM", "oromo"},
            {"OR", "oriya"},
            {"OS", "ossetian"},
            {"PA", "punjabi"},
            {"PI", "pāli"},
            {"PL", "polish"},
            {"PO", "portuguese"},
            {"PS", "pashto"},
            {"PT", "portuguese"},
            {"QU", "quechua"},
            {"RM", "romansh"},
            {"RN", "kirundi"},
            {"RO", "romanian"},
            {"RU", "russian"},
            {"RW", "rwanda"},
            {"SA", "sanskrit"},
            {"SD", "sindhi"},
            {"SE", "sami"},
            {"SG", "sango"},
            {"SH", "serbo-croatian"},
            {"SI", "sinhalese"},
            {"SK", "slovak"},
            {"SL", "slovenian"},
            {"SM", "samoan"},
            {"SN", "shona"},
            {"SO", "somali"},
            {"SQ", "albanian"},
            {"SR", "serbian"},
            {"SS", "siswati"},
            {"ST", "sesotho"},
            {"SU", "sundanese"},
            {"SV", "swedish"},
            {"SW", "swahili-kiswahili"},
            {"TA", "tamil"},
            {"TE", "telugu"},
            {"TG", "tajik"},
            {"TH", "thai"},
            {"TI", "tigrinya"},
            {"TK", "turkmen"},
            {"TL", "tagalog"},
            {"TN", "setswana"},
            {"TO", "tonga"},
            {"TR", "turkish"},
            {"TS", "tsonga"},
            {"TT", "tatar"},
            {"TW", "twi"},
            {"TY", "tahitian"},
            {"UG", "uyghur"},
            {"UK", "ukrainian"},
            {"UR", "urdu"},
            {"UZ", "uzbek"},
            {"VE", "venda"},
            {"VI", "vietnamese"},
            {"VO", "volapük"},
            {"WA", "wallon"},
            {"WO", "wolof"},
            {"XH", "xhosa"},
            {"YI", "yiddish"},
            {"YO", "yoruba"},
            {"ZA", "zhuang-chuang"},
            {"ZH", "chinese"},
            {"ZH-HANS", "chinese-simplified"},
            {"ZH-HANT", "chinese-traditional"},
            {"ZU", "zulu"},
            {"KL", "kalaallisut"},
            {"GV", "manx"},
            {"II", "sichuan yi"},
            {"SS", "swati"},
        };
        for (auto const& [code, name] : rows) {
            // emplace keeps an existing entry: KL stays "greenlandic" when the later "kalaallisut"
            // row arrives. That second name therefore never reaches name_to_code and is not a
            // known language. Assigning with operator[] would let the last row win instead.
            code_to_name.emplace(code, name);
        }
        // In code order, the first code of each name (danish -> DA, not DK).
        for (auto const& [code, name] : code_to_name) {
            // The map iterates in ascending code order and emplace again keeps the first, so a
            // shared name gets its lowest code: "portuguese" gives PO, not PT.
            name_to_code.emplace(name, code);
            codes.insert(code);
        }
        // These must be spelt exactly as in the rows above, since get_genitive_form looks up the
        // name without converting it.
        for (char const* name : {"danish", "norwegian", "german", "dutch", "swedish"}) {
            genitives.emplace(name, "s");
        }
    }
};

Tables const& tables()
{
    // A function-local static is built on first use, under the language's own lock, so a static
    // initialiser in another source file can call in before this file's own initialisers have run.
    static Tables const instance;
    return instance;
}

// Builds the tables while the library loads; later calls only read them.
[[maybe_unused]] Tables const& load_time_tables = tables();

// Changes ASCII letters only, whatever the locale. Bytes of multi-byte UTF-8 characters pass
// through, so "Volapük" becomes "volapük" and matches its row, while "VOLAPÜK" becomes "volapÜk"
// and does not.
std::string ascii_case(std::string text, bool upper)
{
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!upper && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

std::map<std::string, std::string> const& language_map()
{
    return tables().code_to_name;
}

// The same map object as language_map gives, not a copy.
std::map<std::string, std::string> const& get_language_map()
{
    return tables().code_to_name;
}

std::set<std::string> const& get_language_codes()
{
    return tables().codes;
}

// The tests run in a fixed order: two-byte text, existing file, then name. "Da" becomes "DA" and
// gives "danish". "ZH-HANS" has seven bytes, so it is not tried as a code: unless a file has that
// name, it comes back as "zh-hans", or "not-supported" with check set.
std::string longname(std::string const& text, bool check)
{
    auto const& names = tables().code_to_name;
    // Two-byte text never gets past this branch, so a file with a two-byte name is not found, and
    // an unknown code is refused even when check is false.
    if (text.size() == 2) {
        auto const found = names.find(ascii_case(text, true));
        return found == names.end() ? not_supported() : found->second;
    }
    // With an error code the file test does not throw; a path that cannot be examined counts as no
    // file and is treated as a name.
    std::error_code ignored;
    // A relative path is resolved against the current directory, so a file called "Danish" there
    // takes precedence over the language and keeps its capital. A directory does not count.
    if (std::filesystem::is_regular_file(text, ignored)) {
        return text;
    }
    // Lower-casing waits until after the file test, because a path must come back exactly as
    // given.
    std::string lower = ascii_case(text, false);
    if (check && tables().name_to_code.count(lower) == 0) {
        return not_supported();
    }
    return lower;
}

// Matches the exact spelling: "danish" gives "DA" but "Danish" gives "not-supported", so pass the
// name through longname first.
std::string const& get_code(std::string const& name)
{
    auto const& codes = tables().name_to_code;
    auto const found = codes.find(name);
    return found == codes.end() ? not_supported() : found->second;
}

// Tests names, not codes, so "da" is unknown. "not-supported" is no row's name either, so a result
// of longname can be tested here.
bool is_known_language(std::string const& name)
{
    return tables().name_to_code.count(name) != 0;
}

std::string const& get_genitive_form(std::string const& name)
{
    // Static so that the reference returned for a name without an entry stays valid.
    static std::string const none;
    auto const& genitives = tables().genitives;
    auto const found = genitives.find(name);
    return found == genitives.end() ? none : found->second;
}

} // namespace nox::language
