/*
 * Finds or creates the one stream collection a document holds, so that callers working on the same
 * document share and change a single object rather than copies of it.
 */
#include "runtime/stream_collection.hpp"

#include "document/blackboard.hpp"

namespace nox {

std::shared_ptr<stream_collection_type> get_stream_collection(Blackboard& document)
{
    auto& slot = document.extensions["asi"];
    if (slot == nullptr) {
        auto collection = std::make_shared<stream_collection_type>();
        for (std::size_t index = 0; index < collection->size(); ++index) {
            (*collection)[index].type = static_cast<text_stream_type>(index);
        }
        slot = collection;
    }
    return std::static_pointer_cast<stream_collection_type>(slot);
}

} // namespace nox
