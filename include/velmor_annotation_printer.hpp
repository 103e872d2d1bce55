#ifndef VELMOR_ANNOTATION_PRINTER_HPP
#define VELMOR_ANNOTATION_PRINTER_HPP
// Parsed annotations (velmor_annotations.hpp) written as text, one line per
// sentence, concept and token, so that a reader sees what an analysis made:
//
//   s(0,9)
//      {City @ kind=big;
//       t(0,3) "New" ['new':Adj]
//       t(4,8) "York" (nf)['york':Prop, 'york':Nn]
//      }City
//
// A concept's closing line is left unended until the next line or the
// printer's destruction, so that concepts closing on one token share it.
// AnnotationRichPrinter adds tags around URIs, attribute pairs, literals and
// stems. Header-only.

#include "velmor_annotations.hpp"

#include <ostream>
#include <vector>

namespace velmor::common {

namespace detail {

// The state and the text of both printers; `rich` adds the tags.
class AnnotationWriter {
public:
    AnnotationWriter(std::ostream& out, bool show_offsets, bool rich)
        : out_(out), show_offsets_(show_offsets), rich_(rich)
    {}
    AnnotationWriter(AnnotationWriter const&) = delete;
    AnnotationWriter& operator=(AnnotationWriter const&) = delete;
    // Ends a closing line still open; never throws.
    ~AnnotationWriter()
    {
        try {
            end_pending_line();
        } catch (...) {}
    }

    void write(Annotation const* annotation)
    {
        switch (annotation->type) {
        case annotation_sentence:
            write_sentence(static_cast<Sentence const&>(*annotation));
            break;
        case annotation_concept:
            write_concept(static_cast<Concept const&>(*annotation));
            break;
        case annotation_token:
            write_token(static_cast<Token const&>(*annotation));
            break;
        default:
            break;
        }
    }

    // One reading: ['stem':Pos, +Prop ['part':Pos]...]
    void write_morph_data(MorphData const& reading)
    {
        out_ << "['";
        tagged("stem", reading.stem);
        out_ << "':" << reading.pos;
        for (std::string const& property : reading.properties) {
            out_ << ", +" << property;
        }
        if (!reading.components.empty()) {
            out_ << ' ';
            for (MorphData const& component : reading.components) {
                write_morph_data(component);
            }
        }
        out_ << ']';
    }

private:
    void end_line() { out_ << '\n' << std::flush; }

    void end_pending_line()
    {
        if (line_pending_) {
            end_line();
            line_pending_ = false;
        }
    }

    void tagged(char const* tag, std::string const& text)
    {
        if (rich_) {
            out_ << '<' << tag << '>' << text << "</" << tag << '>';
        } else {
            out_ << text;
        }
    }

    void write_sentence(Sentence const& sentence)
    {
        end_pending_line();
        out_ << "s(" << sentence.begin << ',' << sentence.end << ')';
        end_line();
        open_concepts_.clear();
        for (Annotation const& member : sentence.annotations) {
            write(&member);
        }
    }

    void write_concept(Concept const& concept_)
    {
        open_concepts_.push_back(&concept_);
        end_pending_line();
        out_ << "   {";
        tagged("uri", concept_.uri);
        if (!concept_.attributes.empty()) {
            out_ << " @ ";
            if (rich_) {
                out_ << "<default>";
            }
            for (auto const& [key, value] : concept_.attributes) {
                out_ << key << '=' << value << "; ";
            }
            if (rich_) {
                out_ << "</default>";
            }
        }
        end_line();
    }

    void write_token(Token const& token)
    {
        end_pending_line();
        out_ << "    ";
        if (show_offsets_) {
            out_ << "t(" << token.begin << ',' << token.end << ") ";
        }
        out_ << '"';
        tagged("literal", token.literal);
        out_ << "\" ";
        if (!token.properties.empty()) {
            char const* separator = "(";
            for (std::string const& property : token.properties) {
                out_ << separator << property;
                separator = ", ";
            }
            out_ << ')';
        }
        char const* separator = "";
        for (MorphData const& reading : token.readings) {
            out_ << separator;
            write_morph_data(reading);
            separator = ", ";
        }
        end_line();
        close_concepts(token.end);
    }

    // Closes, last opened first, every open concept ending by `end`.
    void close_concepts(std::int32_t end)
    {
        for (auto at = open_concepts_.size(); at-- > 0;) {
            Concept const* const concept_ = open_concepts_[at];
            if (concept_->end > end) {
                continue;
            }
            if (!line_pending_) {
                out_ << "  ";
            }
            line_pending_ = true;
            out_ << " }" << concept_->uri;
            open_concepts_.erase(open_concepts_.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

    std::ostream& out_;
    std::vector<Concept const*> open_concepts_;
    bool line_pending_ = false;
    bool show_offsets_;
    bool rich_;
};

} // namespace detail

// Writes parsed sentences to a stream; with `show_offsets` every token line
// starts with t(begin,end).
class AnnotationPrinter : public Visitor<AnnotationPrinter>, private detail::AnnotationWriter {
public:
    explicit AnnotationPrinter(std::ostream& out, bool show_offsets = false)
        : Visitor(*this), AnnotationWriter(out, show_offsets, false)
    {}

    void print_morph_data(MorphData const& reading) { write_morph_data(reading); }

private:
    friend class Visitor<AnnotationPrinter>;
};

// The same text with <uri>, <default>, <literal> and <stem> tags.
class AnnotationRichPrinter : public Visitor<AnnotationRichPrinter>, private detail::AnnotationWriter {
public:
    explicit AnnotationRichPrinter(std::ostream& out, bool show_offsets = false)
        : Visitor(*this), AnnotationWriter(out, show_offsets, true)
    {}

    void print_morph_data(MorphData const& reading) { write_morph_data(reading); }

private:
    friend class Visitor<AnnotationRichPrinter>;
};

// The printers see every annotation, concepts included, not only tokens.
template <>
inline void Visitor<AnnotationPrinter>::visit(Annotation const* annotation)
{
    derived_.write(annotation);
}

template <>
inline void Visitor<AnnotationRichPrinter>::visit(Annotation const* annotation)
{
    derived_.write(annotation);
}

} // namespace velmor::common

#endif
