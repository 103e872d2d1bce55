/*
 * Computes the ids of a token by walking a network over its literal, stems, parts of speech and
 * properties. EncoderNetwork first flattens the transducer into arrays of states, arcs and decoded
 * symbols; TokenEncoder then searches it depth first with a stack of its own, and recurses only
 * where a test switches to another text of the token. Ids go to the token and, when one is given,
 * to its sentence. An optional EncodingMemo keeps finished results under a key made of the token's
 * fields: make_key must come before find, and find must miss before add.
 */
#include "runtime/token_encoder.hpp"

#include "core-afst/src/network.hpp"
#include "document/annotation.hpp"
#include "foundation/character_class.hpp"
#include "foundation/exception.hpp"
#include "foundation/unicode.hpp"
#include "runtime/id_stream.hpp"

#include <fst/symbol-table.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace nox::idstrm {

namespace {

// A code point no label carries: an undecodable byte reads as this.
constexpr std::uint32_t no_code_point = 0xFFFFFFFFu;

// The code point at `p` (before `end`) and where the next one starts; a byte
// that starts no valid sequence is one unit of its own.
std::uint32_t decode(char const* p, char const* end, char const*& after)
{
    std::uint32_t code_point = 0;
    if (string::unicode::detail::decode_sequence(p, end, code_point, after) !=
        string::unicode::detail::Utf8Status::ok) {
        after = p + 1;
        return no_code_point;
    }
    return code_point;
}

// The code points of a symbol text (NULs included; never read as a C text).
std::vector<std::uint32_t> code_points(std::string const& text)
{
    std::vector<std::uint32_t> points;
    char const* p = text.data();
    char const* const end = p + text.size();
    while (p < end) {
        // The same `p` goes in by value as the place to read and by reference as the place to
        // store the next start, so each round moves on by at least one byte.
        points.push_back(decode(p, end, p));
    }
    return points;
}

[[noreturn]] void malformed(std::string const& source, std::string const& what, std::int64_t label)
{
    std::ostringstream message;
    message << "The token encoder network of " << source << " has " << what << " (label " << label << ").";
    throw Exception(message);
}

Symbol decode_symbol(std::string const& text, std::string const& source, std::int64_t label)
{
    Symbol symbol;
    // Just this exact text means any character; a single "?" falls through to an ordinary
    // character.
    if (text == "??") {
        symbol.kind = SymbolKind::any_character;
        return symbol;
    }
    char const* after = nullptr;
    // An empty text becomes a character that walk never matches. `after` stays null then, so
    // `rest` must not be built from it.
    std::uint32_t const first = text.empty() ? no_code_point : decode(text.data(), text.data() + text.size(), after);
    std::string const rest = text.empty() ? std::string() : std::string(after, text.data() + text.size());
    switch (first) {
    case 0xEF00: {
        std::uint64_t id = 0;
        std::size_t digits = 0;
        // The bound in the loop stops the reading before `id` can overflow, however many digits
        // follow. "16777216" reaches 2^24 at its last digit and is rejected below, "42" gives 42,
        // and anything after the digits is ignored.
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && id < (1u << 24)) {
            id = id * 10 + static_cast<std::uint64_t>(rest[digits] - '0');
            ++digits;
        }
        if (digits == 0 || id >= (1u << 24)) {
            malformed(source, "an id mark without an id below 2^24", label);
        }
        symbol.kind = SymbolKind::emit;
        symbol.value = static_cast<std::uint32_t>(id);
        return symbol;
    }
    case 0xEF01:
        symbol.kind = SymbolKind::literal;
        return symbol;
    case 0xEF02:
        symbol.kind = SymbolKind::stem;
        return symbol;
    case 0xEF03:
        symbol.kind = SymbolKind::pos;
        return symbol;
    case 0xEF04:
        symbol.kind = SymbolKind::property;
        symbol.text = rest;
        return symbol;
    case 0xEF05:
        symbol.kind = SymbolKind::component;
        return symbol;
    case 0xEF06:
        symbol.kind = SymbolKind::head;
        return symbol;
    case 0xEF07:
        symbol.kind = SymbolKind::end_of_text;
        return symbol;
    case 0xEF08: {
        auto const points = code_points(text);
        if (points.size() < 2) {
            malformed(source, "a part-of-speech group mark without its group", label);
        }
        symbol.kind = SymbolKind::pos_group;
        // The group is the number of the code point itself, not written digits: U+0003 stands for
        // group 3, which check compares with a reading's pos_id shifted right by 16.
        symbol.value = points[1];
        return symbol;
    }
    case 0xEF09: {
        auto const points = code_points(text);
        if (points.size() < 2) {
            malformed(source, "a length mark without its length", label);
        }
        symbol.kind = SymbolKind::length;
        symbol.value = points[1];
        // U+0002 U+0005 accepts literals of 2 to 5 bytes; U+0004 alone accepts exactly 4.
        symbol.value2 = points.size() > 2 ? points[2] : points[1];
        return symbol;
    }
    default:
        break;
    }
    // A lone ":" is an ordinary character. With more behind it, the whole text, colon included, is
    // what check later hands to check_character_class.
    if (first == ':' && text.size() > 1) {
        symbol.kind = SymbolKind::character_class;
        symbol.text = text;
        return symbol;
    }
    symbol.kind = SymbolKind::character;
    symbol.value = first;
    return symbol;
}

[[noreturn]] void label_outside(char const* table, std::int64_t label)
{
    throw std::out_of_range(std::string("token encoder: label ") + std::to_string(label) + " is not in the " + table +
                            " symbol table");
}

} // namespace

// Lays the arcs of all states out in one array. Each state owns a run of it: first the arcs that
// need a test of their own, in network order, then its character arcs sorted by code point, so
// that walk can find the matching ones by binary search. Labels and symbol texts are checked here,
// which lets the walk use the indexes without further tests.
EncoderNetwork::EncoderNetwork(afst::Network const& network, std::string const& source)
{
    fst::SymbolTable const* const input = network.InputSymbols();
    fst::SymbolTable const* const output = network.OutputSymbols();
    if (input == nullptr || output == nullptr) {
        std::ostringstream message;
        message << "The token encoder network of " << source << " has no symbol tables.";
        throw Exception(message);
    }
    static std::atomic<std::uint64_t> made{0};
    // Numbers start at 1 and each network built here takes a new one, so a memo notices a change
    // of network even when the new one lies at the old one's address.
    serial = ++made;
    start = network.Start();
    auto const state_count = static_cast<std::size_t>(network.NumStates());
    states.resize(state_count);
    // Symbols are decoded once per distinct label.
    std::vector<std::pair<std::int64_t, std::uint32_t>> decoded; // label, index into symbols
    auto const symbol_of = [&](std::int64_t label) {
        // `decoded` stays sorted by label. An index of 0 sorts before or level with any entry of
        // the same label, so the search lands on that entry if there is one.
        auto const found = std::lower_bound(decoded.begin(), decoded.end(), std::make_pair(label, 0u));
        if (found != decoded.end() && found->first == label) {
            return found->second;
        }
        if (!input->Member(label)) {
            label_outside("input", label);
        }
        symbols.push_back(decode_symbol(input->Find(label), source, label));
        auto const index = static_cast<std::uint32_t>(symbols.size() - 1);
        decoded.insert(found, {label, index});
        return index;
    };
    std::vector<Arc> characters;
    for (std::size_t s = 0; s < state_count; ++s) {
        State& state = states[s];
        state.begin = static_cast<std::uint32_t>(arcs.size());
        characters.clear();
        for (fst::ArcIterator<afst::Network> it(network, static_cast<int>(s)); !it.Done(); it.Next()) {
            auto const& arc = it.Value();
            // The output label is checked but not kept: the ids a walk emits come from the id
            // marks on the input side.
            if (!output->Member(arc.olabel)) {
                label_outside("output", arc.olabel);
            }
            Arc const prepared{symbol_of(arc.ilabel), arc.nextstate, 0};
            // Taken only after symbol_of has run, since its push_back may move the symbols.
            Symbol const& symbol = symbols[prepared.symbol];
            if (symbol.kind == SymbolKind::character) {
                characters.push_back(prepared);
                characters.back().code_point = symbol.value;
            } else {
                arcs.push_back(prepared);
            }
        }
        // For arcs 'b', stem, 'a' stored from index 10, the stem arc sits at 10 and 'a', 'b' at 11
        // and 12: begin is 10, characters 11, end 13.
        state.characters = static_cast<std::uint32_t>(arcs.size());
        std::stable_sort(characters.begin(), characters.end(),
                         [](Arc const& a, Arc const& b) { return a.code_point < b.code_point; });
        arcs.insert(arcs.end(), characters.begin(), characters.end());
        state.end = static_cast<std::uint32_t>(arcs.size());
    }
}

void EncodingMemo::use_for(EncoderNetwork const& network)
{
    // Results hold for one network only, so a different serial drops them all; the same serial
    // keeps them for the next encoder.
    if (serial_ != network.serial) {
        clear();
        serial_ = network.serial;
    }
}

void EncodingMemo::clear()
{
    std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
    keys_.clear();
    ids_.clear();
}

// Looks up the key last written by make_key, probing slot after slot from its hash. The mask
// replaces a division because the slot count is a power of two (1024, then doubled), and the loop
// ends because add leaves slots free. An equal hash is not enough: the key bytes decide.
EncodingMemo::Entry const* EncodingMemo::find() const
{
    if (slots_.empty()) {
        return nullptr;
    }
    std::size_t const mask = slots_.size() - 1;
    for (std::size_t at = key_hash_ & mask;; at = (at + 1) & mask) {
        Slot const& slot = slots_[at];
        if (slot.hash == 0) {
            return nullptr;
        }
        if (slot.hash == key_hash_ && slot.key_size == key_size_ &&
            std::memcmp(keys_.data() + slot.key_at, key_.data(), key_size_) == 0) {
            return &slot.entry;
        }
    }
}

// Stores a result under the key last written by make_key. It does not look for an equal key, so
// the caller must have had a miss from find. With 1024 slots the 513th entry makes the table grow
// to 2048; the slots are then placed anew from their stored hashes, without reading the keys.
void EncodingMemo::add(Entry const& entry)
{
    // At most half the slots in use: a search ends soon at a free one.
    if (2 * (count_ + 1) > slots_.size()) {
        std::vector<Slot> old(std::max<std::size_t>(1024, 2 * slots_.size()));
        old.swap(slots_);
        std::size_t const mask = slots_.size() - 1;
        for (Slot const& slot : old) {
            if (slot.hash != 0) {
                std::size_t at = slot.hash & mask;
                while (slots_[at].hash != 0) {
                    at = (at + 1) & mask;
                }
                slots_[at] = slot;
            }
        }
    }
    std::size_t const mask = slots_.size() - 1;
    std::size_t at = key_hash_ & mask;
    while (slots_[at].hash != 0) {
        at = (at + 1) & mask;
    }
    // The key first: a slot never points past the kept keys, even when
    // their growth throws.
    auto const key_at = static_cast<std::uint32_t>(keys_.size());
    keys_.append(key_, 0, key_size_);
    slots_[at] = Slot{key_hash_, key_at, static_cast<std::uint32_t>(key_size_), entry};
    ++count_;
}

namespace {

// The key is written in one walk over the fields into a buffer that keeps
// its size from token to token (grown only for a larger key), then hashed
// eight bytes at a time.
class KeyWriter {
public:
    explicit KeyWriter(std::string& buffer) : buffer_(buffer) {}

    void count(std::size_t value)
    {
        auto const n = static_cast<std::uint32_t>(value);
        bytes(&n, sizeof n);
    }
    void text(std::string const& value)
    {
        // The length in front keeps neighbouring texts apart: "ab", "c" and "a", "bc" would
        // otherwise give the same bytes.
        count(value.size());
        bytes(value.data(), value.size());
    }
    // Every field of a reading the walk reads (and the components'
    // properties, which it does not: a longer key is still exact).
    void reading(MorphData const& reading, bool with_components)
    {
        text(reading.stem);
        text(reading.pos);
        count(reading.pos_id);
        count(reading.properties.size());
        for (std::string const& property : reading.properties) {
            text(property);
        }
        if (with_components) {
            count(reading.components.size());
            for (MorphData const& component : reading.components) {
                // One level is enough, because the walk never looks at the components of a
                // component. The parameter hides the method's name, hence `this->`.
                this->reading(component, false);
            }
        }
    }
    void token(Token const& token)
    {
        text(token.literal);
        count(token.properties.size());
        for (std::string const& property : token.properties) {
            text(property);
        }
        count(token.morph_data.size());
        for (MorphData const& reading : token.morph_data) {
            this->reading(reading, true);
        }
    }
    std::size_t size() const { return size_; }

private:
    void bytes(void const* from, std::size_t count)
    {
        // size_ never exceeds the buffer's size, so the subtraction cannot wrap. The buffer is not
        // cut back, so bytes beyond size_ may be left from an earlier, longer key and must not be
        // read.
        if (buffer_.size() - size_ < count) {
            buffer_.resize(std::max({std::size_t{256}, 2 * buffer_.size(), size_ + count}));
        }
        std::memcpy(buffer_.data() + size_, from, count);
        size_ += count;
    }

    std::string& buffer_;
    std::size_t size_ = 0;
};

} // namespace

// Writes the token's key and its hash for the find and add that follow. The hash takes whole words
// first and the remainder byte by byte: a key of 20 bytes gives two words and four single bytes.
// memcpy reads the words without asking for alignment.
void EncodingMemo::make_key(Token const& token)
{
    KeyWriter writing(key_);
    writing.token(token);
    key_size_ = writing.size();
    char const* const key = key_.data();
    // Eight bytes at a time; never 0 (a free slot).
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ key_size_;
    std::size_t at = 0;
    for (; at + 8 <= key_size_; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, key + at, sizeof word);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 32;
    }
    for (; at < key_size_; ++at) {
        hash = (hash ^ static_cast<unsigned char>(key[at])) * 0x100000001B3ULL;
    }
    hash ^= hash >> 29;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 32;
    key_hash_ = hash | 1;
}

TokenEncoder::TokenEncoder(EncoderNetwork const& network, EncodingMemo* memo) : network_(network), memo_(memo)
{
    stack_.reserve(50);
    // The memo is matched to the network here and not again in encode, so it must not be passed to
    // an encoder of another network while this one is still encoding.
    if (memo_ != nullptr) {
        memo_->use_for(network_);
    }
}

// Resets everything one token's walk changes, including what a stopped walk left on the stack, so
// that one encoder can serve many tokens. A null sentence means that ids go to the token alone.
void TokenEncoder::start(Token& token, Sentence* sentence, std::size_t checks, bool stopped)
{
    token.ids.clear();
    token_ = &token;
    sentence_ = sentence;
    reading_ = nullptr;
    in_pos_test_ = false;
    checks_ = checks;
    depth_ = 0;
    stopped_ = stopped;
    stack_.clear();
}

void TokenEncoder::encode(Token& token, Sentence* sentence)
{
    start(token, sentence, 0, false);
    // A negative start means the network has no start state; the token is left with no ids.
    if (network_.start < 0) {
        return;
    }
    if (memo_ != nullptr) {
        memo_->make_key(token);
        if (EncodingMemo::Entry const* const found = memo_->find()) {
            // Kept ascending: the token takes them in one copy.
            EncodingMemo::Entry const& entry = *found;
            std::uint32_t const* const ids = memo_->ids_.data() + entry.first;
            token.ids.assign(ids, ids + entry.count);
            // The sentence is not part of the key, and no walk runs on a hit, so its ids have to
            // be added here.
            if (sentence_ != nullptr) {
                for (std::uint32_t n = 0; n < entry.count; ++n) {
                    add_sentence_id(*sentence_, ids[n] | token_id_flag);
                }
            }
            checks_ = entry.checks;
            stopped_ = entry.stopped;
            return;
        }
        // A full memo is emptied as a whole rather than entry by entry, since ids and keys lie
        // packed in shared buffers. This comes before the walk, so the result about to be found
        // still gets its place.
        if (memo_->count_ >= EncodingMemo::most_entries || memo_->ids_.size() >= EncodingMemo::most_ids ||
            memo_->keys_.size() >= EncodingMemo::most_key_bytes) {
            memo_->clear();
        }
    }
    char const* const begin = token.literal.data();
    char const* const end = begin + token.literal.size();
    // The current position starts at the end: the input counts as used up, which the text switches
    // on the first arcs require. A literal switch is what moves the walk to the start of the
    // literal.
    Input const input{begin, end, end};
    push(network_.start, input);
    Input live = input;
    walk(live);
    stack_.clear();
    if (memo_ != nullptr) {
        // The token's ids are the emitted ones, ascending: the walk emptied
        // them first, and only its sorted insertions wrote them since.
        auto const first = static_cast<std::uint32_t>(memo_->ids_.size());
        memo_->ids_.insert(memo_->ids_.end(), token.ids.begin(), token.ids.end());
        // A result cut short is kept too, with its count and flag, so an equal token later reports
        // the same as this one did.
        memo_->add(EncodingMemo::Entry{first, static_cast<std::uint32_t>(token.ids.size()),
                                       static_cast<std::uint32_t>(checks_), stopped_});
    }
}

// Gives `token` the ids of one already encoded, along with the counts the caller passes, without a
// walk. No sentence ids are added.
void TokenEncoder::repeat(Token& token, Token const& encoded, std::size_t checks, bool stopped)
{
    start(token, nullptr, checks, stopped);
    token.ids.assign(encoded.ids);
}

// A state number outside the network still gets an entry, one without arcs: walk pops it in the
// next round and restores `saved`, so every push is matched by a pop, which nested relies on.
void TokenEncoder::push(std::int32_t state, Input const& saved)
{
    if (state >= 0 && static_cast<std::size_t>(state) < network_.states.size()) {
        auto const& arcs = network_.states[static_cast<std::size_t>(state)];
        stack_.push_back(Entry{arcs.begin, arcs.characters, arcs.characters, arcs.end, false, saved});
    } else {
        stack_.push_back(Entry{0, 0, 0, 0, true, saved});
    }
}

// Runs until the entry on top at the call has been popped, and leaves those below it to the outer
// walk. An entry offers its other arcs first and its matching character arcs second. An arc that
// is followed pushes a new entry and may advance `live`; popping that entry brings back the input
// from before the arc, so the next arc starts from the same place.
void TokenEncoder::walk(Input& live)
{
    std::size_t const depth = stack_.size();
    while (stack_.size() >= depth && !stopped_) {
        Entry& top = stack_.back();
        if (top.next == top.end) {
            if (!top.characters_done) {
                // The character arcs that can match the live input's next code
                // point: the input is the same for all arcs of the entry.
                top.characters_done = true;
                if (top.characters < top.characters_end && !live.at_end()) {
                    char const* after = nullptr;
                    std::uint32_t const code_point = decode(live.current, live.end, after);
                    // A character symbol made from an empty text carries this same value and would
                    // match an undecodable byte. Going on leaves next equal to end, so the entry
                    // is popped in the next round.
                    if (code_point == no_code_point) {
                        continue;
                    }
                    auto const first = network_.arcs.begin() + top.characters;
                    auto const last = network_.arcs.begin() + top.characters_end;
                    auto const range =
                        std::equal_range(first, last, EncoderNetwork::Arc{0, 0, code_point},
                                         [](auto const& a, auto const& b) { return a.code_point < b.code_point; });
                    top.next = static_cast<std::uint32_t>(range.first - network_.arcs.begin());
                    top.end = static_cast<std::uint32_t>(range.second - network_.arcs.begin());
                }
                continue;
            }
            live = top.saved;
            stack_.pop_back();
            continue;
        }
        // The count runs on through nested walks, so the budget bounds the work for the token as a
        // whole, not for a single walk.
        if (++checks_ > check_budget) {
            stopped_ = true;
            break;
        }
        // `next` must advance before check is called: check may push, which can move the stack and
        // leave `top` dangling.
        EncoderNetwork::Arc const& arc = network_.arcs[top.next++];
        check(arc, live);
    }
}

// Walks from `state` over another input to the end before returning, so the caller can set a
// reading or flag for just that stretch. The limit bounds the recursion when switches lead back to
// each other; reaching it stops the whole token, not only this branch.
void TokenEncoder::nested(std::int32_t state, Input const& input)
{
    if (depth_ >= nesting_limit) {
        stopped_ = true;
        return;
    }
    ++depth_;
    push(state, input);
    Input live = input;
    walk(live);
    --depth_;
}

void TokenEncoder::nested_over(std::int32_t state, std::string const& text)
{
    char const* const begin = text.data();
    nested(state, Input{begin, begin + text.size(), begin});
}

// Binds `reading` for the tests made during the walk, then restores the earlier one. False means
// the token's walk has stopped and the caller should try no further readings.
bool TokenEncoder::walk_bound(std::int32_t state, MorphData const& reading, std::string const& text)
{
    MorphData const* const bound = reading_;
    reading_ = &reading;
    nested_over(state, text);
    reading_ = bound;
    return !stopped_;
}

void TokenEncoder::give(std::uint32_t id)
{
    token_->push(id);
    if (sentence_ != nullptr) {
        add_sentence_id(*sentence_, id | token_id_flag);
    }
}

void TokenEncoder::check(EncoderNetwork::Arc const& arc, Input& live)
{
    Symbol const& symbol = network_.symbols[arc.symbol];
    switch (symbol.kind) {
    case SymbolKind::character: {
        // Only arcs whose code point equals the next one get here.
        char const* after = nullptr;
        decode(live.current, live.end, after);
        // The input is saved before it advances, so that popping the entry takes the character
        // back.
        push(arc.next, live);
        live.current = after;
        return;
    }
    case SymbolKind::any_character:
    case SymbolKind::character_class: {
        if (live.at_end()) {
            return;
        }
        char const* after = nullptr;
        std::uint32_t const code_point = decode(live.current, live.end, after);
        if (symbol.kind == SymbolKind::character_class &&
            (code_point == no_code_point ||
             !string::check_character_class(static_cast<std::int32_t>(code_point), symbol.text))) {
            return;
        }
        push(arc.next, live);
        live.current = after;
        return;
    }
    case SymbolKind::emit:
        // An id counts at the end of the input or before a hyphen: one reached after "foo" is
        // given for "foo" and "foo-bar" but not for "food". The arc's next state is not followed.
        if (live.at_end() || *live.current == '-') {
            give(symbol.value);
        }
        return;
    case SymbolKind::length: {
        // Measured in bytes on the token's literal, whatever text is being walked, and nothing is
        // consumed: "é" in UTF-8 counts as 2 if stored as one code point.
        auto const length = token_->literal.size();
        if (length >= symbol.value && length <= symbol.value2) {
            push(arc.next, live);
        }
        return;
    }
    case SymbolKind::end_of_text:
        // Within a part of speech a hyphen ends the text as well, so "NN" followed by this mark
        // accepts "NN-X". The remainder is skipped, because the tests that may follow need a
        // used-up input.
        if (live.at_end() || (in_pos_test_ && *live.current == '-')) {
            push(arc.next, live);
            live.current = live.end;
        }
        return;
    default:
        break;
    }
    // The switches and reading tests need the live input used up.
    if (!live.at_end()) {
        return;
    }
    MorphData const* const bound = reading_;
    bool const was_pos_test = in_pos_test_;
    switch (symbol.kind) {
    case SymbolKind::literal: {
        // No nested walk is needed, since no reading is bound: popping this entry restores the
        // input.
        push(arc.next, live);
        char const* const begin = token_->literal.data();
        live = Input{begin, begin + token_->literal.size(), begin};
        return;
    }
    case SymbolKind::stem:
        for (MorphData const& reading : token_->morph_data) {
            if (!walk_bound(arc.next, reading, reading.stem)) {
                return;
            }
        }
        return;
    case SymbolKind::pos:
        // Set for the nested walks only. The loop below leaves by break, not return, so that the
        // old value is put back.
        in_pos_test_ = true;
        if (bound != nullptr) {
            nested_over(arc.next, bound->pos);
        } else {
            // Each reading's part of speech is tried without binding the reading, so a later test
            // is not tied to the one that matched.
            for (MorphData const& reading : token_->morph_data) {
                nested_over(arc.next, reading.pos);
                if (stopped_) {
                    break;
                }
            }
        }
        in_pos_test_ = was_pos_test;
        return;
    case SymbolKind::property: {
        // The tests after a property go on over an input that is used up.
        static char const dummy[] = "dummy";
        Input const used_up{dummy, dummy + 5, dummy + 5};
        // A property of the token itself settles the test with one walk. Otherwise the walk is
        // repeated for each matching reading property, and the reading that carries it is not
        // bound.
        if (token_->properties.contains(symbol.text)) {
            nested(arc.next, used_up);
            return;
        }
        for (MorphData const& reading : token_->morph_data) {
            for (std::string const& property : reading.properties) {
                if (property == symbol.text) {
                    nested(arc.next, used_up);
                    if (stopped_) {
                        return;
                    }
                }
            }
        }
        return;
    }
    case SymbolKind::component:
        for (MorphData const& reading : token_->morph_data) {
            // The reading's own stem is tried first, then each component with the component bound,
            // so a part-of-speech test that follows looks at the component's value.
            if (!walk_bound(arc.next, reading, reading.stem)) {
                return;
            }
            for (MorphData const& component : reading.components) {
                if (!walk_bound(arc.next, component, component.stem)) {
                    return;
                }
            }
        }
        return;
    case SymbolKind::head:
        for (MorphData const& reading : token_->morph_data) {
            // The head is the last component's stem, but the whole reading is bound: a following
            // part-of-speech test reads the reading's value, not the component's.
            std::string const& head = reading.components.empty() ? reading.stem : reading.components.back().stem;
            if (!walk_bound(arc.next, reading, head)) {
                return;
            }
        }
        return;
    case SymbolKind::pos_group: {
        auto const passes = [&](MorphData const& reading) { return (reading.pos_id >> 16) == symbol.value; };
        if (bound != nullptr) {
            if (passes(*bound)) {
                push(arc.next, live);
            }
            return;
        }
        // Each passing reading pushes an entry of its own. They are walked one after another from
        // the same used-up input, since all of them saved the same `live`.
        for (MorphData const& reading : token_->morph_data) {
            if (passes(reading)) {
                push(arc.next, live);
            }
        }
        return;
    }
    default:
        return;
    }
}

} // namespace nox::idstrm
