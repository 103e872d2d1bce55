// The identification network that scripts/make-lid.sh makes at set-up time
// from Debian word lists (build/languages/lid.fst), loaded through the
// engine: one short paragraph per covered language, the sections of a
// document in three languages, and an engine that never identifies a
// language never reading the network. Without the network a test skips and
// says so; under CI (CI=true), where the set-up must have made it, it fails.

#include "engine/engine.hpp"
#include "foundation/logger.hpp"
#include "foundation/options.hpp"
#include "segmentation/language_identifier.hpp"
#include "segmentation/lid_word_table.hpp"

#include "lid_fixture.hpp"

#include "support/log_capture.hpp"
#include "support/set_up_data.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <utf8.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;

fs::path const data_folder = VELMOR_ENGLISH_DATA_DIR;

#define REQUIRE_NETWORK() VELMOR_REQUIRE_SET_UP_FILE(data_folder / "lid.fst", "scripts/make-lid.sh")

std::shared_ptr<nox::Engine> make_engine()
{
    return std::make_shared<nox::Engine>(std::make_shared<nox::Options>(
        nlohmann::json{{"root_path", data_folder.string()}, {"zorvik", data_folder.string()}}));
}

std::shared_ptr<nox::lid::LIDStoreInterface> make_store(nox::Engine& engine)
{
    std::shared_ptr<nox::IOptions> const options =
        std::make_shared<nox::Options>(nlohmann::json{{"long_names", "false"}});
    return nox::lid::createStore(&engine, options);
}

struct Paragraph {
    char const* language;
    char const* text;
};

// One paragraph per language of the set-up's network, none of them taken
// from the word lists or the benchmark's texts.
std::vector<Paragraph> const paragraphs = {
    {"EN", "The weather was mild this morning, so we walked along the river to the old market. Most of the stalls "
           "were already open, and the bakers were selling fresh bread and small cakes."},
    {"DE", "Am Morgen war das Wetter mild, deshalb gingen wir am Fluss entlang zum alten Markt. Die meisten Stände "
           "waren schon geöffnet, und die Bäcker verkauften frisches Brot und kleine Kuchen."},
    {"FR", "Ce matin, le temps était doux, alors nous avons marché le long de la rivière jusqu'au vieux marché. La "
           "plupart des étals étaient déjà ouverts et les boulangers vendaient du pain frais et des petits gâteaux."},
    {"ES", "Esta mañana el tiempo era templado, así que caminamos junto al río hasta el viejo mercado. La mayoría de "
           "los puestos ya estaban abiertos y los panaderos vendían pan fresco y pequeños pasteles."},
    {"IT", "Questa mattina il tempo era mite, così abbiamo camminato lungo il fiume fino al vecchio mercato. La "
           "maggior parte delle bancarelle era già aperta e i fornai vendevano pane fresco e piccole torte."},
    {"PT", "Esta manhã o tempo estava ameno, por isso caminhamos ao longo do rio até ao mercado velho. A maioria das "
           "bancas já estava aberta e os padeiros vendiam pão fresco e pequenos bolos."},
    {"NL", "Vanochtend was het weer zacht, dus liepen we langs de rivier naar de oude markt. De meeste kramen waren "
           "al open en de bakkers verkochten vers brood en kleine taarten."},
    {"SV", "I morse var vädret milt, så vi gick längs floden till den gamla marknaden. De flesta stånden var redan "
           "öppna och bagarna sålde färskt bröd och små kakor."},
    {"DA", "I morges var vejret mildt, så vi gik langs floden hen til det gamle marked. De fleste boder var allerede "
           "åbne, og bagerne solgte friskt brød og små kager."},
    {"NO", "I morges var været mildt, så vi gikk langs elva til det gamle torget. De fleste bodene var allerede "
           "åpne, og bakerne solgte ferskt brød og små kaker."},
    {"PL", "Dziś rano pogoda była łagodna, więc poszliśmy wzdłuż rzeki na stary rynek. Większość straganów była już "
           "otwarta, a piekarze sprzedawali świeży chleb i małe ciastka."},
    {"UK", "Сьогодні вранці погода була м'яка, тому ми пішли вздовж річки до старого ринку. Більшість наметів уже "
           "працювала, а пекарі продавали свіжий хліб і маленькі тістечка."},
    {"BG", "Тази сутрин времето беше меко, затова вървяхме покрай реката до стария пазар. Повечето сергии вече бяха "
           "отворени, а хлебарите продаваха пресен хляб и малки сладкиши."},
    {"CA", "Aquest matí feia un temps suau, així que vam caminar al llarg del riu fins al mercat vell. La majoria de "
           "les parades ja eren obertes i els forners venien pa fresc i pastissos petits."},
    {"GA", "Bhí an aimsir bog ar maidin, mar sin shiúil muid cois na habhann go dtí an seanmhargadh. Bhí formhór na "
           "stallaí oscailte cheana féin, agus bhí na báicéirí ag díol aráin úir agus cácaí beaga."},
};

TEST(LidData, NamesTheLanguageOfAParagraphInEachCoveredLanguage)
{
    REQUIRE_NETWORK();
    auto const engine = make_engine();
    auto const store = make_store(*engine);
    for (Paragraph const& paragraph : paragraphs) {
        std::string const text = paragraph.text;
        nox::lid::SectionDetectionResult const result = store->identify_language(text.data(), text.size());
        EXPECT_EQ(result.language, paragraph.language) << text;
        EXPECT_TRUE(result.detected) << text;
    }
}

std::string paragraph_of(char const* language)
{
    auto const found = std::find_if(paragraphs.begin(), paragraphs.end(),
                                    [&](Paragraph const& p) { return std::strcmp(p.language, language) == 0; });
    return found->text;
}

TEST(LidData, CutsADocumentOfThreeLanguagesIntoItsSections)
{
    REQUIRE_NETWORK();
    auto const engine = make_engine();
    auto const store = make_store(*engine);
    std::string const german = paragraph_of("DE") + "\n\n";
    std::string const french = paragraph_of("FR") + "\n\n";
    std::string const english = paragraph_of("EN") + "\n";
    std::string const text = german + french + english;
    nlohmann::json const sections = nlohmann::json::parse(store->identify_language_sections(text.data(), text.size()));
    nlohmann::json const expected = nlohmann::json::array({
        {{"begin_offset", 0}, {"end_offset", german.size()}, {"language", "DE"}},
        {{"begin_offset", german.size()}, {"end_offset", german.size() + french.size()}, {"language", "FR"}},
        {{"begin_offset", german.size() + french.size()}, {"end_offset", text.size()}, {"language", "EN"}},
    });
    EXPECT_EQ(sections, expected);
}

// What the identifier answers when it cannot tell (as the README describes
// it): a text in no covered language, or without a known word, gets the
// default language undecided; a Latin or Cyrillic language that is not
// covered gets the covered one whose words it shares most; the first 250
// words decide a long text; and invalid UTF-8 fails wherever it is.
TEST(LidData, WhatItAnswersWhenItCannotTell)
{
    REQUIRE_NETWORK();
    auto const engine = make_engine();
    auto const store = make_store(*engine);
    std::string english_then_german;
    for (int i = 0; i < 25; ++i) {
        english_then_german += "the bakers were selling fresh bread and small cakes in the market. ";
    }
    for (int i = 0; i < 40; ++i) {
        english_then_german += "die Bäcker verkauften frisches Brot und kleine Kuchen auf dem Markt. ";
    }
    std::string english;
    while (english.size() < 14 * 1024) {
        english += paragraph_of("EN") + " ";
    }
    struct Case {
        char const* name;
        std::string text;
        char const* language; // null: invalid UTF-8 fails; "": any covered language
        bool detected;
    };
    std::set<std::string> covered;
    for (Paragraph const& paragraph : paragraphs) {
        covered.insert(paragraph.language);
    }
    std::vector<Case> const cases = {
        {"Turkish",
         "Bu sabah hava ılıktı, bu yüzden nehir boyunca eski pazara yürüdük. Tezgahların çoğu zaten açıktı ve "
         "fırıncılar taze ekmek ve küçük kekler satıyordu.",
         "EN", false},
        {"digits", "12 + 34 = 46", "EN", false},
        {"one character", "a", "EN", false},
        {"no known word", "zxqv wvtk qqxz. ", "EN", false},
        {"Russian",
         "Сегодня утром погода была мягкой, поэтому мы пошли вдоль реки к старому рынку. Большинство прилавков уже "
         "открылись, и пекари продавали свежий хлеб и маленькие пирожные.",
         "BG", true},
        {"Finnish",
         "Tänä aamuna sää oli leuto, joten kävelimme joen vartta vanhalle torille. Useimmat kojut olivat jo auki, ja "
         "leipurit myivät tuoretta leipää ja pieniä kakkuja.",
         "", true},
        {"250 English words, then German", english_then_german, "EN", true},
        {"14 KB of English, then one byte 0xFF", english + "\xFF", nullptr, false},
        {"a leading byte 0xFF", "\xFF" + english, nullptr, false},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.language == nullptr) {
            EXPECT_THROW(store->identify_language(test.text.data(), test.text.size()), utf8::exception);
            EXPECT_THROW(store->identify_language_sections(test.text.data(), test.text.size()), utf8::exception);
            continue;
        }
        nox::lid::SectionDetectionResult const result = store->identify_language(test.text.data(), test.text.size());
        if (*test.language == '\0') {
            EXPECT_EQ(covered.count(result.language), 1u) << result.language;
        } else {
            EXPECT_EQ(result.language, test.language);
        }
        EXPECT_EQ(result.detected, test.detected);
    }
}

// A short sentence is identified whatever ends it: its last word counts when
// a comma, a closing quotation mark or bracket, a colon or an ellipsis follows
// it as when a full stop does.
TEST(LidData, TheLastWordCountsWhateverFollowsIt)
{
    REQUIRE_NETWORK();
    auto const engine = make_engine();
    auto const store = make_store(*engine);
    std::vector<Paragraph> const sentences = {
        {"ES", "No lo sé todavía"},      {"IT", "Vedi sotto"},           {"DE", "Das weiß ich noch nicht"},
        {"FR", "Je ne sais pas encore"}, {"NL", "Ik weet het nog niet"}, {"PL", "Nie wiem jeszcze"},
        {"UK", "Я ще не знаю"},          {"PT", "Não sei ainda"},        {"DA", "Jeg ved det ikke endnu"},
        {"EN", "I do not know it yet"},  {"CA", "Encara no ho sé"},      {"BG", "Още не знам това"},
    };
    for (Paragraph const& sentence : sentences) {
        for (char const* end : {".", "!", "?", " ", "\n", ",", ";", ":", "»", "\"", ")", "”", "…", "\t", "'"}) {
            std::string const text = sentence.text + std::string(end);
            SCOPED_TRACE(testing::PrintToString(text));
            nox::lid::SectionDetectionResult const result = store->identify_language(text.data(), text.size());
            EXPECT_EQ(result.language, sentence.language);
            EXPECT_TRUE(result.detected);
        }
    }
}

// The engine reads "lid.fst" when an identifier is made, not before: a host
// that only analyses pays neither the time nor the memory.
TEST(LidData, AnEngineReadsTheNetworkOnlyWhenIdentifying)
{
    REQUIRE_NETWORK();
    velmor_test::LogCapture const log(nox::wlog::runtime_logger_id, nox::wlog::debug);
    auto const read_network = [&] {
        auto const texts = log.texts(nox::wlog::debug);
        return std::any_of(texts.begin(), texts.end(), [](std::string const& line) {
            return line.find("get_language_identifier_data") != std::string::npos;
        });
    };
    auto const engine = make_engine();
    auto const module =
        engine->get_language_module(std::make_shared<nox::Options>(nlohmann::json{{"language", "english"}}));
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(read_network());
    auto const store = make_store(*engine);
    EXPECT_TRUE(read_network());
}

// The set-up's network has the shape of the identifier's word table, and the
// identifier over the table decides every paragraph, every sentence of it and
// the whole document as over the general word lookup.
TEST(LidData, TheWordTableDecidesAsTheGeneralLookup)
{
    REQUIRE_NETWORK();
    auto const engine = make_engine();
    EXPECT_TRUE(nox::lid::LidWordTable(engine->get_language_identifier_network()).usable());
    std::shared_ptr<nox::IOptions> const options =
        std::make_shared<nox::Options>(nlohmann::json{{"long_names", "false"}});
    nox::lid::LIDStore fast(engine.get(), options, true);
    nox::lid::LIDStore general(engine.get(), options, false);
    std::vector<std::string> texts;
    std::string document;
    for (Paragraph const& paragraph : paragraphs) {
        std::string const text = paragraph.text;
        texts.push_back(text);
        document += text + "\n\n";
        std::size_t start = 0;
        for (std::size_t end = text.find(". "); end != std::string::npos; end = text.find(". ", start)) {
            texts.push_back(text.substr(start, end + 1 - start));
            start = end + 2;
        }
        texts.push_back(text.substr(start));
    }
    texts.push_back(document);
    for (std::string const& text : texts) {
        SCOPED_TRACE(text);
        velmor_test::expect_same_identification(fast.identify_language(text.data(), text.size()),
                                                general.identify_language(text.data(), text.size()));
    }
    EXPECT_EQ(fast.identify_language_sections(document.data(), document.size()),
              general.identify_language_sections(document.data(), document.size()));
}

} // namespace VELMOR_TEST_FILE_ID
