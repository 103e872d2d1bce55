#pragma once
// The trace records of the domain lexicon lookup (debug word
// "stream_lookup"), written to standard error when a record ends:
//   {"msg": text[, "endl": true]}          the text, a line end with "endl";
//   {"action": "lookup", "input", "word"}   "[<input>]:<word>";
//   {"action": "result", "end_match_offset", "uri", "total"}
//                                          "[result]:" and three " - " lines;
//   any other action                        " <key>:<value>" per entry.
// A record with neither "msg" nor "action" writes nothing.

#include "foundation/inline_logger.hpp"

namespace nox {

class LexiconLogger : public log::inline_logger::BaseLogger {
public:
    LexiconLogger() = default;
    ~LexiconLogger() override;
};

} // namespace nox
