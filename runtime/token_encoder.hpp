#pragma once
// The token encoder: one network over every token pattern a domain's rules
// use. Each path tests one pattern against a token (its literal, the stem or
// part of speech of its readings, properties, length, character classes)
// and ends in an arc that emits the pattern's id. The encoder walks the
// network depth first over one token at a time and records every id whose
// pattern the token satisfies.
//
// Symbols (input label texts) of the network:
//   "??"                any one character of the live input
//   U+EF00 digits       emit the id (at the input's end or before a '-')
//   U+EF01              switch the live input to the token's literal
//   U+EF02              ... to the stem of each reading in turn
//   U+EF03              ... to the part of speech of the bound reading, or
//                       of each reading in turn
//   U+EF04 name         the token, or one of its readings, has the property
//   U+EF05              ... to the stem of each reading and each of its
//                       components in turn
//   U+EF06              ... to the head stem of each reading in turn
//   U+EF07              the live input is used up (in a part-of-speech test
//                       also: the rest begins with '-')
//   U+EF08 g            a reading's part-of-speech id has g as its upper 16
//                       bits
//   U+EF09 n [m]        the literal is n bytes long (n to m bytes)
//   ':' class           the next character belongs to the class
//   anything else       the next character is the text's first code point
// The switches and tests other than characters and U+EF09 need the live
// input used up.
//
// The network is prepared once per loaded domain (EncoderNetwork: arcs in
// one array, plain characters sorted for a binary search, every symbol
// decoded) and shared read-only; an encoder is made per encoding call and
// used by one thread.

#include "core-afst/src/network_fwd.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nox {
class MorphData;
class Sentence;
class Token;
} // namespace nox

namespace nox::idstrm {

enum class SymbolKind : std::uint8_t {
    any_character, // "??"
    emit,          // U+EF00
    literal,       // U+EF01
    stem,          // U+EF02
    pos,           // U+EF03
    property,      // U+EF04
    component,     // U+EF05
    head,          // U+EF06
    end_of_text,   // U+EF07
    pos_group,     // U+EF08
    length,        // U+EF09
    character_class,
    character,
};

struct Symbol {
    SymbolKind kind = SymbolKind::character;
    std::uint32_t value = 0;  // id, code point, group, least length
    std::uint32_t value2 = 0; // most length (least when not given)
    std::string text;         // property name, class label
};

class EncoderNetwork {
public:
    struct Arc {
        std::uint32_t symbol; // index into `symbols`
        std::int32_t next;
        std::uint32_t code_point; // of a character arc
    };
    // A state's arcs: [begin, characters) tried in the network's order,
    // [characters, end) the character arcs sorted by code point.
    struct State {
        std::uint32_t begin;
        std::uint32_t characters;
        std::uint32_t end;
    };

    // Decodes every input label on an arc. `source` names the network in
    // errors. Throws std::out_of_range for a label (input or output) that
    // its symbol table lacks, nox::Exception naming `source` for a network
    // without symbol tables, an id mark without digits or beyond 24 bits, a
    // U+EF08 or U+EF09 mark without its code points.
    EncoderNetwork(afst::Network const& network, std::string const& source);

    std::int32_t start = -1;
    std::vector<State> states;
    std::vector<Arc> arcs;
    std::vector<Symbol> symbols;
    // Distinct for every network made in the process (a memo made for one
    // never answers for another, even at the same address).
    std::uint64_t serial = 0;
};

// What an encoder emitted for tokens of the same content (literal,
// properties, readings with their components): the ids depend on nothing
// else, and a text repeats its words, so a token seen before is answered
// without a walk. Used by one thread; bounded (emptied when full).
class EncodingMemo {
public:
    static constexpr std::size_t most_entries = 1u << 15;
    static constexpr std::size_t most_ids = 1u << 20;
    static constexpr std::size_t most_key_bytes = 1u << 23;

    std::size_t size() const { return count_; }

private:
    friend class TokenEncoder;
    struct Entry {
        std::uint32_t first; // into ids_ (ascending from there)
        std::uint32_t count;
        std::uint32_t checks;
        bool stopped;
    };
    // Empties the memo when it was kept for another network.
    void use_for(EncoderNetwork const& network);
    // The token's content as a key, into key_ (key_size_ bytes), and its
    // hash.
    void make_key(Token const& token);
    // The entry of key_, or null.
    Entry const* find() const;
    // Files `entry` under key_ (not filed yet).
    void add(Entry const& entry);
    void clear();

    // An open-addressing table of the entries by the hash of their keys,
    // which are kept one after the other in keys_; a slot of hash 0 is free.
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t key_at = 0;
        std::uint32_t key_size = 0;
        Entry entry{};
    };
    std::uint64_t serial_ = 0;
    std::string key_; // its first key_size_ bytes are the key
    std::size_t key_size_ = 0;
    std::uint64_t key_hash_ = 0;
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    std::string keys_;
    std::vector<std::uint32_t> ids_; // each entry's ids, ascending
};

class TokenEncoder {
public:
    // Checks (arcs tried) one token may use over all its nested walks, and
    // how deep the walks may nest; past either the token keeps the ids found
    // so far.
    static constexpr std::size_t check_budget = 100000;
    static constexpr std::size_t nesting_limit = 64;

    // With a memo, tokens of a content met before are answered from it.
    explicit TokenEncoder(EncoderNetwork const& network, EncodingMemo* memo = nullptr);

    // Empties the token's ids and walks the network over it: every emitted id
    // goes into the token's ids (sorted, duplicates kept) and, with
    // 0x10000000 added, into the sentence's set (when there is a sentence),
    // marking the sentence changed.
    void encode(Token& token, Sentence* sentence);

    // What encode(token, nullptr) does for a token of the same literal,
    // properties and readings as `encoded`, which encode gave its ids
    // (unchanged since): the token gets the same ids. `checks` and `stopped`
    // are what the encoding of `encoded` left.
    void repeat(Token& token, Token const& encoded, std::size_t checks, bool stopped);

    // Checks the last token used, and whether it ran out of budget or depth.
    std::size_t checks_used() const { return checks_; }
    bool stopped() const { return stopped_; }

private:
    // Empties the token's ids and makes it and the sentence the ones worked
    // on, with the budget and stop state given.
    void start(Token& token, Sentence* sentence, std::size_t checks, bool stopped);

    struct Input {
        char const* begin;
        char const* end;
        char const* current;
        bool at_end() const { return current == end; }
    };
    // One state on the stack: the arcs [next, end) still to try, then the
    // character arcs [characters, characters_end) that match the live
    // input's next code point.
    struct Entry {
        std::uint32_t next;
        std::uint32_t end;
        std::uint32_t characters;
        std::uint32_t characters_end;
        bool characters_done;
        Input saved;
    };

    void walk(Input& live);
    void check(EncoderNetwork::Arc const& arc, Input& live);
    void push(std::int32_t state, Input const& saved);
    // Pushes the state with `input` and walks until that entry is dropped.
    void nested(std::int32_t state, Input const& input);
    void nested_over(std::int32_t state, std::string const& text);
    // nested_over with `reading` bound during the walk (the reading bound
    // before is bound again after it); false once the token is stopped.
    bool walk_bound(std::int32_t state, MorphData const& reading, std::string const& text);
    // Gives the token (and sentence) the id.
    void give(std::uint32_t id);

    EncoderNetwork const& network_;
    EncodingMemo* memo_;
    std::vector<Entry> stack_;
    Token* token_ = nullptr;
    MorphData const* reading_ = nullptr;
    Sentence* sentence_ = nullptr;
    bool in_pos_test_ = false;
    std::size_t checks_ = 0;
    std::size_t depth_ = 0;
    bool stopped_ = false;
};

} // namespace nox::idstrm
