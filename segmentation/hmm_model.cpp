#include "segmentation/hmm_model.hpp"

#include "core-afst/src/files_store.hpp"
#include "foundation/exception.hpp"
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

namespace detail {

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
        for (auto const& [key, probability] : resource.emission) {
            std::size_t const at = key.rfind("^^");
            if (at != std::string::npos) {
                resource.emission_by_word[key.substr(0, at)].emplace_back(key.substr(at + 2), probability);
            }
        }
        data = row_data(db.get(), "transmission-hmm", row);
        if (data.empty()) {
            missing("transmission");
        }
        detail::load_transition_table(resource.transition, data);
        return resource;
    } catch (store::FileFormatException const& error) {
        NOX_LOG(wlog::runtime_logger_id, wlog::warning,
                "[HMM] The model " << path << " cannot be read, tagging is off: " << error.what());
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
        if (loaded->start.empty() && loaded->emission.empty() && loaded->transition.empty()) {
            unread = std::move(loaded);
            return nullptr;
        }
        return loaded;
    });
    return model != nullptr ? model : unread;
}

} // namespace nox::core::hmm
