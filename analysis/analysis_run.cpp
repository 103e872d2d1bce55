// The analysis run of one document: which steps run, in which order and under
// which options. The steps themselves (splitting, tokenising, lookups,
// sentence fixing, disambiguation, tagging) belong to segmentation.

#include "analysis/analyzer.hpp"
#include "analysis/document_hooks.hpp"
#include "analysis/document_text.hpp"
#include "analysis/icu_sentence_splitter.hpp"
#include "analysis/result_json_reader.hpp"
#include "document/blackboard.hpp"
#include "document/printers.hpp"
#include "engine/engine_interface.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "segmentation/dictionary_lookup.hpp"
#include "segmentation/disambiguation.hpp"
#include "segmentation/hmm_tagger.hpp"
#include "segmentation/offset_mappings.hpp"
#include "segmentation/sentence_fixer.hpp"

#include <utf8.h>

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace nox {

namespace {

char const* const print_annotations_word = "print_annotations";

// Raises the library's exception naming the byte offset of the first
// malformed sequence of `text` (the input the run reads; null when there is
// none); returns when `text` has none.
void raise_at_invalid_utf8(char const* text, std::uint64_t length)
{
    if (text == nullptr) {
        return;
    }
    char const* const end = text + length;
    char const* const invalid = utf8::find_invalid(text, end);
    if (invalid == end) {
        return;
    }
    std::ostringstream message;
    message << "Invalid utf8 character at byte " << (invalid - text) << ".";
    raise(message.str());
}

// Malformed UTF-8 anywhere in a run reaches the caller as the library's
// exception, naming the byte offset of the first malformed byte of `text`.
// So does a text that ends inside a sequence ("\xC3" at its end): the
// decoder finds no room for the rest of it, which in a text that is whole
// UTF-8 is a fault of its own and passes as it is. An invalid code point
// passes as it is.
template <typename Run>
bool reporting_invalid_utf8(char const* text, std::uint64_t length, Run&& run)
{
    try {
        return run();
    } catch (utf8::invalid_utf8 const&) {
        raise_at_invalid_utf8(text, length);
        raise("Invalid utf8 character.");
    } catch (utf8::not_enough_room const&) {
        raise_at_invalid_utf8(text, length);
        throw;
    }
}

void disambiguate_and_tag(Blackboard& document)
{
    if (document.option_view->get_bool(disambiguate_option, true)) {
        auto_disambiguate(document);
        disambiguate(document);
    }
    if (document.option_view->get_bool(hmm_option, true) && core::hmm::can_execute(document)) {
        core::hmm::execute(document);
    }
}

void close_and_print(Analyzer const& analyzer, Blackboard& document)
{
    close_document(document);
    if (dbg_options_wrapper(&analyzer)[print_annotations_word]) {
        RawAnnotationPrinter printer(std::cout);
        printer.visit(*document.annotations);
    }
}

} // namespace

bool Analyzer::generate(Blackboard& document, char const* text, std::uint64_t length)
{
    check_text_length(length);
    if (text == nullptr && length != 0) {
        throw std::invalid_argument("The document text is null but has a length.");
    }
    return reporting_invalid_utf8(text, length, [&] {
        document.set_analyzer(shared_from_this());
        if (!open_document(document)) {
            return false;
        }
        // The steps below may unlink and free annotations of the lists.
        ++document.concepts_removed;
        std::string const input_type = document.document_options->get(input_type_option);
        if (input_type.empty() || input_type == "text") {
            document.text = text;
            document.text_length = length;
            document.offset_table = generate_offset_mappings(text, static_cast<int>(length));
            text_to_annotations(document, text, length);
            disambiguate_and_tag(document);
            if (engine != nullptr) {
                engine->collect_volume_size(length);
            }
        } else if (input_type == "document") {
            add_dictionary_lookup_information(document);
        } else if (input_type == "json") {
            json_to_annotations_v2(document, text, length);
            generate(document);
        } else {
            raise("Input type not supported: [text,json]");
        }
        close_and_print(*this, document);
        return true;
    });
}

bool Analyzer::generate(Blackboard& document)
{
    return reporting_invalid_utf8(document.text, document.text_length, [&] {
        document.set_analyzer(shared_from_this());
        if (!open_document(document)) {
            return false;
        }
        // The steps below may unlink and free annotations of the lists.
        ++document.concepts_removed;
        NOX_LOG(wlog::runtime_logger_id, wlog::trace, "BEGIN process document");
        additional_dictionary_lookup_information(document);
        disambiguate_and_tag(document);
        close_and_print(*this, document);
        return true;
    });
}

void Analyzer::text_to_annotations(Blackboard& document, char const* text, std::uint64_t length) const
{
    if (get_sentyziser_option(document) == "icu") {
        text_to_annotations_icu(document, text, length);
    } else {
        text_to_annotations_v2(document, text, static_cast<unsigned long>(length));
    }
    add_dictionary_lookup_information(document);
    fix_sentences(&document);
}

void Analyzer::text_to_annotations_icu(Blackboard& document, char const* text, std::uint64_t length) const
{
    split_icu_sentences(document, text, length, get_tokenizer_locale(document), option(multiline_option));
}

} // namespace nox
