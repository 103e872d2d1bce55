// Every C call that takes a handle, given a live handle of each other kind:
// the call answers code 1 with its own "not initialized" text instead of
// reading the object as something it is not.

#include "segmentation/lid_fixture.hpp"
#include "support/c_api_fixture.hpp"
#include "support/domain_sources.hpp"

#include "api/handles.hpp"
#include "nox_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <vector>
#include <string>

using velmor_test::Handle;
using velmor_test::message_of;
using velmor_test::no_error;

namespace {

// A new kind also needs a case in name_of and in HandleSet::of, and a place in the list of kinds
// that the tests below loop over.
enum class Kind { engine, analyzer, result, lid, lid_result, filter, domain };

char const* name_of(Kind kind)
{
    switch (kind) {
    case Kind::engine:
        return "engine";
    case Kind::analyzer:
        return "analyzer";
    case Kind::result:
        return "result";
    case Kind::lid:
        return "lid";
    case Kind::lid_result:
        return "lid section result";
    case Kind::filter:
        return "filter";
    case Kind::domain:
        return "domain";
    }
    // Reached only by a value outside the enumeration. With no default label in the switch, a
    // compiler can warn when a new kind is left out.
    return "?";
}

// One live handle of each kind.
struct HandleSet {
    // Members are destroyed in reverse order, so the installation declared first outlives the
    // handles made from it. The same order makes the engine exist before the analyzer that needs
    // it.
    velmor_test::LidInstallation lid_installation;
    Handle engine{velmor_test::make_engine()};
    Handle analyzer{velmor_test::make_analyzer(engine.get())};
    Handle result;
    // Language identification gets an engine of its own, because its root_path must point at the
    // test installation and the plain engine is created without it.
    Handle lid_engine;
    Handle lid;
    Handle lid_result;
    Handle filter;
    velmor_test::DomainSources domain_sources;
    Handle domain;

    HandleSet()
    {
        // One record serves all the calls below. A guarded success never resets the code, so the
        // single check at the end still sees a failure from an earlier step.
        nox_exception error = no_error();
        std::string const text = "The dog sleeps.";
        result.reset(nox_api_analyze_document(analyzer.get(), text.c_str(), text.size(), nullptr, 0, &error));
        std::string const options = nlohmann::json{{"root_path", lid_installation.root.string()}}.dump();
        lid_engine.reset(nox_api_get_engine(options.c_str(), options.size(), &error));
        lid.reset(nox_api_get_lid_engine(lid_engine.get(), nullptr, 0, &error));
        lid_result.reset(nox_api_language_identification_section(lid.get(), text.c_str(), text.size(), &error));
        filter.reset(nox_api_create_filter("dog", 3, &error));
        // The rule source has to be compiled before the domain can be loaded, since loading takes
        // the path of the compiled file.
        domain_sources.add("domain.qel", "rule:{ <\"dog\"> } = Dog;\n").compile();
        domain.reset(nox_api_load_domain(engine.get(), domain_sources.dom().c_str(), nullptr, 0, &error));
        // This check does not stop the test; a failed step leaves its handle null, and the calls
        // that use it would then be tested with null instead of a wrong kind.
        EXPECT_EQ(error.code, 0) << message_of(error);
    }

    // The pointer is only lent: the set keeps ownership, so callers must neither release it nor
    // use it after the set is gone.
    nox_object* of(Kind kind) const
    {
        switch (kind) {
        case Kind::engine:
            return engine.get();
        case Kind::analyzer:
            return analyzer.get();
        case Kind::result:
            return result.get();
        case Kind::lid:
            return lid.get();
        case Kind::lid_result:
            return lid_result.get();
        case Kind::filter:
            return filter.get();
        case Kind::domain:
            return domain.get();
        }
        return nullptr;
    }
};

// One row of the table: how to make a call with a given handle, and what it must answer when the
// handle does not fit. The other arguments are fixed inside run, so the tests vary nothing but the
// handle.
struct Call {
    char const* name;
    Kind kind;           // the kind the call takes
    char const* message; // its text for a handle of another kind
    std::function<void(nox_object*, nox_exception*)> run;
};

std::vector<Call> const& calls()
{
    static char const* const engine_text = "Engine has not been initialized.";
    static char const* const analyzer_text = "Analyzer has not been initialized.";
    static char const* const result_text = "Result has not been initialized.";
    static char const* const lid_text = "Lid engine not initialized.";
    static char const* const filter_text = "Filter has not been initialized.";
    static char const* const domain_text = "Domain has not been initialized.";
    // Built once, on first use, by a lambda that is called on the spot, so the table itself can be
    // const. A new C call that takes a handle needs a row here to be covered.
    static std::vector<Call> const table = [] {
        std::vector<Call> made;
        auto add = [&](char const* name, Kind kind, char const* message,
                       std::function<void(nox_object*, nox_exception*)> run) {
            made.push_back({name, kind, message, std::move(run)});
        };
        // These are static because the stored callables outlive the lambda that builds the table;
        // references to its ordinary locals would dangle. Calls share them and overwrite each
        // other's output, which is harmless as the tests never read it.
        static char buffer[64];
        static size_t length;
        add("engine_property", Kind::engine, engine_text, [](nox_object* h, nox_exception* e) {
            nox_api_engine_property(h, "version", 7, buffer, sizeof buffer, e);
        });
        add("engine_info", Kind::engine, engine_text,
            [](nox_object* h, nox_exception* e) { nox_api_engine_info(h, &length, e); });
        add("engine_languages", Kind::engine, engine_text,
            [](nox_object* h, nox_exception* e) { nox_api_engine_languages(h, &length, e); });
        add("engine_release_domain", Kind::engine, engine_text,
            [](nox_object* h, nox_exception* e) { nox_api_engine_release_domain(h, "d", 1, e); });
        add("engine_purge_domains", Kind::engine, engine_text,
            [](nox_object* h, nox_exception* e) { nox_api_engine_purge_domains(h, "{}", 2, e); });
        add("engine_init_plugins", Kind::engine, engine_text,
            [](nox_object* h, nox_exception* e) { nox_api_engine_init_plugins(h, e); });
        add("get_analyzer", Kind::engine, engine_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_analyzer(h, R"({"language":"xx"})", 0, e); });
        add("get_lid_engine", Kind::engine, engine_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_lid_engine(h, nullptr, 0, e); });
        add("analyze_document", Kind::analyzer, analyzer_text,
            [](nox_object* h, nox_exception* e) { nox_api_analyze_document(h, "a b", 3, nullptr, 0, e); });
        // The capacity is passed by address, so each run sets up a fresh variable and no call sees
        // a size changed by an earlier one.
        add("analyze_filename", Kind::analyzer, analyzer_text, [](nox_object* h, nox_exception* e) {
            size_t capacity = sizeof buffer - 1;
            nox_api_analyze_filename(h, buffer, &capacity, e);
        });
        add("get_result_json_buffer", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_result_json_buffer(h, &length, e); });
        add("get_result_json_metadata_buffer", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_result_json_metadata_buffer(h, &length, e); });
        add("get_internal_result_json_buffer", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_internal_result_json_buffer(h, &length, e); });
        add("get_profiling_json_buffer", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_profiling_json_buffer(h, &length, e); });
        add("get_result_id_buffer", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_result_id_buffer(h, &length, e); });
        add("get_result_language_buffer", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_result_language_buffer(h, &length, e); });
        add("get_result_annotations", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_result_annotations(h, e); });
        add("get_byte_offset", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_byte_offset(h, 0, e); });
        // The offsets and the name need not fit any document, because the handle must be refused
        // before the other arguments matter.
        add("get_concept", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_get_concept(h, 0, 3, "x", false, e); });
        add("add_concept", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_add_concept(h, 0, 3, "x", false, e); });
        add("remove_pos", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_remove_pos(h, 0, 3, "Noun", false, e); });
        add("language_identification", Kind::lid, lid_text, [](nox_object* h, nox_exception* e) {
            nox_api_language_identification(h, "the dog", 7, buffer, sizeof buffer, e);
        });
        // The path "none" names no domain made here. The expected text is about the engine, so the
        // handle has to be checked before the path is looked at.
        add("load_domain", Kind::engine, engine_text,
            [](nox_object* h, nox_exception* e) { nox_api_load_domain(h, "none", nullptr, 0, e); });
        add("domain_info", Kind::domain, "Domain has not been initialized.",
            [](nox_object* h, nox_exception* e) { nox_api_domain_info(h, e); });
        add("language_identification_section", Kind::lid, lid_text,
            [](nox_object* h, nox_exception* e) { nox_api_language_identification_section(h, "the dog", 7, e); });
        add("filter_info", Kind::filter, filter_text,
            [](nox_object* h, nox_exception* e) { nox_api_filter_info(h, &length, e); });
        // Without a filter the call still checks its result.
        add("filter_process", Kind::result, result_text,
            [](nox_object* h, nox_exception* e) { nox_api_filter_process(nullptr, h, e); });
        // Both domain rows with an output buffer or a plain handle expect the domain text, even
        // when the handle is an engine or a result, which other domain calls accept as their
        // second argument.
        add("domain_info", Kind::domain, domain_text,
            [](nox_object* h, nox_exception* e) { nox_api_domain_info(h, e); });
        add("domain_filename", Kind::domain, domain_text, [](nox_object* h, nox_exception* e) {
            size_t capacity = sizeof buffer - 1;
            nox_api_domain_filename(h, buffer, &capacity, e);
        });
        return made;
    }();
    return table;
}

TEST(HandleKinds, EveryCallRefusesAHandleOfAnotherKind)
{
    // One set serves all the combinations, which also relies on a refused call leaving the handle
    // it was given usable for the next one.
    HandleSet const handles;
    for (Call const& call : calls()) {
        for (Kind kind :
             {Kind::engine, Kind::analyzer, Kind::result, Kind::lid, Kind::lid_result, Kind::filter, Kind::domain}) {
            // The call's own kind would be accepted, so it is skipped and each call is tried with
            // the six other kinds.
            if (kind == call.kind) {
                continue;
            }
            // Names the call and the kind in any failure below, since the loops run the same
            // expectations for all pairs.
            SCOPED_TRACE(std::string(call.name) + " given a " + name_of(kind) + " handle");
            nox_exception error = no_error();
            call.run(handles.of(kind), &error);
            EXPECT_EQ(error.code, 1);
            EXPECT_EQ(message_of(error), call.message);
        }
    }
}

TEST(HandleKinds, AnalyzeResultChecksBothHandles)
{
    HandleSet const handles;
    struct Case {
        Kind analyzer;
        Kind result;
        char const* message;
    };
    // The first two rows pair a wrong analyzer with a valid result, the others a valid analyzer
    // with a wrong result. The message therefore shows which of the two arguments was refused.
    Case const cases[] = {
        {Kind::engine, Kind::result, "Analyzer has not been initialized."},
        {Kind::result, Kind::result, "Analyzer has not been initialized."},
        {Kind::analyzer, Kind::engine, "Result has not been initialized."},
        {Kind::analyzer, Kind::analyzer, "Result has not been initialized."},
        {Kind::analyzer, Kind::lid_result, "Result has not been initialized."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.analyzer)) + " / " + name_of(c.result));
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_analyze_result(handles.of(c.analyzer), handles.of(c.result), &error), nullptr);
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(message_of(error), c.message);
    }
}

TEST(HandleKinds, DomainProcessChecksBothHandles)
{
    HandleSet const handles;
    // The first three pairs have a wrong domain and a valid result, the last three a valid domain
    // and a wrong result. Unlike analyze_result, this call uses one message for both, so the text
    // does not tell which handle was at fault.
    std::pair<Kind, Kind> const cases[] = {
        {Kind::engine, Kind::result},   {Kind::result, Kind::result}, {Kind::lid_result, Kind::result},
        {Kind::domain, Kind::analyzer}, {Kind::domain, Kind::domain}, {Kind::domain, Kind::lid},
    };
    for (auto const& [domain, result] : cases) {
        SCOPED_TRACE(std::string(name_of(domain)) + " / " + name_of(result));
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_domain_process(handles.of(domain), handles.of(result), &error), nullptr);
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(message_of(error), "Result Object has not been initialized.");
    }
}

TEST(HandleKinds, SectionTextAndAccessorsAnswerNullForAnotherKind)
{
    HandleSet const handles;
    // Every kind except lid_result, the one this call takes. It has no error record, so a null
    // answer is the only sign of a refusal.
    for (Kind kind : {Kind::engine, Kind::analyzer, Kind::result, Kind::lid, Kind::filter, Kind::domain}) {
        SCOPED_TRACE(name_of(kind));
        EXPECT_EQ(nox_api_language_identification_section_json(handles.of(kind)), nullptr);
    }
    EXPECT_NE(nox_api_language_identification_section_json(handles.of(Kind::lid_result)), nullptr);
    // Each accessor is tried with a wrong kind and then with its own. The second check matters,
    // because an accessor that answered null for everything would pass the first.
    EXPECT_EQ(get_engine(handles.of(Kind::analyzer)), nullptr);
    EXPECT_NE(get_engine(handles.of(Kind::engine)), nullptr);
    EXPECT_EQ(get_blackboard(handles.of(Kind::engine)), nullptr);
    EXPECT_NE(get_blackboard(handles.of(Kind::result)), nullptr);
    EXPECT_EQ(get_domain(handles.of(Kind::result)), nullptr);
    EXPECT_NE(get_domain(handles.of(Kind::domain)), nullptr);
}

TEST(HandleKinds, AHandleReleasedByOneOwnerStillServesTheOther)
{
    HandleSet handles;
    nox_exception error = no_error();
    // Adds a second owner beside the Handle in the set. The dec_ref below gives up that extra
    // share, so the set can still release its own at the end without releasing too often.
    nox_api_add_ref(handles.of(Kind::analyzer), &error);
    EXPECT_EQ(nox_api_dec_ref(handles.of(Kind::analyzer), &error), 1);
    char name[256];
    size_t capacity = sizeof name - 1;
    // Asking for the file name needs a live analyzer, so success shows that the first release did
    // not destroy the object.
    EXPECT_EQ(nox_api_analyze_filename(handles.of(Kind::analyzer), name, &capacity, &error), 1);
    EXPECT_EQ(error.code, 0) << message_of(error);
}

} // namespace
