/*
 * Ranks the part-of-speech readings of ambiguous tokens by walking a scored network over their
 * text and, in a separate pass that needs no network, thins out compound readings by component
 * count. For scoring, one engine serves the whole document: it is reset for each sentence, run on
 * a token, and made to prune that token before the next one is reached. The walk is a loop over an
 * explicit stack that holds the current path; an arc that moves to a neighbouring token starts a
 * nested walk on the same stack. Accepted paths append to a shared score list, of which only the
 * first entry becomes the reading's weight.
 */
#include "segmentation/disambiguation.hpp"

#include "core-afst/src/afst.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/unicode.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "runtime/annotation_navigation.hpp"
#include "segmentation/token_flags.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace nox::disambiguation {

namespace {

// The code point at `at` (before `end`); `after` receives the position behind
// it. Invalid UTF-8 raises the utf8:: exceptions.
inline std::uint32_t code_point_at(char const* at, char const* end, char const*& after)
{
    // The byte is read before any comparison with the end, so callers must rule out exhausted
    // input first.
    auto const byte = static_cast<unsigned char>(*at);
    if (byte < 0x80) {
        after = at + 1;
        return byte;
    }
    after = at;
    return string::unicode::next(after, end);
}

afst::AFst const& postagger_of(core::MorphData const& lookups)
{
    if (!lookups.postagger) {
        std::ostringstream message;
        message << "Disambiguation needs a postagger network.";
        throw Exception(message);
    }
    return *lookups.postagger;
}

} // namespace

// ---------------------------------------------------------------------------
// Labels

LabelTable::LabelTable(afst::AFst const& network)
{
    inputs_.resize(network.input_texts.size());
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        Input& label = inputs_[i];
        std::string const& text = network.input_texts[i];
        // The table keeps views into the network's texts, so the network has to outlive it.
        label.text = text;
        label.epsilon = text == "eps" || text == "EPS";
        label.has_first = !text.empty();
        if (text.size() == 1) {
            label.first = static_cast<unsigned char>(text[0]);
            label.first_valid = true;
        } else if (!text.empty()) {
            char const* at = text.data();
            std::uint32_t cp = 0;
            char const* after = at;
            // An undecodable label does not fail here; it is only marked, and the error is raised
            // when the walk first compares it with a text.
            auto const status = string::unicode::detail::decode_sequence(at, text.data() + text.size(), cp, after);
            label.first_valid = status == string::unicode::detail::Utf8Status::ok;
            label.first = label.first_valid ? cp : 0;
        }
        label.move = text.size() >= 3 && (text[0] == '+' || text[0] == '-');
        if (label.move) {
            label.kind = text[1];
            // The distance is the single digit at index 2: "-s2" gives kind 's' and distance -2,
            // while in "+p12" the final 2 is ignored and the distance is 1.
            int const magnitude = text[2] - '0';
            label.distance = text[0] == '+' ? magnitude : -magnitude;
            if (label.kind == 'm') {
                label.bad_property = text.size() < 4;
                if (!label.bad_property) {
                    // Index 3 is skipped whatever it holds: "+m1?prop" yields "prop", and a label
                    // of exactly four bytes yields an empty property name.
                    label.property = text.substr(4);
                }
            }
        }
    }
    outputs_.resize(network.output_texts.size());
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        std::string const& text = network.output_texts[i];
        outputs_[i].text = text;
        if (!text.empty() && text[0] == '#') {
            // For example "#-1.5" scores -1.5; text that strtod cannot read as a number scores 0.
            outputs_[i].score = std::strtod(text.c_str() + 1, nullptr);
        }
    }
}

LabelTable::Output const* LabelTable::empty_output()
{
    static Output const empty;
    return &empty;
}

// ---------------------------------------------------------------------------
// The engine

Engine::Engine(core::MorphData const& lookups) : Engine(postagger_of(lookups)) {}

// The engine stores a pointer to the network, which must therefore live as long as the engine. The
// graph is declared before the stack, so it is already built when the stack receives its address.
Engine::Engine(afst::AFst const& postagger)
    : network_(&postagger), graph_(*postagger.network), labels_(postagger), stack_(&graph_)
{}

// Only the pointer is kept, so the collection must stay alive while its tokens are scored. The
// logged flags are left alone, which limits each error to one message per engine.
void Engine::reset(AnnotationCollection const* sentence)
{
    sentence_ = sentence;
    stack_.items.clear();
    scores_.clear();
}

bool Engine::is_final(std::int32_t state) const
{
    return network_->is_final(state);
}

void Engine::push(std::int32_t state, Text position, LabelTable::Output const* out)
{
    if (stack_.items.size() >= max_depth) {
        if (!depth_logged_) {
            depth_logged_ = true;
            NOX_LOG(wlog::runtime_logger_id, wlog::error,
                    "[DISAMBIGUATION]: the postagger walk reached " << max_depth
                                                                    << " entries (a cycle in the network?); deeper "
                                                                       "paths are dropped");
        }
        return;
    }
    // Each entry stores its own arc cursor and the input position at which its state was entered;
    // backtracking relies on both.
    stack_.items.push_back(Item{state, afst::ArcCursor<Graph>(graph_, state), position, out});
}

void Engine::pop(InputState& input)
{
    stack_.items.pop_back();
    if (!stack_.items.empty()) {
        input.current = stack_.items.back().position;
    }
}

// Every entry carries the output of the arc that led to it, and the bottom entry contributes 0.
// With entries scoring 0, 2 and -0.5 and a last arc of 1, the path scores 2.5.
void Engine::collect_result(LabelTable::Output const& out)
{
    double score = 0.0;
    for (Item const& item : stack_.items) {
        score += item.label->score;
    }
    scores_.push_back(score + out.score);
}

// Entries at or below the given depth belong to an enclosing walk and are not touched, which lets
// a move run this loop again from inside an arc check.
void Engine::continue_matching(std::size_t depth, InputState& input)
{
    while (stack_.items.size() > depth) {
        if (stopped_) {
            // A nested walk drops just its own entries; the flag stays set, so each enclosing loop
            // then unwinds in the same way. Scores already collected remain usable.
            stack_.items.resize(depth);
            return;
        }
        Item& top = stack_.items.back();
        if (top.state == fst::kNoStateId || top.arcs.done()) {
            pop(input);
            continue;
        }
        // The count runs over all readings of the token and all nested walks, since it is zeroed
        // only when a new token is scored.
        if (++steps_ > max_steps) {
            stopped_ = true;
            if (!steps_logged_) {
                steps_logged_ = true;
                NOX_LOG(wlog::runtime_logger_id, wlog::error,
                        "[DISAMBIGUATION]: the postagger walk of one token examined "
                            << max_steps << " arcs (a cycle in the network?); the walk stops there");
            }
            continue;
        }
        // The cursor moves on before anything is pushed: `top` does not
        // survive a push.
        Arc const& arc = top.arcs.value();
        top.arcs.next();
        check(arc, input);
    }
}

// An arc is tried as epsilon, then as a character, then as a move, and the first case that applies
// settles it. Acceptance is recorded before the next state is pushed, so a shorter accepted path
// comes ahead of its own continuations and decides the weight.
void Engine::check(Arc const& arc, InputState& input)
{
    LabelTable::Input const& in = labels_.input(arc.ilabel);
    LabelTable::Output const& out = labels_.output(arc.olabel);
    bool const exhausted = input.exhausted();
    if (in.epsilon) {
        if (is_final(arc.nextstate) || (!exhausted && *input.current == '-')) {
            if (exhausted) {
                std::cerr << "Warning, Check the Postagger file for strange constructions." << std::endl;
                return;
            }
            // The arc scores here only if exactly one code point is left; the next state is pushed
            // either way, with the position unchanged.
            char const* after = nullptr;
            code_point_at(input.current, input.last, after);
            if (after == input.last) {
                collect_result(out);
            }
        }
        push(arc.nextstate, input.current, &out);
        return;
    }
    if (!exhausted && in.has_first) {
        char const* after = nullptr;
        std::uint32_t const current = code_point_at(input.current, input.last, after);
        std::uint32_t const first =
            in.first_valid ? in.first : string::unicode::next_char(in.text.data(), in.text.data() + in.text.size());
        if (first == current) {
            // A consumed hyphen can accept with text still unread: on "N-X", a path over "N" and
            // "-" into a final state scores although "X" was not read.
            if (is_final(arc.nextstate) && (after == input.last || current == '-')) {
                collect_result(out);
            }
            push(arc.nextstate, after, &out);
            input.current = after;
            return;
        }
    }
    if (in.move) {
        // No move is made while the walk stands at a hyphen.
        if (!exhausted && *input.current == '-') {
            return;
        }
        match(in.distance, arc, in, out);
    }
}

void Engine::walk_text(std::int32_t state, Text begin, Text end, LabelTable::Output const* out, std::size_t depth)
{
    InputState input{begin, end, begin};
    push(state, begin, out);
    continue_matching(depth, input);
}

void Engine::match(int distance, Arc const& arc, LabelTable::Input const& in, LabelTable::Output const& out)
{
    // Moves count from the scored token, not from the last target: "+p1" followed by "+p2" ends
    // two places after it, not three.
    Position target = anchor_;
    move_to_token(*sentence_, target, distance);
    if (target.current == nullptr || target.current->type != annotation_token) {
        return;
    }
    auto const* const token = static_cast<Token const*>(target.current);
    if ((token->flags & nox::token_flag::markup) != 0) {
        return;
    }
    target_ = target;
    std::size_t const depth = stack_.items.size();
    switch (in.kind) {
    case 'p':
    case 's':
        // Each text of the neighbour is walked from its start, with the move's output on the stack
        // so that it counts in the score. The path must then be accepted within that text; the
        // text it left is not resumed.
        for (MorphData const& reading : token->morph_data) {
            std::string const& text = in.kind == 'p' ? reading.pos : reading.stem;
            walk_text(arc.nextstate, text.data(), text.data() + text.size(), &out, depth);
        }
        return;
    case 'm': {
        if (in.bad_property) {
            throw std::out_of_range("postagger move label \"" + std::string(in.text) +
                                    "\" names no property (shorter than 4 characters)");
        }
        // The walk goes on with an exhausted input.
        char const* const none = in.text.data() + in.text.size();
        auto once = [&]() {
            // There is no text to consume after a property move, so a final state accepts at once;
            // otherwise the path can continue only over epsilons or further moves.
            if (is_final(arc.nextstate)) {
                collect_result(out);
            }
            walk_text(arc.nextstate, none, none, &out, depth);
        };
        if (token->properties.contains(in.property)) {
            once();
            return;
        }
        for (MorphData const& reading : token->morph_data) {
            if (std::find(reading.properties.begin(), reading.properties.end(), in.property) !=
                reading.properties.end()) {
                once();
            }
        }
        return;
    }
    default:
        return;
    }
}

void Engine::operator()(Position token)
{
    stack_.items.clear();
    scores_.clear();
    anchor_ = token;
    target_ = token;
    steps_ = 0;
    stopped_ = false;
    auto* const scored = static_cast<Token*>(token.current);
    for (MorphData& reading : scored->morph_data.edit()) {
        std::int32_t const start = graph_.start();
        if (start == fst::kNoStateId) {
            return;
        }
        std::string const& text = reading.pos;
        InputState input{text.data(), text.data() + text.size(), text.data()};
        push(start, input.first, LabelTable::empty_output());
        continue_matching(0, input);
        // A reading without an accepted path keeps its earlier weight and competes with it in the
        // pruning.
        if (!scores_.empty()) {
            reading.weight = scores_.front();
            scores_.clear();
        }
    }
}

void Engine::remove_irrelevant(Position token)
{
    std::vector<MorphData>& readings = static_cast<Token*>(token.current)->morph_data.edit();
    if (readings.empty()) {
        return;
    }
    double highest = readings.front().weight;
    for (MorphData const& reading : readings) {
        highest = std::max(highest, reading.weight);
    }
    // Ties survive and the order is kept: weights 1.5, 3, 3 leave the last two readings.
    readings.erase(std::remove_if(readings.begin(), readings.end(),
                                  [highest](MorphData const& reading) { return reading.weight < highest; }),
                   readings.end());
}

// ---------------------------------------------------------------------------
// The passes

void disambiguate(AnnotationCollection const& document, afst::AFst const& postagger)
{
    Engine engine(postagger);
    score_document(engine, document);
}

void score_document(Engine& engine, AnnotationCollection const& document)
{
    for (Annotation* annotation : document) {
        if (annotation->type != annotation_sentence) {
            continue;
        }
        AnnotationCollection const& list = static_cast<Sentence*>(annotation)->annotations;
        engine.reset(&list);
        for (auto at = list.begin(); at != list.end(); ++at) {
            if (at.current->type == annotation_token && static_cast<Token*>(at.current)->morph_data.size() >= 2) {
                engine(at);
                // Pruning before the next token means that backward moves see reduced readings of
                // earlier tokens, while forward moves still see the full set.
                engine.remove_irrelevant(at);
            }
        }
    }
}

namespace {

// Keeps the chain of readings with falling component counts that ends at the
// first reading without components.
void drop_compound_readings(Token& token)
{
    if ((token.flags & nox::token_flag::compound_result) == 0 || token.morph_data.size() < 2) {
        return;
    }
    std::vector<MorphData>& readings = token.morph_data.edit();
    std::size_t choice = 0; // index of the current choice among the kept
    std::size_t kept = 1;
    for (std::size_t i = 1; i < readings.size(); ++i) {
        std::size_t const choice_count = readings[choice].components.size();
        std::size_t const count = readings[i].components.size();
        // Component counts 3, 2, 2, 1, 0, 1 leave 3, 2, 1, 0. The first reading always stays, and
        // if it has no components it is the only one left.
        if (choice_count > 0 && count < choice_count) {
            // Avoids moving a reading onto itself while nothing has been dropped yet.
            if (kept != i) {
                readings[kept] = std::move(readings[i]);
            }
            choice = kept;
            ++kept;
        }
    }
    readings.erase(readings.begin() + static_cast<std::ptrdiff_t>(kept), readings.end());
}

} // namespace

void auto_disambiguate(AnnotationCollection const& document)
{
    for (Annotation* annotation : document) {
        if (annotation->type == annotation_token) {
            drop_compound_readings(*static_cast<Token*>(annotation));
            continue;
        }
        if (annotation->type != annotation_sentence) {
            continue;
        }
        for (Annotation* inner : static_cast<Sentence*>(annotation)->annotations) {
            if (inner->type == annotation_token) {
                drop_compound_readings(*static_cast<Token*>(inner));
            }
        }
    }
}

} // namespace nox::disambiguation

namespace nox {

bool disambiguate(Blackboard& blackboard)
{
    // Checking for the postagger here keeps the engine's constructor from throwing for a language
    // without one.
    if (blackboard.annotations && blackboard.lookup_chain && blackboard.lookup_chain->postagger) {
        disambiguation::Engine engine(*blackboard.lookup_chain);
        disambiguation::score_document(engine, *blackboard.annotations);
    }
    return true;
}

bool auto_disambiguate(Blackboard& blackboard)
{
    if (blackboard.annotations) {
        disambiguation::auto_disambiguate(*blackboard.annotations);
    }
    return true;
}

} // namespace nox
