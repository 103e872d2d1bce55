#pragma once
// Lookup conditions of a language ("conditions" of its configuration): which
// tokens get a second dictionary lookup, on which text, and whether its
// analyses replace or join the token's readings. Built once per language,
// then read by every document at once.

#include "foundation/regex.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox {

class Token;

// The token's literal.
struct LookupConditionInputLiteral {
    std::string const& operator()(Token const* token) const;
};
// The stem of the token's first reading; the literal without readings.
struct LookupConditionInputStem {
    std::string const& operator()(Token const* token) const;
};

class LookupConditionInterface {
public:
    using InputSelector = std::function<std::string const&(Token const*)>;
    enum Action : std::int32_t { overwrite = 0, merge = 1 };

    virtual bool is_valid(Token const* token) const = 0;
    // Before the second lookup's analyses are added: overwrite empties the
    // token's properties and readings, merge leaves them.
    virtual void action(Token* token) const;
    // The text the second lookup uses.
    virtual std::string const& text(Token const* token) const;
    // "literal", or "lemma"/"stem"; anything else raises nox::Exception.
    virtual void set_input(std::string const& input);
    // "overwrite" or "merge"; anything else raises nox::Exception.
    virtual void set_action(std::string const& action) const;
    virtual ~LookupConditionInterface() = default;

    Action get_action() const { return action_; }

private:
    mutable Action action_ = overwrite;
    InputSelector input_ = LookupConditionInputLiteral();
};

using LookupConditions = std::vector<std::shared_ptr<LookupConditionInterface>>;

// A reading or a direct component has the part-of-speech group bit.
class PosIdLookup : public LookupConditionInterface {
public:
    explicit PosIdLookup(unsigned const& group_bit);
    bool is_valid(Token const* token) const override;

private:
    std::uint32_t group_bit_;
};

// A reading or a direct component has a part of speech with the prefix.
class PosStartWithLookup : public LookupConditionInterface {
public:
    explicit PosStartWithLookup(std::string const& prefix);
    bool is_valid(Token const* token) const override;

private:
    std::string prefix_;
};

// Property names separated by ','; a name written "!name" must be absent.
// Names are not trimmed. An empty list holds for every token.
class PropertyLookup : public LookupConditionInterface {
public:
    explicit PropertyLookup(std::string const& property_list);
    bool is_valid(Token const* token) const override;

private:
    std::vector<std::pair<std::string, bool>> properties_; // name, negated
};

// The token's literal as a whole matches the expression (whatever input is
// set).
class RegexLookup : public LookupConditionInterface {
public:
    explicit RegexLookup(std::string const& pattern);
    bool is_valid(Token const* token) const override;

private:
    std::shared_ptr<Regex const> regex_;
};

class AnyLookup : public LookupConditionInterface {
public:
    bool is_valid(Token const* token) const override;
};

// The conditions of a parsed language configuration: one per entry of
// "conditions" (array in order, object by key, null none); without that key
// one PropertyLookup on "nf". Errors are nox::Exception or the JSON library's
// type error.
LookupConditions make_conditions(nlohmann::json const& config);
// One condition from an entry {"type", "value", "action", "input"}.
std::shared_ptr<LookupConditionInterface> condition_factory(nlohmann::json const& entry);
// The first condition that holds for the token, or null.
LookupConditionInterface* get_condition(LookupConditions const& conditions, Token const* token);

} // namespace nox
