/*
 * Writes annotations as diagnostic text, and concept attributes as text or as a JSON object. The
 * visit overloads each write one annotation to the printer's stream, and print_annotaion_range
 * feeds them by following the next links from a concept to its end marker. The JSON writer groups
 * values by key while it streams, so it relies on entries with equal keys standing next to each
 * other in a list.
 */
#include "document/printers.hpp"

#include "foundation/string_utils.hpp"

#include <algorithm>
#include <iostream>

namespace nox {

namespace {

// Recurses into the components, one tab deeper per level. Depth 1 is a token's own reading and
// sets its properties in triple parentheses; a component at depth 2 gets two tabs and single ones.
void print_reading(std::ostream& out, MorphData const& reading, int depth)
{
    out << '\n';
    for (int i = 0; i < depth; ++i) {
        out << '\t';
    }
    out << reading.stem << ':' << reading.pos << '(' << reading.pos_id << "),r=" << reading.weight;
    if (!reading.properties.empty()) {
        out << (depth == 1 ? " ((( " : " ( ");
        for (std::size_t i = 0; i < reading.properties.size(); ++i) {
            out << (i == 0 ? "" : ", ") << reading.properties[i];
        }
        out << (depth == 1 ? " )))" : " )");
    }
    for (MorphData const& component : reading.components) {
        print_reading(out, component, depth + 1);
    }
}

void end_line(std::ostream& out)
{
    // std::endl also flushes, so a finished line is handed on before the next annotation is
    // printed.
    out << std::endl;
}

} // namespace

bool RawAnnotationPrinter::visit(Sentence const& sentence)
{
    *out << "Sentence:(" << sentence.begin << ',' << sentence.end << ')';
    end_line(*out);
    return true;
}

bool RawAnnotationPrinter::visit(Concept const& concept_)
{
    if (concept_.flags.test(concept_deleted)) {
        *out << 'x';
    }
    *out << " c(" << concept_.begin << ',' << concept_.end << ')';
    if (concept_.lid) {
        *out << ", lid=" << *concept_.lid << ':';
    }
    if (concept_.did) {
        *out << ", did=" << *concept_.did << ':';
    }
    *out << ':' << concept_.uri << " { " << print_verbose{&concept_.attributes};
    end_line(*out);
    return false;
}

bool RawAnnotationPrinter::visit(Token const& token)
{
    *out << "  t(" << token.begin << ',' << token.end << ") " << token.literal;
    if (token.morph_data.empty()) {
        *out << "\n\t{not-found}";
    }
    for (MorphData const& reading : token.morph_data) {
        print_reading(*out, reading, 1);
    }
    if (!token.properties.empty()) {
        *out << " @(";
        // The separator follows the last property too: a and b print as " @(a, b, )".
        for (std::string const& property : token.properties) {
            *out << property << ", ";
        }
        *out << ')';
    }
    end_line(*out);
    return false;
}

bool RawAnnotationPrinter::visit(EndAnnotation const& end_marker)
{
    *out << " e(" << end_marker.begin << ',' << end_marker.end << "):";
    // The list holds plain Annotation pointers; the cast is valid only while its elements really
    // are Concepts.
    for (Annotation const* a : end_marker.concepts) {
        *out << " }:" << static_cast<Concept const*>(a)->uri;
    }
    end_line(*out);
    return false;
}

bool RawAnnotationPrinter::visit(EndOfStream const& end_of_stream)
{
    *out << " eos(" << end_of_stream.begin << ',' << end_of_stream.end << "):";
    end_line(*out);
    return false;
}

// Prints from the concept up to, but not including, its end marker, which it returns. The concept
// must not be null. With a null end marker the walk runs until the next links end, and null is
// returned.
Annotation* print_annotaion_range(Concept* concept_)
{
    RawAnnotationPrinter printer(std::cout);
    Annotation const* const stop = concept_->end_marker;
    for (Annotation const* a = concept_; a != nullptr && a != stop; a = a->next) {
        printer.visit(a);
    }
    return concept_->end_marker;
}

std::ostream& operator<<(std::ostream& out, Attributes const& attributes)
{
    for (AttributeEntry const& entry : attributes) {
        out << entry.first << '=' << to_string(entry.second) << ';';
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, ConceptAttributes const& attributes)
{
    // Own entries come first, then the shared ones, with no merging: a key in both lists shows up
    // twice here, unlike in to_json.
    out << attributes.own;
    if (attributes.shared) {
        out << *attributes.shared;
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, print_verbose const& verbose)
{
    for (AttributeEntry const& entry : verbose.attributes->own) {
        out << "l:" << entry.first << ':' << to_string(entry.second) << ';';
    }
    if (verbose.attributes->shared) {
        for (AttributeEntry const& entry : *verbose.attributes->shared) {
            out << "s:" << entry.first << ':' << to_string(entry.second) << ';';
        }
    }
    return out;
}

// Appends one object to the string without clearing it. Each accepted key becomes a member holding
// an array of strings: entries a=1, a=2, b=3 give {"a":["1","2"],"b":["3"]}, and no accepted entry
// gives {}.
void to_json(std::string& out, ConceptAttributes const& attributes,
             std::function<bool(std::string const&)> const& accept)
{
    out.push_back('{');
    // Borrowed from the entry that opened the group, so the lists must not change during the call;
    // null until an entry is accepted.
    std::string const* open_key = nullptr; // key of the open group
    auto const write = [&](AttributeEntry const& entry) {
        if (!accept(entry.first)) {
            return;
        }
        if (open_key != nullptr && *open_key == entry.first) {
            out.push_back(',');
        } else {
            // Every key, the empty one included, opens its own group, so the
            // object stays valid JSON.
            if (open_key != nullptr) {
                out.append("],");
            }
            out.push_back('"');
            json::append_escaped(out, entry.first);
            out.append("\":[");
            open_key = &entry.first;
        }
        out.push_back('"');
        json::append_escaped(out, to_string(entry.second));
        out.push_back('"');
    };
    Attributes const& own = attributes.own;
    Attributes const* const shared = attributes.shared ? &*attributes.shared : nullptr;
    // With at most one non-empty list no key can occur in both, so the entries go out in order
    // without merging.
    if (shared == nullptr || shared->empty() || own.empty()) {
        for (AttributeEntry const& entry : own) {
            write(entry);
        }
        if (shared != nullptr) {
            for (AttributeEntry const& entry : *shared) {
                write(entry);
            }
        }
    } else {
        // A key in both lists is one member: the own values first, then the
        // shared ones the own list does not hold.
        for (auto at = own.begin(); at != own.end();) {
            auto group_end = at;
            while (group_end != own.end() && group_end->first == at->first) {
                write(*group_end);
                ++group_end;
            }
            // Written while the own group is still open, so these values join the same array
            // instead of opening a second member.
            auto const [first, last] = shared->values(at->first);
            for (auto held = first; held != last; ++held) {
                std::string const value = to_string(held->second);
                // Compares the written texts: own 1, 2 and shared 2, 3 give 1, 2, 3. Repeats
                // within a single list are kept.
                if (std::none_of(at, group_end,
                                 [&](AttributeEntry const& mine) { return to_string(mine.second) == value; })) {
                    write(*held);
                }
            }
            // Moved only now, because the comparison above needs the start of the own group.
            at = group_end;
        }
        for (AttributeEntry const& entry : *shared) {
            // Keys the own list has were finished in the loop above; writing them again would
            // repeat a member name.
            if (!has(own, entry.first)) {
                write(entry);
            }
        }
    }
    // A group is otherwise closed by the next one opening, so the last is closed here; if nothing
    // was accepted, no bracket is open.
    if (open_key != nullptr) {
        out.push_back(']');
    }
    out.push_back('}');
}

void to_json(std::ostream& out, ConceptAttributes const& attributes,
             std::function<bool(std::string const&)> const& accept)
{
    // The object is built completely before it is streamed, so an exception from accept leaves the
    // stream untouched.
    std::string text;
    to_json(text, attributes, accept);
    out << text;
}

} // namespace nox
