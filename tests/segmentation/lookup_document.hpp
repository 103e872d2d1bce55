#pragma once
// A document of the test language whose lookup chains are replaced by fixed
// tables (support/fake_lookup.hpp), with sentences laid out from texts cut
// at spaces, for the tests of the dictionary lookup.

#include "document/blackboard.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"
#include "support/document_fixture.hpp"
#include "support/fake_lookup.hpp"
#include "support/sentence_layout.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmor_test {

namespace flag = nox::token_flag;
using Strings = std::vector<std::string>;
using Table = std::map<std::string, Answers>;

struct LookupDocument {
    explicit LookupDocument(nlohmann::json options = nlohmann::json::object())
        : analysed(nlohmann::json::object(), std::move(options))
    {}

    nox::Blackboard& board() { return *analysed.document; }

    // The main chain: `first` and, when given, one more link; the guesser.
    void chain(Table first, Table others = {}, Table guess = {})
    {
        auto made = std::make_shared<nox::core::MorphData>();
        made->lookups.push_back(fake_lookup("first", std::move(first), log));
        if (!others.empty()) {
            made->lookups.push_back(fake_lookup("others", std::move(others), log));
        }
        if (!guess.empty()) {
            made->guessers.push_back(fake_lookup("guess", std::move(guess), log));
        }
        board().lookup_chain = made;
    }
    void property_chain(std::string const& name, Table table)
    {
        board().named_lookup_chains[name] = {fake_lookup(name, std::move(table), log)};
    }

    // A sentence over `text` (tokens cut at spaces) with the capitalisation
    // properties the tokenizer gives; the text becomes the document's.
    nox::Sentence* sentence(std::string const& text)
    {
        texts.push_back(std::make_unique<std::string>(text));
        board().text = texts.back()->c_str();
        board().text_length = text.size();
        nox::Sentence* const made = lay_out_sentence(*board().annotations, text, 0, &board().sentence_index);
        for (nox::Token* token : tokens_in(*made)) {
            nox::add_properties(token);
        }
        return made;
    }

    AnalysedDocument analysed;
    std::shared_ptr<LookupLog> log = std::make_shared<LookupLog>();
    std::vector<std::unique_ptr<std::string>> texts;
};

// "pos:stem" of every reading.
inline std::vector<std::string> readings(nox::Token const* token)
{
    std::vector<std::string> out;
    for (nox::MorphData const& reading : token->morph_data) {
        out.push_back(reading.pos + ":" + reading.stem);
    }
    return out;
}

inline std::vector<std::string> properties(nox::Token const* token)
{
    return {token->properties.begin(), token->properties.end()};
}

inline std::vector<std::string> literals(nox::Sentence const& sentence)
{
    std::vector<std::string> out;
    for (nox::Token const* token : tokens_in(sentence)) {
        out.push_back(token->literal);
    }
    return out;
}

} // namespace velmor_test
