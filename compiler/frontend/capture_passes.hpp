#pragma once
// Two passes over the captures of parsed rules: naming the unnamed ones
// (the domain builder runs it on each rule before storing it) and checking
// the attributes of captures that call the built-in functions
// qel::anaphora, qel::filter, qel::delete, qel::inherit, qel::has_memento and
// qel::push_att (run on each source right after it is parsed). Findings are
// recorded as diagnostics; nothing throws.

#include "compiler/frontend/syntax_tree.hpp"

#include <cstdint>
#include <string>

namespace nox::compiler {

// Gives the rule's own capture, and every capture nested in it, that has no
// target uri the rule's generated name: "$" and the decimal MurmurHash64A
// (seed 0xc70f6907) of "<source name>:<line>", the source name being the
// one the compile driver set ("finename_notset" without a compilation).
void rename_capture_groups(ast::node::Rule& rule);

// Computes the generated name of a rule; the visitor of rename_capture_groups.
class RenameCaptureGroups {
public:
    bool enter(ast::node::Rule const& rule);
    std::string const& name() const { return name_; }

private:
    std::string name_;
};

// Checks the function targets of every capture and rule of one source:
// errors at the rule's line, column 0; an unknown anaphora key only warns.
void check_function_attributes(ast::node::Root& root);

namespace detail {

// MurmurHash64A (64-bit MurmurHash2) of `bytes`, blocks and tail read
// little-endian.
std::uint64_t murmur_hash64a(std::string const& bytes, std::uint64_t seed);

class CheckCaptureGroups {
public:
    void set_line(std::int32_t line) { line_ = line; }
    // False when a "scope", "relevancy" or "required" value is refused: the
    // capture's elements are then not checked.
    bool enter(ast::node::RuleCapture const& capture);
    // The checks of one function target (a capture's or a trigger's),
    // reported at `line`; false as above.
    bool check_target(ast::node::AssignCaptureGroup const& target, std::int32_t line) const;

private:
    std::int32_t line_ = -1;
};

// Compiles `pattern` (as stored, delimiters included) through the shared
// regular-expression cache; reports an error at `line` when it does not
// compile.
void check_pattern(int line, std::string const& pattern);

} // namespace detail

} // namespace nox::compiler
