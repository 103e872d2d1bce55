#pragma once
// The identification network read once into the form the identifier walks:
// per state its letter arcs sorted by code point, and the answers of the
// state a word ends in already decoded into (language, score) pairs. The
// identifier then looks a word up with one array step per code point and no
// text assembly, string parsing or string comparison, where the general word
// lookup assembles, sorts and parses answer texts for every word.
//
// Only a network that the general word walk would walk deterministically gets
// the table: every arc either reads a plain label (its first code point), writes
// nothing and leads to a state that is not final, with no two such arcs of a
// state on one code point; or it is an "EPS"/"eps" arc into a final state
// without arcs, writing a plain text or nothing. For any other network the
// table is not usable and the identifier keeps the general lookup. Over a
// usable table a word has exactly the answers the general walk gives.
//
// Made once per prepared network and shared read-only by every identifier
// over it, on any number of threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nox {
namespace afst {
class PreparedNetwork;
}

namespace lid {

class LidWordTable {
public:
    // One distinct answer text of two or more bytes: its first two bytes as a
    // code (an index into codes()) and the rest read as strtol reads it, cut
    // to 32 bits.
    struct Answer {
        std::uint32_t code;
        std::int32_t score;
    };

    // Reads the network; a network of another shape gives a table that is
    // not usable.
    explicit LidWordTable(std::shared_ptr<afst::PreparedNetwork const> network);

    LidWordTable(LidWordTable const&) = delete;
    LidWordTable& operator=(LidWordTable const&) = delete;

    bool usable() const { return usable_; }
    // The network the table was read from.
    std::shared_ptr<afst::PreparedNetwork const> const& network() const { return network_; }
    // The distinct codes of the answers, in ascending byte order.
    std::vector<std::string> const& codes() const { return codes_; }

    // Walks the UTF-8 word [begin, end): true when the general walk would
    // find any answer, with the answers of two or more bytes in [first, last)
    // (possibly none). Invalid UTF-8 raises the utf8:: exceptions where the
    // general walk would read it.
    bool find(char const* begin, char const* end, Answer const*& first, Answer const*& last) const;

    // Bytes held by the table's arrays.
    std::size_t memory_bytes() const;

private:
    struct Letter {
        std::uint32_t code_point;
        std::uint32_t target;
    };

    std::shared_ptr<afst::PreparedNetwork const> network_;
    bool usable_ = false;
    std::uint32_t start_ = 0xFFFFFFFFu;
    std::vector<std::string> codes_;
    // State s: letters_[letter_begin_[s], letter_begin_[s + 1]) and the
    // answer set answer_set_[s] (0: no answer at all); set i:
    // answers_[set_begin_[i], set_begin_[i + 1]).
    std::vector<std::uint32_t> letter_begin_;
    std::vector<Letter> letters_;
    std::vector<std::uint32_t> answer_set_;
    std::vector<std::uint32_t> set_begin_;
    std::vector<Answer> answers_;
};

// The table of a prepared network, made on first request and shared while
// some identifier holds it. Null for a null network.
std::shared_ptr<LidWordTable const> shared_word_table(std::shared_ptr<afst::PreparedNetwork const> network);

} // namespace lid
} // namespace nox
