/*
 * Reads the three probability tables of a part-of-speech model from a store and lays them out for
 * quick look-up. load() fetches one row at a time and parses its lines into hash maps, then
 * derives two flat structures from them: an open-addressing table of words with their tags, and
 * arrays over a dense renumbering of the tag ids. Each derived structure must be built after the
 * maps it reads. A store that cannot be read gives an empty model, while a missing row raises an
 * exception. load_shared() puts a process-wide cache in front and keeps empty models out of it.
 */
#include "segmentation/hmm_model.hpp"

#include "core-afst/src/files_store.hpp"
#include "foundation/exception.hpp"
#include "foundation/word_hash.hpp"
#include "foundation/logger.hpp"
#include "foundation/pos_table.hpp"
#include "foundation/shared_objects.hpp"

#include <cstdlib>

namespace nox::core::hmm {

namespace {

namespace store = afst::serialization;

// Calls `line(text)` for every line of `data`; a final line feed ends the data
// without another line.
template <typename Line>
void for_each_line(std::string_view data, Line&& line)
{
    while (!data.empty()) {
        std::size_t const end = data.find('\n');
        line(data.substr(0, end));
        // Stopping here is needed: npos + 1 wraps to 0, so remove_prefix would remove nothing and
        // the loop would never end.
        if (end == std::string_view::npos) {
            break;
        }
        data.remove_prefix(end + 1);
    }
}

// The number at the start of `field` as strtod reads it (leading blanks
// skipped, trailing text ignored, no number is 0). The row's bytes are not
// NUL-terminated, so the field is copied first.
float probability(std::string_view field, std::string& buffer)
{
    buffer.assign(field.data(), field.size());
    return static_cast<float>(std::strtod(buffer.c_str(), nullptr));
}

// The returned view points into `row`, so it is valid only while `row` lives and until the next
// call refills it.
std::string_view row_data(sqlite3* db, std::string const& key, store::BinaryRow& row)
{
    row = store::get_binary_data(db, key);
    return std::string_view(row.second.data(), row.second.size());
}

[[noreturn]] void missing(char const* what)
{
    std::ostringstream message;
    message << "Cannot find " << what << " resource in hmm file.";
    throw Exception(message);
}

} // namespace

// Gives the slot that holds `word`, or the free slot where it belongs. slots_ must not be empty:
// the mask needs a power of two, and the probe ends only because at least half the slots are free.
// The stored hash is compared first, so that texts are compared only when the full hashes agree.
std::size_t WordEmissions::slot_of(std::string_view word, std::uint64_t& hash) const
{
    hash = word_hash(word);
    std::size_t const mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (slots_[at].count != 0) {
        Slot const& slot = slots_[at];
        if (slot.hash == hash && same_word(std::string_view(text_.data() + slot.word, slot.length), word)) {
            break;
        }
        at = (at + 1) & mask;
    }
    return at;
}

void WordEmissions::build(EmissionTable const& emission)
{
    // Grouped by word first: the emissions of a word lie side by side.
    std::unordered_map<std::string_view, std::vector<std::pair<std::string_view, float>>> by_word;
    for (auto const& [key, probability] : emission) {
        // The last "^^" splits the key, so a word may itself hold carets: "^^^Nn" gives the word
        // "^" and the tag "Nn". The views in by_word point into the keys of `emission`, which must
        // stay unchanged until the build ends.
        std::size_t const at = key.rfind("^^");
        if (at != std::string::npos) {
            std::string_view const whole(key);
            by_word[whole.substr(0, at)].emplace_back(whole.substr(at + 2), probability);
        }
    }
    // Doubling keeps a power of two with at most half the slots used: 8 words fit in 16 slots, 9
    // words need 32.
    std::size_t capacity = 16;
    while (capacity < 2 * by_word.size()) {
        capacity *= 2;
    }
    slots_.assign(capacity, Slot());
    emissions_.clear();
    text_.clear();
    words_ = by_word.size();
    for (auto const& [word, tags] : by_word) {
        std::uint64_t hash = 0;
        // The word is not in the table yet, so this is a free slot. The offsets are taken before
        // the word, its tags and their texts are appended, and so mark where each begins. Every
        // word here has at least one tag, which keeps count above 0 and the slot marked as used.
        Slot& slot = slots_[slot_of(word, hash)];
        slot = {hash, static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(word.size()),
                static_cast<std::uint32_t>(emissions_.size()), static_cast<std::uint32_t>(tags.size())};
        text_.append(word);
        for (auto const& [tag, probability] : tags) {
            emissions_.push_back({language::pos_table::id(std::string(tag)), probability,
                                  static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(tag.size())});
            text_.append(tag);
        }
    }
}

WordEmissions::Row WordEmissions::find(std::string_view word) const
{
    // An unbuilt table has no slots to probe, so slot_of must not be reached. The pointers of a
    // returned row hold until the next build().
    if (words_ == 0) {
        return {};
    }
    std::uint64_t hash = 0;
    Slot const& slot = slots_[slot_of(word, hash)];
    if (slot.count == 0) {
        return {};
    }
    Emission const* const first = emissions_.data() + slot.first;
    return {first, first + slot.count};
}

float const* WordEmissions::probability(Row row, std::uint32_t tag, std::string_view text) const
{
    for (Emission const* at = row.begin; at != row.end; ++at) {
        if (at->tag == tag && (tag != 0 || std::string_view(text_.data() + at->text, at->length) == text)) {
            return &at->probability;
        }
    }
    return nullptr;
}

void DenseTables::build(StartTable const& start, TransitionTableResource const& transition, float unseen)
{
    numbers_.assign(slots, 0);
    start_.clear();
    transitions_.clear();
    size_ = 0;
    // Numbering starts at 1 because 0 stands for ids that no table names.
    std::size_t count = 1;
    bool usable = true;
    auto const add = [&](std::uint32_t id) {
        // Id 0x20005 has group 2 and number 5, so its slot is (1 + 1) * 64 + 5 = 133. An id of
        // another form gives a slot past the end and makes the dense form unusable as a whole.
        std::size_t const slot = slot_of(id);
        if (slot >= numbers_.size()) {
            usable = false;
        } else if (numbers_[slot] == 0) {
            numbers_[slot] = static_cast<std::uint16_t>(count++);
        }
    };
    for (auto const& entry : start) {
        add(entry.first);
    }
    for (auto const& entry : transition) {
        add(static_cast<std::uint32_t>(entry.first >> 32));
        add(static_cast<std::uint32_t>(entry.first & 0xFFFFFFFFu));
    }
    if (!usable) {
        numbers_.clear();
        return;
    }
    size_ = count;
    // Everything starts as unseen and only pairs named by a table are overwritten, so row and
    // column 0 keep that value. The square grows fast: 60 tags make 61 * 61 = 3721 floats.
    start_.assign(size_, unseen);
    transitions_.assign(size_ * size_, unseen);
    for (auto const& [id, probability] : start) {
        start_[number(id)] = probability;
    }
    for (auto const& [key, probability] : transition) {
        std::uint32_t const from = number(static_cast<std::uint32_t>(key >> 32));
        std::uint32_t const to = number(static_cast<std::uint32_t>(key & 0xFFFFFFFFu));
        transitions_[from * size_ + to] = probability;
    }
}

namespace detail {

// `second` must fit in 32 bits, or its upper bits would mix with the first id. Ids 0x10002 and
// 0x10003 give 0x1000200010003, which DenseTables::build splits again the same way.
std::uint64_t make_transition_id(std::uint64_t first, std::uint64_t second)
{
    return (first << 32) | second;
}

void load_probalitity_table(StartTable& table, std::string_view data)
{
    std::string buffer;
    for_each_line(data, [&](std::string_view line) {
        std::size_t const tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return;
        }
        std::uint32_t const id = language::pos_table::id(std::string(line.substr(0, tab)));
        table.emplace(id, probability(line.substr(tab + 1), buffer));
    });
}

void load_emission_table(EmissionTable& table, std::string_view data)
{
    std::string buffer;
    for_each_line(data, [&](std::string_view line) {
        std::size_t const tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return;
        }
        std::string key(line.substr(0, tab));
        // Testing for the key first spares a repeated key the parsing of its number; the value
        // already stored stays.
        if (table.find(key) == table.end()) {
            table.emplace(std::move(key), probability(line.substr(tab + 1), buffer));
        }
    });
}

void load_transition_table(TransitionTableResource& table, std::string_view data)
{
    std::string buffer;
    for_each_line(data, [&](std::string_view line) {
        std::size_t const first_tab = line.find('\t');
        if (first_tab == std::string_view::npos) {
            return;
        }
        // In "Nn-Std", tab, "Punct", tab, "0.25" the tabs are at 6 and 12, so the second tag
        // starts at 7 and has 12 - 6 - 1 = 5 characters.
        std::size_t const second_tab = line.find('\t', first_tab + 1);
        if (second_tab == std::string_view::npos) {
            return;
        }
        std::uint32_t const first = language::pos_table::id(std::string(line.substr(0, first_tab)));
        std::uint32_t const second =
            language::pos_table::id(std::string(line.substr(first_tab + 1, second_tab - first_tab - 1)));
        table.emplace(make_transition_id(first, second), probability(line.substr(second_tab + 1), buffer));
    });
}

} // namespace detail

Resource load(std::string const& path)
{
    // A store that cannot be opened or read turns tagging off; the host
    // learns it from the log, not from worse tags.
    try {
        std::shared_ptr<sqlite3> const db = store::open_shared_db_read(path);
        Resource resource;
        // One row buffer serves all three reads, so each text must be parsed before the next
        // row_data call replaces it.
        store::BinaryRow row;
        std::string_view data = row_data(db.get(), "start-hmm", row);
        if (data.empty()) {
            missing("start");
        }
        detail::load_probalitity_table(resource.start, data);
        data = row_data(db.get(), "emission-hmm", row);
        if (data.empty()) {
            missing("emission");
        }
        detail::load_emission_table(resource.emission, data);
        resource.emission_by_word.build(resource.emission);
        data = row_data(db.get(), "transmission-hmm", row);
        if (data.empty()) {
            missing("transmission");
        }
        detail::load_transition_table(resource.transition, data);
        resource.dense.build(resource.start, resource.transition, resource.unseen);
        return resource;
    } catch (store::FileFormatException const& error) {
        NOX_LOG(wlog::runtime_logger_id, wlog::warning,
                "[HMM] The model " << path << " cannot be read, tagging is off: " << error.what());
        // Returning a new Resource drops tables that were filled before the error, so a model is
        // never half loaded this way. The exception of missing() is not turned into an empty model
        // here.
        return Resource();
    }
}

std::shared_ptr<Resource const> load_shared(std::string const& path)
{
    static SharedFiles<Resource const> models;
    // A model that could not be read is not kept: every language load that
    // meets it logs its own warning.
    std::shared_ptr<Resource const> unread;
    std::shared_ptr<Resource const> model = models.get(path, [&]() -> std::shared_ptr<Resource const> {
        auto loaded = std::make_shared<Resource const>(load(path));
        // With all three tables empty the model goes out through `unread`, and the null result
        // tells the code below to use it.
        if (loaded->start.empty() && loaded->emission.empty() && loaded->transition.empty()) {
            unread = std::move(loaded);
            return nullptr;
        }
        return loaded;
    });
    return model != nullptr ? model : unread;
}

} // namespace nox::core::hmm
