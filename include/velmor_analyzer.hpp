#ifndef VELMOR_ANALYZER_HPP
#define VELMOR_ANALYZER_HPP
// The class wrapper's analyzer and analysed documents: an analyzer of an
// engine turns a text into a Results, which holds the result handle, keeps
// the analyzer and engine alive and reads its result JSON into parsed
// sentences (velmor_annotations.hpp) on demand. Analyzers and domains
// (velmor_domain.hpp) are both things a Results can be passed through
// (CallableInterface). Header-only; it calls nothing but the public C
// functions.
//
// A result refers to the analysed text without copying it (see nox_api.h):
// keep the text alive while the result is used for more than reading it.
// A Results and its parsed sentences belong to one thread at a time.

#include "velmor_annotations.hpp"
#include "velmor_engine.hpp"
#include "velmor_object.hpp"
#include "velmor_result_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace velmor::analyzer {
class Results;
}

namespace velmor::domain {
class Domain;
// Applies `domain` to `results` (velmor_domain.hpp).
inline nox_object* wrapper_nox_api_domain_process(Domain const* domain, analyzer::Results* results);
} // namespace velmor::domain

namespace velmor::analyzer {

class Analyzer;

// One analysed document.
class Results : public common::Object {
public:
    using Annotations = common::RawPtrList<common::Annotation>;

    // No handles, no parsed sentences, empty language.
    Results() = default;
    // Adopts `result` and takes references of its own on the handles of
    // `analyzer` and `engine`.
    Results(nox_object* result, common::Object const& analyzer, common::Object const& engine)
        : Object(result), analyzer_(analyzer), engine_(engine)
    {}
    // A copy shares the three handles (each with a reference of its own) but
    // starts without parsed sentences and with an empty language.
    Results(Results const& other) : Object(other), analyzer_(other.analyzer_), engine_(other.engine_) {}
    Results(Results&& other) noexcept = default;
    // Takes the other's three handles (each with a reference of its own) and,
    // as a copy, starts without parsed sentences and with an empty language:
    // the sentences held were those of another document.
    Results& operator=(Results const& other)
    {
        if (this != &other) {
            Object::operator=(other);
            analyzer_ = other.analyzer_;
            engine_ = other.engine_;
            sentences_.reset();
            language_.clear();
        }
        return *this;
    }
    // The same as the copy assignment; the other keeps its handles.
    Results& operator=(Results&& other) { return *this = static_cast<Results const&>(other); }

    // The parsed sentences: the cached ones when there are some and
    // `use_cached` is true; otherwise the result JSON is fetched (the empty
    // text, which is no JSON, without a handle) and read into a new list that
    // replaces the cache. The list owns its sentences; the cache's share is
    // released when it is replaced or this object is destroyed.
    std::shared_ptr<Annotations> parse_results(bool use_cached) const
    {
        if (sentences_ && use_cached) {
            return sentences_;
        }
        sentences_ = std::make_shared<Annotations>();
        // Read where the result keeps it (up to a NUL, as a copy's C text
        // would be), without a copy of its own.
        char const* first = "";
        char const* last = first;
        if (handle() != nullptr) {
            nox_exception error = common::cleared_error();
            std::size_t length = 0;
            char const* const json = nox_api_get_result_json_buffer(handle(), &length, &error);
            common::handle_exception(error);
            if (json != nullptr) {
                first = json;
                last = std::find(json, json + length, '\0');
            }
        }
        common::JsonToResult read;
        read.annotations = sentences_.get();
        common::detail::read_result_text(read, first, last);
        language_ = std::move(read.language);
        return sentences_;
    }

    // The language of the last parse ("" before one).
    std::string const& language() const { return language_; }

private:
    // A domain changes the result: its cache goes, so that the next parse
    // reads the changed JSON. A list handed out earlier lives on with its
    // holders, as after parse_results(false).
    friend nox_object* domain::wrapper_nox_api_domain_process(domain::Domain const*, Results*);
    void drop_parsed() { sentences_.reset(); }

    // Members are released in reverse order: the parsed sentences, the
    // engine, the analyzer, and last (in the base) the result handle.
    common::Object analyzer_;
    common::Object engine_;
    mutable std::shared_ptr<Annotations> sentences_;
    mutable std::string language_;
};

} // namespace velmor::analyzer

namespace velmor::common {

// What a text or a Results can be passed through: an analyzer or a domain.
class CallableInterface {
public:
    // Analyses a text; the default (a domain's) is an empty Results: no
    // handles, no parsed sentences, empty language. The default argument of
    // a virtual function binds statically: overriders repeat it.
    virtual analyzer::Results operator()(std::string const& text, OptionMap const& options = {}) const
    {
        static_cast<void>(text);
        static_cast<void>(options);
        return analyzer::Results();
    }
    // Passes a result through; the answer shares its handle, without parsed
    // sentences.
    virtual analyzer::Results operator()(analyzer::Results results) const = 0;
    virtual ~CallableInterface() = default;

protected:
    CallableInterface() = default;
    CallableInterface(CallableInterface const&) = default;
    CallableInterface& operator=(CallableInterface const&) = default;
};

} // namespace velmor::common

namespace velmor::analyzer {

// Analyses `length` bytes of `text` as one document with `analyzer` (made
// from `engine`); `options` are the document options. A failing call raises
// the exception of its error record.
inline Results wrapper_nox_api_analyze_document(engine::Engine const& engine, Analyzer const& analyzer,
                                                char const* text, std::size_t length, common::OptionMap const& options);

// Runs lookups, disambiguation and tagging of `analyzer` again over the
// sentences of `results` and returns its handle. The parsed sentences of
// `results` stay as they were: parse_results(false) reads the new analysis.
inline nox_object* wrapper_nox_api_analyze_results(Analyzer const& analyzer, Results& results);

// An analyzer of an engine for the options' "language".
class Analyzer : public common::Object, public common::CallableInterface {
public:
    Analyzer(engine::Engine const& engine, common::OptionMap const& options)
        : Object(create(engine, options)), engine_(engine), options_(options)
    {}

    // Analyses `text` with the document options given.
    Results operator()(std::string const& text, common::OptionMap const& options = {}) const override
    {
        return wrapper_nox_api_analyze_document(engine_, *this, text.data(), text.size(), options);
    }

    // Analyses the result again; the answer shares its handle, without
    // parsed sentences.
    Results operator()(Results results) const override
    {
        wrapper_nox_api_analyze_results(*this, results);
        return Results(results);
    }

    engine::Engine const& engine() const { return engine_; }
    common::OptionMap const& options() const { return options_; }

private:
    static nox_object* create(engine::Engine const& engine, common::OptionMap const& options)
    {
        std::string const text = common::options_to_string(options);
        nox_exception error = common::cleared_error();
        nox_object* const handle = nox_api_get_analyzer(engine.handle(), text.c_str(), text.size(), &error);
        common::handle_exception(error);
        return handle;
    }

    // Released before the analyzer's own handle.
    engine::Engine engine_;
    common::OptionMap options_;
};

inline Results wrapper_nox_api_analyze_document(engine::Engine const& engine, Analyzer const& analyzer,
                                                char const* text, std::size_t length, common::OptionMap const& options)
{
    std::string const text_options = common::options_to_string(options);
    nox_exception error = common::cleared_error();
    nox_object* const handle =
        nox_api_analyze_document(analyzer.handle(), text, length, text_options.c_str(), text_options.size(), &error);
    Results results(handle, analyzer, engine);
    common::handle_exception(error);
    return results;
}

inline nox_object* wrapper_nox_api_analyze_results(Analyzer const& analyzer, Results& results)
{
    nox_exception error = common::cleared_error();
    nox_object* const handle = nox_api_analyze_result(analyzer.handle(), results.handle(), &error);
    common::handle_exception(error);
    return handle;
}

} // namespace velmor::analyzer

#endif
