/*
 * Stores model texts as rows of a FILES table, one row per URI, and supplies a small set of such
 * rows.
 */
#include "support/hmm_store.hpp"

#include "core-afst/src/files_store.hpp"

#include <stdexcept>

namespace velmor_test {

void write_hmm_file(std::filesystem::path const& file, HmmRows const& rows)
{
    namespace store = nox::afst::serialization;
    auto db = store::open_file(file);
    if (!store::create_cbf_table(db.get())) {
        throw std::runtime_error("cannot create the FILES table in " + file.string());
    }
    for (auto const& [uri, data] : rows) {
        store::store_binary_data(db.get(), uri, "", data.data(), data.size());
    }
}

HmmRows small_hmm_rows()
{
    // Fields are separated by tabs and lines end with a newline; the two start values add up to 1
    // (0.75 + 0.25).
    return {{"start-hmm", "Nn\t0.75\nV\t0.25\n"},
            {"emission-hmm", "dog^^Nn\t0.5\ndummy^^V\t0.125\n"},
            {"transmission-hmm", "Nn\tV\t0.5\nV\tNn\t0.25\n"}};
}

} // namespace velmor_test
