#pragma once
// A parser table for the driver's tests: sources are looked up by their text
// in a table of hand-built syntax trees instead of being parsed. A text
// beginning with "ERROR" records a syntax error, "FATAL" throws a
// nox::FatalException, "RUNTIME" a nox::Exception; a text without a tree
// gives an empty one. The define scan records a warning for a text beginning
// with "WARN", an error for one beginning with "BADDEFINE". After
// throw_from_parse(n), the n-th parse (counted from 1) and every later one
// throw a nox::Exception "runtime in parser". Installed on the calling thread
// for the object's life; each object starts with no trees and an empty list
// of parsed sources, so tests in one process do not see each other's.

#include "compiler/driver/parser_table.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/driver/results.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velmor_test {

class FakeParser {
public:
    FakeParser() : scope_(table())
    {
        trees().clear();
        parsed().clear();
        failing_parse() = 0;
    }
    ~FakeParser()
    {
        trees().clear();
        parsed().clear();
        failing_parse() = 0;
    }

    void throw_from_parse(std::size_t n) { failing_parse() = n; }

    // The tree a source with exactly this text parses into.
    void add(std::string const& text, nox::compiler::ast::node::Root root) { trees()[text] = std::move(root); }

    // Names of the sources parsed on this thread, in order.
    static std::vector<std::string>& parsed()
    {
        thread_local std::vector<std::string> names;
        return names;
    }

private:
    static std::size_t& failing_parse()
    {
        thread_local std::size_t n = 0;
        return n;
    }

    static std::map<std::string, nox::compiler::ast::node::Root>& trees()
    {
        thread_local std::map<std::string, nox::compiler::ast::node::Root> table;
        return table;
    }

    static nox::compiler::ParseResult parse(nox::compiler::Blackboard& /*blackboard*/, std::string const& text,
                                            std::string const& name, std::shared_ptr<nox::IOptions> /*options*/)
    {
        parsed().push_back(name);
        if (nox::string::starts_with(text, "RUNTIME") || (failing_parse() != 0 && parsed().size() >= failing_parse())) {
            std::ostringstream message;
            message << "runtime in parser";
            throw nox::Exception(message);
        }
        if (nox::string::starts_with(text, "FATAL")) {
            std::ostringstream message;
            message << "fatal in parser";
            throw nox::FatalException(message);
        }
        if (nox::string::starts_with(text, "ERROR")) {
            nox::compiler::compiler_error("bad statement", 1, 1, "", 0);
        }
        nox::compiler::ParseResult result;
        auto const found = trees().find(text);
        if (found != trees().end()) {
            result.root = found->second;
        }
        result.ok = !nox::compiler::results::has_errors();
        return result;
    }

    static nox::compiler::ParseResult define(nox::compiler::Blackboard& /*blackboard*/, std::string const& text,
                                             nox::compiler::VariableMap& /*variables*/, std::string /*name*/)
    {
        if (nox::string::starts_with(text, "WARN")) {
            nox::compiler::compiler_warning("warning of the define scan", 1, 1, 0);
        }
        if (nox::string::starts_with(text, "BADDEFINE")) {
            nox::compiler::compiler_error("bad define", 1, 1, "", 0);
        }
        nox::compiler::ParseResult result;
        result.ok = true;
        return result;
    }

    static nox::compiler::ast::node::ResolveLocationResult resolve(std::string const& /*text*/,
                                                                   nox::compiler::VariableMap const& /*variables*/,
                                                                   std::size_t /*source_size*/)
    {
        nox::compiler::ast::node::ResolveLocationResult result;
        result.ok = true;
        return result;
    }

    static nox::compiler::ParserFunctions table()
    {
        nox::compiler::ParserFunctions functions;
        functions.parse_velmor_source = &parse;
        functions.parse_define_data = &define;
        functions.resolve_variables = &resolve;
        return functions;
    }

    nox::compiler::ScopedParserFunctions scope_;
};

} // namespace velmor_test
