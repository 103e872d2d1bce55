// A plug-in for the tests, built in several variants from this one source.
// Macros choose the behaviour:
//   VELMOR_TEST_INIT_ANSWER  what init answers (default true)
//   VELMOR_TEST_INIT_CODE    the error code init reports (default 0)
//   VELMOR_TEST_NO_EXPORT    the object is not exported as "plugin"
//   VELMOR_TEST_NULL_ANSWERS every text operation answers null
//   VELMOR_TEST_FULL_MESSAGE error messages fill all 1024 bytes, unterminated
//   VELMOR_TEST_TEARDOWN_CODE the error code release_document and shutdown
//                            report (default 0)
//   VELMOR_TEST_QUIET        nothing is recorded (a no-op plug-in)
//   VELMOR_TEST_CALLBACKS    the functions "callbacks" and "collect" call
//                            back into the library (see below)
//
// The text operations answer by their function name:
//   "code<N>"   answer "answer", error code N with message "code <N>"
//   "echo"      answer module, function and text arguments joined by '|'
//   "context"   answer the four pointers of the last set_context, '|'-joined
//   "answer_<T>" answer <T>
//   "arguments" answer "", and record "arguments [<text>] [<text>]..." too
//   "callbacks" (VELMOR_TEST_CALLBACKS) answer what the velmor_plugin_
//               callbacks give for the last context, '|'-joined: the
//               language, the first annotation's type and URI, the literals
//               of the sentence, the function concept's URI, then the
//               answers of calls given NULL
//   "collect"   (VELMOR_TEST_CALLBACKS) add the concept "Collected" over the
//               sentence's second annotation up to the end of its list and
//               answer "added" or "none"
//   "get_instances" (an instance module) answer by module name: "names"
//               ["Company","Person",3], "numbers" [1,2], "empty" [],
//               "object" {"names":[]}, "nonjson" a text that is no JSON,
//               "code<N>" error code N
//   "check_instance" answer the id of a listed text ("Acme Corp" "Q1",
//               "Jane Doe" "Q2", "Blank" ""), "false" for any other
//   "get_instance" answer by id: "Q1" {"name":"Acme Corporation","tags":
//               ["a","b"]}, "Q2" "", any other a text that is no JSON
//   otherwise   answer "<operation>:<module>:<function>"
// set_document_property fails (code 4) for the key or the value "fail".
// Every operation is recorded in a call log that the exported function
// velmor_test_plugin_calls reads ("init;set_context;trigger m::f;..."); when
// the engine options hold "test_journal", each operation also appends a line
// "<library file name> <operation>" to that file, so the tests see the order
// of calls across libraries.

#include "velmor_plugin.hpp"
#ifdef VELMOR_TEST_CALLBACKS
#include "velmor_plugin_callbacks.h"
#endif

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#ifndef VELMOR_TEST_INIT_ANSWER
#define VELMOR_TEST_INIT_ANSWER true
#endif
#ifndef VELMOR_TEST_INIT_CODE
#define VELMOR_TEST_INIT_CODE 0
#endif
#ifndef VELMOR_TEST_TEARDOWN_CODE
#define VELMOR_TEST_TEARDOWN_CODE 0
#endif

namespace {

std::mutex log_mutex;
std::string call_log;
std::string journal;
std::set<char*> outstanding;
// Under log_mutex, not thread-local: LeakSanitizer's exit scan reads the
// dynamic thread-local blocks of libraries already unloaded.
velmor::plugins::MatchContext last_context{};

std::string library_name()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&library_name), &info) == 0 || info.dli_fname == nullptr) {
        return "?";
    }
    std::string const path = info.dli_fname;
    return path.substr(path.rfind('/') + 1);
}

void record(std::string const& entry)
{
#ifdef VELMOR_TEST_QUIET
    (void)entry;
#else
    std::lock_guard<std::mutex> const lock(log_mutex);
    if (!call_log.empty()) {
        call_log += ';';
    }
    call_log += entry;
    if (!journal.empty()) {
        if (std::FILE* file = std::fopen(journal.c_str(), "a")) {
            std::fprintf(file, "%s %s\n", library_name().c_str(), entry.c_str());
            std::fclose(file);
        }
    }
#endif
}

void fail(nox_exception* error, int code, std::string const& message)
{
    error->code = code;
#ifdef VELMOR_TEST_FULL_MESSAGE
    (void)message;
    std::memset(error->message, 'm', sizeof error->message);
#else
    std::snprintf(error->message, sizeof error->message, "%s", message.c_str());
#endif
}

[[maybe_unused]] char* answer_text(std::string const& text)
{
#ifdef VELMOR_TEST_NULL_ANSWERS
    (void)text;
    return nullptr;
#else
    char* copy = ::strdup(text.c_str());
    std::lock_guard<std::mutex> const lock(log_mutex);
    outstanding.insert(copy);
    return copy;
#endif
}

char* operate(char const* operation, char const* module, char const* function,
              std::vector<velmor::plugins::DataObject> const& data, nox_exception* error)
{
#ifdef VELMOR_TEST_QUIET
    (void)operation, (void)module, (void)function, (void)data, (void)error;
    return nullptr;
#else
    std::string const name = function;
    record(std::string(operation) + " " + module + "::" + name);
    if (name.rfind("code", 0) == 0) {
        fail(error, std::atoi(name.c_str() + 4), "code " + name.substr(4));
        return answer_text("answer");
    }
    if (name == "echo") {
        std::string text = std::string(module) + "|" + name;
        for (auto const& object : data) {
            text += "|";
            text += object.type == velmor::plugins::data_object_text ? static_cast<char const*>(object.value) : "?";
        }
        return answer_text(text);
    }
    if (name.rfind("answer_", 0) == 0) {
        return answer_text(name.substr(7));
    }
    if (name == "arguments") {
        std::string text = "arguments";
        for (auto const& object : data) {
            text += " [";
            text += object.type == velmor::plugins::data_object_text ? static_cast<char const*>(object.value) : "?";
            text += "]";
        }
        record(text);
        return answer_text("");
    }
#ifdef VELMOR_TEST_CALLBACKS
    if (name == "callbacks" || name == "collect") {
        velmor::plugins::MatchContext context;
        {
            std::lock_guard<std::mutex> const lock(log_mutex);
            context = last_context;
        }
        void const* const first = velmor_plugin_sentence_begin(context.sentence);
        if (name == "collect") {
            void const* const added = velmor_plugin_update_concept_in_collection(
                &context, velmor_plugin_get_next(first), nullptr, "Collected");
            return answer_text(added != nullptr ? "added" : "none");
        }
        std::ostringstream text;
        text << velmor_plugin_property(&context, "language") << "|" << velmor_plugin_get_type(first) << ":"
             << velmor_plugin_concept_uri(first) << "|" << velmor_plugin_range_literal(first, nullptr, " ") << "|"
             << velmor_plugin_concept_uri(context.concept) << "|" << velmor_plugin_property(nullptr, "language")
             << velmor_plugin_property(&context, nullptr) << velmor_plugin_concept_uri(nullptr)
             << velmor_plugin_get_type(nullptr) << velmor_plugin_concept_has_attribute(first, nullptr)
             << velmor_plugin_token_literal(first) << (velmor_plugin_get_next(nullptr) == nullptr);
        return answer_text(text.str());
    }
#endif
    if (name == "get_instances") {
        std::string const kind = module;
        if (kind.rfind("code", 0) == 0) {
            fail(error, std::atoi(kind.c_str() + 4), "code " + kind.substr(4));
            return answer_text("[]");
        }
        return answer_text(kind == "names"     ? R"(["Company","Person",3])"
                           : kind == "numbers" ? "[1,2]"
                           : kind == "empty"   ? "[]"
                           : kind == "object"  ? R"({"names":[]})"
                                               : "no json");
    }
    if (name == "check_instance" || name == "get_instance") {
        std::string const text = !data.empty() && data[0].type == velmor::plugins::data_object_text
                                     ? static_cast<char const*>(data[0].value)
                                     : "";
        if (name == "check_instance") {
            return answer_text(text == "Acme Corp" ? "Q1" : text == "Jane Doe" ? "Q2" : text == "Blank" ? "" : "false");
        }
        return answer_text(text == "Q1"   ? R"({"name":"Acme Corporation","tags":["a","b"]})"
                           : text == "Q2" ? ""
                                          : "no json");
    }
    if (name == "context") {
        velmor::plugins::MatchContext context;
        {
            std::lock_guard<std::mutex> const lock(log_mutex);
            context = last_context;
        }
        std::ostringstream text;
        text << static_cast<void*>(context.document) << "|" << static_cast<void*>(context.sentence) << "|"
             << static_cast<void*>(context.capture) << "|" << static_cast<void*>(context.concept);
        return answer_text(text.str());
    }
    return answer_text(std::string(operation) + ":" + module + ":" + name);
#endif
}

class TestPlugin final : public velmor::plugins::API {
public:
    bool init(char const* options, nox_exception* error) noexcept override
    {
        try {
            auto const parsed = nlohmann::json::parse(options);
            std::lock_guard<std::mutex> const lock(log_mutex);
            journal = parsed.value("test_journal", std::string());
        } catch (...) {
            fail(error, 1, "options are no JSON");
            return false;
        }
        record("init");
        if (VELMOR_TEST_INIT_CODE != 0) {
            fail(error, VELMOR_TEST_INIT_CODE, "init failed with code " + std::to_string(VELMOR_TEST_INIT_CODE));
        }
        return VELMOR_TEST_INIT_ANSWER;
    }
    char* open_document(char const* module, char const* function, std::vector<velmor::plugins::DataObject> const& data,
                        nox_exception* error) noexcept override
    {
        return operate("open_document", module, function, data, error);
    }
    char* close_document(char const* module, char const* function, std::vector<velmor::plugins::DataObject> const& data,
                         nox_exception* error) noexcept override
    {
        return operate("close_document", module, function, data, error);
    }
    char* call(char const* module, char const* function, std::vector<velmor::plugins::DataObject> const& data,
               nox_exception* error) noexcept override
    {
        return operate("call", module, function, data, error);
    }
    char* trigger(char const* module, char const* function, std::vector<velmor::plugins::DataObject> const& data,
                  nox_exception* error) noexcept override
    {
        return operate("trigger", module, function, data, error);
    }
    void release_document(nox_exception* error) noexcept override
    {
        record("release_document");
        if (VELMOR_TEST_TEARDOWN_CODE != 0) {
            fail(error, VELMOR_TEST_TEARDOWN_CODE, "release_document failed");
        }
    }
    void free_string(char* text) noexcept override
    {
        {
            std::lock_guard<std::mutex> const lock(log_mutex);
            if (outstanding.erase(text) == 0) {
                text = nullptr;
            }
        }
        record(text == nullptr ? "free_string unknown" : "free_string");
        std::free(text);
    }
    void shutdown(nox_exception* error) override
    {
        record("shutdown");
        if (VELMOR_TEST_TEARDOWN_CODE != 0) {
            fail(error, VELMOR_TEST_TEARDOWN_CODE, "shutdown failed");
        }
    }
    void set_context(velmor::plugins::MatchContext const* context) override
    {
        {
            std::lock_guard<std::mutex> const lock(log_mutex);
            last_context = *context;
        }
        record("set_context");
    }
    void set_document_property(char const* key, char const* value, nox_exception* error) override
    {
        record(std::string("set_document_property ") + key + "=" + value);
        if (std::string(key) == "fail" || std::string(value) == "fail") {
            fail(error, 4, std::string("property ") + value);
        }
    }
};

} // namespace

#ifdef VELMOR_TEST_NO_EXPORT
TestPlugin plugin_object;
#else
extern "C" __attribute__((visibility("default"))) TestPlugin plugin;
TestPlugin plugin;
#endif

// The call log so far, entries joined by ';'. Valid until the next operation.
extern "C" __attribute__((visibility("default"))) char const* velmor_test_plugin_calls()
{
    std::lock_guard<std::mutex> const lock(log_mutex);
    static std::string copy;
    copy = call_log;
    return copy.c_str();
}
