#include "segmentation/sentence_fixer.hpp"

#include "document/blackboard.hpp"
#include "foundation/case_folding.hpp"
#include "foundation/character_class.hpp"
#include "foundation/environment.hpp"
#include "foundation/pos_table.hpp"
#include "foundation/unicode.hpp"
#include "segmentation/dictionary_lookup.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

int const max_nrof_tokens = nox::system::get_environment_int("VELMOR_MAX_NROF_TOKENS", 150);

} // namespace

int get_velmor_max_nrof_tokens()
{
    return max_nrof_tokens;
}

namespace nox {

std::map<std::string, std::pair<std::string, std::string>> const closing_quote_map{
    {"\"", {"\"", ""}},
    {"\xE2\x80\x9E", {"\xE2\x80\x9C", "\""}},           // „ “ "
    {"'", {"'", ""}},                                   //
    {"\xC2\xAB", {"\xC2\xBB", ""}},                     // « »
    {"\xE2\x80\x9C", {"\xE2\x80\x9D", "\xE2\x80\x9C"}}, // “ ” “
    {"\xE2\x80\x9D", {"\xE2\x80\x9C", "\xE2\x80\x9D"}}, // ” “ ”
    {"\xE2\x80\x99", {"\xE2\x80\x98", ""}},             // ’ ‘
    {"\xE2\x80\x98", {"\xE2\x80\x99", ""}},             // ‘ ’
};

namespace {

char const* const sentence_concept = "Sentence";

// A reading's id is that of its tag (the tag set is fixed): one integer test
// instead of a text comparison.
bool first_reading_is(Token const* token, std::uint32_t pos_id)
{
    return !token->morph_data.empty() && token->morph_data.front().pos_id == pos_id;
}

bool is_token(Annotation const* annotation)
{
    return annotation != nullptr && annotation->type == annotation_token;
}

Token* as_token(Annotation* annotation)
{
    return is_token(annotation) ? static_cast<Token*>(annotation) : nullptr;
}

bool is_sentence_concept(Annotation const* annotation)
{
    return annotation != nullptr && annotation->type == annotation_concept &&
           std::string_view(static_cast<Concept const*>(annotation)->uri) == sentence_concept;
}

bool starts_with_ascii_upper(std::string const& text)
{
    return !text.empty() && text.front() >= 'A' && text.front() <= 'Z';
}

// With `made`, the reading is the document's shared one.
void demote_to_punct(Token* token, LookupCache* made)
{
    token->morph_data.clear();
    add_default_reading(token, "Punct", made);
}

void unlink_and_destroy(AnnotationCollection& list, Annotation* annotation)
{
    list.unlink(annotation);
    delete annotation;
}

constexpr std::uint32_t prop_group = 0x4000000;

// The first token at or after `from` that is no punctuation; null for none.
Token* first_word(Annotation* from)
{
    for (Annotation* a = from; a != nullptr; a = a->next) {
        Token* const token = as_token(a);
        if (token != nullptr && !is_punctuation(token)) {
            return token;
        }
    }
    return nullptr;
}

void mark_init_token(Token* token)
{
    if (token != nullptr) {
        token->properties.insert("init-token");
        token->properties.erase("nf");
    }
}

} // namespace

bool is_quote(Token const* token)
{
    static std::uint32_t const quote = language::pos_table::id("Punct-Quote");
    for (MorphData const& reading : token->morph_data) {
        if (reading.pos_id == quote) {
            return true;
        }
    }
    return false;
}

bool is_punct_sentence(Token const* token)
{
    static std::uint32_t const tag = language::pos_table::id("Punct-Sent");
    return first_reading_is(token, tag);
}

bool is_line_breaker(Token const* token)
{
    static std::uint32_t const tag = language::pos_table::id("Punct");
    return first_reading_is(token, tag);
}

bool is_punct_line(Token const* token)
{
    static std::uint32_t const tag = language::pos_table::id("Punct-Line");
    return first_reading_is(token, tag);
}

bool is_colum(Token const* token)
{
    return !token->literal.empty() && token->literal.front() == ':';
}

bool is_abbrev(Token const* token)
{
    return token->properties.count("abbrev") != 0;
}

bool is_opening_quote(Token const* token)
{
    return closing_quote_map.count(token->literal) != 0;
}

Annotation* find_closing_quote(Token const* token)
{
    auto const entry = closing_quote_map.find(token->literal);
    if (entry == closing_quote_map.end()) {
        return nullptr;
    }
    std::string const& first = entry->second.first;
    std::string const& second = entry->second.second;
    for (Annotation* a = token->next; a != nullptr; a = a->next) {
        if (Token const* candidate = as_token(a)) {
            if (candidate->literal == first || (!second.empty() && candidate->literal == second)) {
                return a;
            }
        }
    }
    return nullptr;
}

bool has_crlf_until_next_sentence_condition(char const* p, char const* e)
{
    while (p < e) {
        std::uint32_t const c = string::unicode::next(p, e);
        if (c == '\n') {
            return true;
        }
        if (!string::is_whitespace(c)) {
            return false;
        }
    }
    return false;
}

void set_init_token_attribute(AnnotationCollection& annotations)
{
    mark_init_token(first_word(annotations.head));
}

bool remove_safe_end_annotation_sentence(Annotation* annotation)
{
    if (annotation == nullptr || annotation->type != annotation_end) {
        return false;
    }
    auto& concepts = static_cast<EndAnnotation*>(annotation)->concepts;
    for (auto it = concepts.begin(); it != concepts.end(); ++it) {
        if (is_sentence_concept(*it)) {
            concepts.erase(it);
            break;
        }
    }
    return concepts.empty();
}

void fix_sentence_end_annotation(Sentence& sentence)
{
    AnnotationCollection& list = sentence.annotations;
    if (!is_sentence_concept(list.head)) {
        return;
    }
    auto* const whole = static_cast<Concept*>(list.head);
    Annotation* marker = list.tail;
    while (marker != nullptr && marker->type != annotation_end) {
        marker = marker->prev;
    }
    if (marker == nullptr) {
        return;
    }
    auto* const end_marker = static_cast<EndAnnotation*>(marker);
    remove_safe_end_annotation_sentence(end_marker);
    end_marker->add(whole);
    whole->end_marker = end_marker;
    whole->end = end_marker->end;
}

namespace {

// split_sentence, told the first word from `x` on (null for none): it gets
// "init-token" and loses "nf". The rest of the list moves in one step.
Sentence* split_sentence_at(AnnotationCollection& document, AnnotationPosition sentence, Annotation* x,
                            Token* first_word_from_x)
{
    auto* const s = static_cast<Sentence*>(*sentence);
    AnnotationCollection& list = s->annotations;
    std::uint32_t const old_end = s->end;
    auto* const fresh = new Sentence(x->begin, old_end);
    fresh->flags = sentence_flag::recut;
    s->flags |= sentence_flag::recut;
    document.insert_after(s, fresh);

    Token const* const before = find_previous_token(AnnotationPosition(x), 1);
    std::uint32_t const cut = before != nullptr ? before->end : x->begin;
    s->end = cut;

    auto* const fresh_whole = new Concept(sentence_concept, fresh->begin, fresh->end);
    AnnotationCollection& fresh_list = fresh->annotations;
    fresh_list.push_back(fresh_whole);
    list.move_tail_to(x, fresh_list);
    mark_init_token(first_word_from_x);

    Annotation* const moved_marker = fresh_list.tail != nullptr ? fresh_list.tail->prev : nullptr;
    if (moved_marker != nullptr && moved_marker->type == annotation_end) {
        auto* const marker = static_cast<EndAnnotation*>(moved_marker);
        marker->concepts.clear();
        marker->add(fresh_whole);
        fresh_whole->end_marker = marker;
    }

    auto* const marker = new EndAnnotation(cut);
    if (is_sentence_concept(list.head)) {
        auto* const whole = static_cast<Concept*>(list.head);
        marker->add(whole);
        whole->end_marker = marker;
        whole->end = cut;
    }
    list.push_back(marker);
    list.push_back(new EndOfStream(cut));
    return fresh;
}

} // namespace

Sentence* split_sentence(AnnotationCollection& document, AnnotationPosition sentence, Annotation* x)
{
    return split_sentence_at(document, sentence, x, first_word(x));
}

std::pair<AnnotationPosition, SentenceIndex::iterator> append_sentences(Blackboard* blackboard,
                                                                        AnnotationCollection& document,
                                                                        SentenceIndex::iterator index_entry,
                                                                        AnnotationPosition sentence,
                                                                        AnnotationPosition document_end)
{
    Annotation* const next = (*sentence)->next;
    if (AnnotationPosition(next) == document_end || next == nullptr || next->type != annotation_sentence) {
        return {sentence, index_entry};
    }
    auto* const s = static_cast<Sentence*>(*sentence);
    auto* const n = static_cast<Sentence*>(next);
    AnnotationCollection& list = s->annotations;
    if (list.tail != nullptr && list.tail->type == annotation_end_of_stream) {
        unlink_and_destroy(list, list.tail);
    }
    if (list.tail != nullptr && list.tail->type == annotation_end && remove_safe_end_annotation_sentence(list.tail)) {
        unlink_and_destroy(list, list.tail);
    }
    Annotation* next_whole = nullptr;
    AnnotationCollection& next_list = n->annotations;
    if (is_sentence_concept(next_list.head)) {
        next_whole = next_list.head;
        next_list.unlink(next_whole);
    }
    next_list.move_tail_to(next_list.head, list);
    s->end = n->end;
    s->flags |= sentence_flag::recut;
    fix_sentence_end_annotation(*s);

    // The iterator is re-made from its offset: erasing moves the entries
    // after it.
    SentenceIndex& index = blackboard->sentence_index;
    auto const position = index_entry - index.begin();
    if (index_entry != index.end() && index_entry + 1 != index.end()) {
        index.erase(index_entry + 1);
    }
    document.unlink(n);
    delete n;
    delete next_whole;
    return {sentence, index.begin() + position};
}

bool merge_condition(Blackboard& /*blackboard*/, AnnotationPosition sentence, Token* last)
{
    if (last == nullptr || !starts_with_ascii_upper(last->literal) || !has_property(*last, "giv")) {
        return false;
    }
    Annotation const* const next = (*sentence)->next;
    if (next == nullptr || next->type != annotation_sentence) {
        return false;
    }
    Annotation* const first = static_cast<Sentence const*>(next)->annotations.head;
    if (first == nullptr) {
        return false;
    }
    Token const* const name = find_next_token(AnnotationPosition(first), 1);
    return name != nullptr && name->literal.size() >= 4 && starts_with_ascii_upper(name->literal) &&
           has_property(*name, "fam");
}

namespace {

// The answer of the last forward search of one kind: the first node from
// `from` on to the list's tail `tail` that passed the test, or null. The
// fixer walks forward and changes readings only at or before where it is
// (demoting sentence punctuation) or of words (looking them up again), so a
// later search from a node between `from` and `found` has the same answer
// when the found node still passes; without that memory a run of
// punctuation would be searched to its end from each of its tokens.
struct ScanMemo {
    Annotation const* tail = nullptr;
    Annotation const* from = nullptr;
    Annotation* found = nullptr;
};

// The first node from `from` on that passes `test`, or null. Nodes keep
// their list order in their offsets, which places `from` against the memo.
template <typename Test>
Annotation* scan_forward(ScanMemo& memo, Annotation* from, Annotation const* tail, Test const& test)
{
    Annotation* start = from;
    if (from != nullptr && memo.from != nullptr && memo.tail == tail &&
        (from == memo.from || from->begin > memo.from->begin)) {
        if (memo.found == nullptr) {
            return nullptr;
        }
        if (from == memo.found || from->begin < memo.found->begin) {
            if (test(memo.found)) {
                return memo.found;
            }
            start = memo.found->next;
        }
    }
    Annotation* found = nullptr;
    for (Annotation* a = start; a != nullptr; a = a->next) {
        if (test(a)) {
            found = a;
            break;
        }
    }
    memo = {tail, from, found};
    return found;
}

// The memories of one document walk; forgotten when sentences are joined.
struct WalkMemos {
    ScanMemo first_word;   // the first token that is no punctuation
    ScanMemo not_sentence; // the first token that is no sentence punctuation
    std::vector<std::pair<std::pair<std::string, std::string> const*, ScanMemo>> closing; // per quote entry
    // The text of the last quote looked up in the closing quote table, and
    // its entry: a run of one quote looks it up once.
    std::string quote_text;
    decltype(closing_quote_map)::const_iterator quote_entry = closing_quote_map.end();

    void forget()
    {
        first_word = {};
        not_sentence = {};
        closing.clear();
    }
};

// One walk over a sentence's token pairs, and what it leaves for the
// document walk.
class SentenceWalk {
public:
    SentenceWalk(Blackboard& blackboard, AnnotationCollection& document, std::size_t& index_position, WalkMemos& memos)
        : blackboard_(blackboard), document_(document), index_position_(index_position), memos_(memos)
    {}

    // Walks `sentence`; answers the newest sentence a split made, or null.
    Sentence* run(Sentence* sentence)
    {
        current_ = sentence;
        newest_ = nullptr;
        pairs_ = 0;
        quotes_ = 0;
        Annotation* a = sentence->annotations.head;
        while (a != nullptr && a->next != nullptr && a->next->next != nullptr) {
            Annotation* const b = a->next;
            ++pairs_;
            Token* const ta = as_token(a);
            Token* const tb = as_token(b);
            Annotation* next_a = b;
            if (ta != nullptr && tb != nullptr) {
                Step const step = decide(ta, tb, next_a);
                if (step == Step::stop) {
                    break;
                }
            }
            a = next_a;
        }
        return newest_;
    }

private:
    enum class Step { go_on, stop };

    // Applies the rules to the token pair (a, b); `next_a` is where the pair
    // after this one starts.
    Step decide(Token* a, Token* b, Annotation*& next_a)
    {
        int const most = get_velmor_max_nrof_tokens();
        if (pairs_ > most) {
            return split_before(b);
        }
        if (is_quote(a)) {
            Annotation* const closing = closing_quote(a);
            if (closing == nullptr) {
                ++quotes_;
                return is_punct_sentence(a) ? after_sentence_punctuation(a, b, next_a) : after_word(a, b, next_a);
            }
            Token* const before = before_closing_quotes(static_cast<Token*>(closing));
            Token* const after = past_closing_quotes(static_cast<Token*>(closing));
            if (after == nullptr) {
                return Step::stop;
            }
            if (before != nullptr && is_punct_sentence(before) && (init_cap(after) || is_quote(after))) {
                return split_before(after);
            }
            if (is_opening_quote(after)) {
                return split_before(after);
            }
            quotes_ += 2;
            next_a = after;
            return Step::go_on;
        }
        if ((a->flags & token_flag::sentence_break) != 0) {
            return split_before(b);
        }
        bool const a_sentence_end = is_punct_sentence(a);
        if (b->begin == a->end || b->begin == a->end + 1) {
            if (!a_sentence_end) {
                return after_word(a, b, next_a);
            }
            if (init_cap(b) && !is_abbrev(a) && a->properties.count("hdr-prefix") == 0) {
                return after_sentence_punctuation(a, b, next_a);
            }
            if (is_quote(b) && b->begin == a->end) {
                return after_closing_quote(b, next_a);
            }
            if (is_quote(b)) {
                Annotation* const word = scan_forward(memos_.not_sentence, b->next, tail(), [](Annotation* later) {
                    Token const* const token = as_token(later);
                    return token != nullptr && !is_punct_sentence(token);
                });
                return word != nullptr ? split_before(b) : Step::go_on;
            }
            if (is_punct_line(b)) {
                if (b->literal.size() <= 4 && !b->literal.empty() && b->literal.front() == '#') {
                    return split_before(b);
                }
                return Step::go_on;
            }
            if (is_colum(b)) {
                return Step::go_on;
            }
            return after_sentence_punctuation(a, b, next_a);
        }
        return a_sentence_end ? after_sentence_punctuation(a, b, next_a) : after_word(a, b, next_a);
    }

    // The token after a closing quote and the quotes written right after it:
    // nested quotations close together ("philately.'\"").
    static Token* past_closing_quotes(Token* quote)
    {
        Token* last = quote;
        Token* after = find_next_token(AnnotationPosition(quote), 1);
        for (int nested = 0; after != nullptr && nested < 3 && is_quote(after) && after->begin == last->end; ++nested) {
            last = after;
            after = find_next_token(AnnotationPosition(after), 1);
        }
        return after;
    }

    // The token before a closing quote and the quotes written right before
    // it.
    static Token* before_closing_quotes(Token* quote)
    {
        Token* first = quote;
        Token* before = find_previous_token(AnnotationPosition(quote), 1);
        for (int nested = 0; before != nullptr && nested < 3 && is_quote(before) && before->end == first->begin;
             ++nested) {
            first = before;
            before = find_previous_token(AnnotationPosition(before), 1);
        }
        return before;
    }

    // A quote written right after sentence punctuation ("it?\" \"Up",
    // "rubbish.' And", "morning?' and") closes a quotation, whether it opened
    // in this sentence or in an earlier one: the sentence ends after it when
    // a capitalised word or another quote follows, and goes on otherwise.
    Step after_closing_quote(Token* quote, Annotation*& next_a)
    {
        Token* const after = past_closing_quotes(quote);
        if (after == nullptr) {
            return Step::stop;
        }
        if (init_cap(after) || is_quote(after)) {
            return split_before(after);
        }
        next_a = after;
        return Step::go_on;
    }

    // An abbreviation that ends its line before a word that starts in upper
    // case and is no proper noun: split, and the walk goes on in the new
    // sentence.
    Step after_word(Token* a, Token* b, Annotation*& /*next_a*/)
    {
        char const* const text = blackboard_.text;
        if (is_abbrev(a) && text != nullptr && a->end <= b->begin && b->begin <= blackboard_.text_length &&
            has_crlf_until_next_sentence_condition(text + a->end, text + b->begin) &&
            !string::starts_with_lowercase(b->literal) && !has_pos(b, prop_group)) {
            split(b);
        }
        return Step::go_on;
    }

    Step after_sentence_punctuation(Token* a, Token* b, Annotation*& next_a)
    {
        if (is_quote(b)) {
            if (!is_token(b->next)) {
                return Step::stop;
            }
            bool const open = quotes_ % 2 != 0;
            if (split_mark_) {
                if (open) {
                    next_a = b->next;
                }
                return Step::go_on;
            }
            if (open) {
                return starts_with_ascii_upper(b->literal) ? split_before(b) : Step::go_on;
            }
            return split_before(b);
        }
        if (is_punct_sentence(b)) {
            demote_to_punct(a, blackboard_.lookup_cache.get());
            return Step::go_on;
        }
        if (is_line_breaker(b)) {
            return split_mark_ ? Step::go_on : split_before(b);
        }
        demote_to_punct(a, blackboard_.lookup_cache.get());
        return Step::go_on;
    }

    Annotation const* tail() const { return current_->annotations.tail; }

    // find_closing_quote, remembering per quote entry where the last search
    // ended.
    Annotation* closing_quote(Token* token)
    {
        if (memos_.quote_entry == closing_quote_map.end() || token->literal != memos_.quote_text) {
            memos_.quote_text = token->literal;
            memos_.quote_entry = closing_quote_map.find(token->literal);
        }
        auto const entry = memos_.quote_entry;
        if (entry == closing_quote_map.end()) {
            return nullptr;
        }
        auto const* const closers = &entry->second;
        ScanMemo* memo = nullptr;
        for (auto& kept : memos_.closing) {
            if (kept.first == closers) {
                memo = &kept.second;
            }
        }
        if (memo == nullptr) {
            memo = &memos_.closing.emplace_back(closers, ScanMemo{}).second;
        }
        return scan_forward(*memo, token->next, tail(), [closers](Annotation* a) {
            Token const* const candidate = as_token(a);
            return candidate != nullptr && (candidate->literal == closers->first ||
                                            (!closers->second.empty() && candidate->literal == closers->second));
        });
    }

    Step split_before(Annotation* y)
    {
        split(y);
        return Step::stop;
    }

    void split(Annotation* y)
    {
        Token* const word = static_cast<Token*>(scan_forward(
            memos_.first_word, y, tail(), [](Annotation* a) { return is_token(a) && !is_punctuation(as_token(a)); }));
        Sentence* const fresh = split_sentence_at(document_, AnnotationPosition(current_), y, word);
        split_mark_ = true;
        SentenceIndex& index = blackboard_.sentence_index;
        std::size_t const at = index_position_ + 1 < index.size() ? index_position_ + 1 : index.size();
        if (index.size() == index.capacity()) {
            // A run that splits once splits many times (2 MB of "'" makes
            // 420,000 sentences): growing by four copies the index fewer
            // times than doubling.
            index.reserve(4 * index.size() + 16);
        }
        index.insert(index.begin() + static_cast<std::ptrdiff_t>(at), {fresh->begin, SentenceInfo(fresh)});
        index_position_ = at;
        current_ = fresh;
        newest_ = fresh;
        if (Token* const token = as_token(y)) {
            add_lowercase_morphdata(blackboard_, token);
        }
    }

public:
    bool split_mark_ = false;

private:
    Blackboard& blackboard_;
    AnnotationCollection& document_;
    std::size_t& index_position_;
    WalkMemos& memos_;
    Sentence* current_ = nullptr;
    Sentence* newest_ = nullptr;
    int pairs_ = 0;
    int quotes_ = 0;
};

Token* last_token(Sentence const& sentence)
{
    for (Annotation* a = sentence.annotations.tail; a != nullptr; a = a->prev) {
        if (Token* const token = as_token(a)) {
            return token;
        }
    }
    return nullptr;
}

} // namespace

void fix_sentences(Blackboard* blackboard)
{
    if (blackboard == nullptr || blackboard->annotations == nullptr) {
        return;
    }
    AnnotationCollection& document = *blackboard->annotations;
    std::size_t index_position = 0;
    WalkMemos memos;
    Annotation* a = document.head;
    while (a != nullptr) {
        if (a->type != annotation_sentence) {
            a = a->next;
            continue;
        }
        auto* const sentence = static_cast<Sentence*>(a);
        SentenceWalk walk(*blackboard, document, index_position, memos);
        if (Sentence* const newest = walk.run(sentence); walk.split_mark_) {
            a = newest;
            continue;
        }
        if (merge_condition(*blackboard, AnnotationPosition(sentence), last_token(*sentence))) {
            SentenceIndex& index = blackboard->sentence_index;
            auto const entry = index_position < index.size()
                                   ? index.begin() + static_cast<std::ptrdiff_t>(index_position)
                                   : index.end();
            append_sentences(blackboard, document, entry, AnnotationPosition(sentence), document.end());
            // The joined sentence's old tail is gone.
            memos.forget();
            continue;
        }
        a = a->next;
        ++index_position;
    }
    // Whether a sentence is a header, and which word opens it, is told by
    // the sentence as it ends up, not by the piece of text the splitter
    // first cut.
    for (Annotation* annotation : document) {
        if (annotation->type == annotation_sentence) {
            auto* const sentence = static_cast<Sentence*>(annotation);
            if ((sentence->flags & sentence_flag::recut) != 0) {
                sentence->flags &= ~sentence_flag::recut;
                settle_cut_sentence(*blackboard, *sentence);
            }
        }
    }
}

} // namespace nox
