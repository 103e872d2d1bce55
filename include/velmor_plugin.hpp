#ifndef VELMOR_PLUGIN_HPP
#define VELMOR_PLUGIN_HPP
// The contract between the library and a plug-in library.
//
// A plug-in is a shared library that exports, under the plain unmangled name
// "plugin", one object with static storage of a class derived from
// velmor::plugins::API:
//
//     extern "C" __attribute__((visibility("default"))) MyPlugin plugin;
//
// The symbol's address is the object itself, not a pointer to it. The library
// uses only the object's virtual table, never creates, copies or deletes it,
// and passes std::vector and class objects across: a plug-in must be built
// with the same compiler ABI and standard library as the library.
//
// Function URIs name a plug-in function as "::" plug-in "::" module "::"
// function, e.g. "::python::velmor.plugin::warmup"; the plug-in name selects
// the plug-in, module and function texts are passed to the operation.
//
// Errors: no exception may leave an operation. A plug-in reports a failure by
// setting the record's code (see nox_exception.h) and writing a NUL-terminated
// message of at most 1023 bytes; the library clears the code before each
// operation and turns codes 1 to 5 into exceptions afterwards.
//
// Answers: a non-null text answered by open_document, close_document, call or
// trigger is copied up to its first NUL and handed back to free_string on the
// same thread, right away. A null answer reads as the empty text.
//
// Threads: init runs once, right after loading, while the library holds its
// plug-in locks; it must not call back into the engine. All other operations
// may come from several threads at once; set_context and the operation that
// follows it come from one thread, so a plug-in keeps the context per thread.

#include "nox_exception.h"
#include "velmor_exception.hpp"

#include <cstdint>
#include <vector>

namespace nox {
class Blackboard;
struct SentenceInfo;
class Concept;
} // namespace nox

namespace velmor::plugins {

// One argument of a plug-in function. The library only builds type 1 (a
// NUL-terminated UTF-8 text). Arguments and their texts belong to the caller
// and live only during the call.
struct DataObject {
    std::int32_t type;
    void const* value;
};

constexpr std::int32_t data_object_text = 1;

// The rule match a plug-in is called for. Opaque to the plug-in: it only hands
// the pointers (or the address of its own copy of the record) back to the
// velmor_plugin_ callbacks. The record passed to set_context lives only during
// that call.
struct MatchContext {
    nox::Blackboard* document;
    nox::SentenceInfo* sentence; // the sentence being matched
    nox::Concept* capture;       // the enclosing top-level capture, or null
    nox::Concept* concept;       // the function concept naming the call
};

// The ten operations occupy the first ten slots of the virtual table in this
// order; there is deliberately no virtual destructor before them.
class API {
public:
    // Right after loading, with the engine options as JSON text. False (with
    // code 0) refuses the plug-in: it is not registered and is unloaded.
    virtual bool init(char const* options, nox_exception* error) noexcept = 0;
    // Before a document is analysed; the answer "false" stops its analysis.
    virtual char* open_document(char const* module, char const* function, std::vector<DataObject> const& data,
                                nox_exception* error) noexcept = 0;
    // After a document has been analysed; the answer is dropped.
    virtual char* close_document(char const* module, char const* function, std::vector<DataObject> const& data,
                                 nox_exception* error) noexcept = 0;
    // A call without match context.
    virtual char* call(char const* module, char const* function, std::vector<DataObject> const& data,
                       nox_exception* error) noexcept = 0;
    // A call within a rule match, after set_context.
    virtual char* trigger(char const* module, char const* function, std::vector<DataObject> const& data,
                          nox_exception* error) noexcept = 0;
    // Drops the state kept for the current document.
    virtual void release_document(nox_exception* error) noexcept = 0;
    // Takes back a text this plug-in answered.
    virtual void free_string(char* text) noexcept = 0;
    // When the engine's plug-in collection goes.
    virtual void shutdown(nox_exception* error) = 0;
    virtual void set_context(MatchContext const* context) = 0;
    // One document property (document_date, date_order, ...).
    virtual void set_document_property(char const* key, char const* value, nox_exception* error) = 0;

protected:
    API() = default;
    API(API const&) = default;
    API& operator=(API const&) = default;
    ~API() = default;
};

} // namespace velmor::plugins

#endif
