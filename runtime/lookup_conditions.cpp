/*
 * Turns the "conditions" part of a JSON configuration into an ordered list of token tests, and
 * finds the first test a token passes. Each entry's type picks the test, while its optional action
 * and input settings are stored on the condition object. Those settings take no part in the test:
 * they decide what `action` does to a token and which string `text` hands back. Bad configuration
 * throws while the list is built, not when tokens are tested.
 */
#include "runtime/lookup_conditions.hpp"

#include "document/annotation.hpp"
#include "foundation/exception.hpp"
#include "foundation/pos_table.hpp"
#include "foundation/string_utils.hpp"

#include <nlohmann/json.hpp>

namespace nox {

namespace {

[[noreturn]] void raise(char const* text)
{
    std::ostringstream message;
    message << text;
    throw Exception(message);
}

constexpr char const* type_missing = "Invalid language configuration in conditions sections. type missing";

} // namespace

std::string const& LookupConditionInputLiteral::operator()(Token const* token) const
{
    return token->literal;
}

// Uses the first morphological entry only, and falls back to the literal when the token has none.
// The result refers into the token itself.
std::string const& LookupConditionInputStem::operator()(Token const* token) const
{
    return token->morph_data.empty() ? token->literal : token->morph_data.front().stem;
}

void LookupConditionInterface::action(Token* token) const
{
    // Overwriting empties `morph_data`, so a stem reference obtained earlier from `text` dangles
    // afterwards; copy it first if it is still needed. With merge the token is left as it is.
    if (action_ == overwrite) {
        token->properties.clear();
        token->morph_data.clear();
    }
}

std::string const& LookupConditionInterface::text(Token const* token) const
{
    return input_(token);
}

void LookupConditionInterface::set_input(std::string const& input)
{
    if (input == "literal") {
        input_ = LookupConditionInputLiteral();
    } else if (input == "lemma" || input == "stem") {
        input_ = LookupConditionInputStem();
    } else {
        raise("Invalid input configuration in conditions sections. unknown input_type, choices [literal,lemma]");
    }
}

void LookupConditionInterface::set_action(std::string const& action) const
{
    if (action == "overwrite") {
        action_ = overwrite;
    } else if (action == "merge") {
        action_ = merge;
    } else {
        raise("Invalid language configuration in conditions sections. unknown action, choices [overwrite,merge]");
    }
}

PosIdLookup::PosIdLookup(unsigned const& group_bit) : group_bit_(group_bit) {}

bool PosIdLookup::is_valid(Token const* token) const
{
    return has_pos_components(token, group_bit_);
}

PosStartWithLookup::PosStartWithLookup(std::string const& prefix) : prefix_(prefix) {}

bool PosStartWithLookup::is_valid(Token const* token) const
{
    return has_pos_components(token, prefix_);
}

PropertyLookup::PropertyLookup(std::string const& property_list)
{
    for (std::string const& piece : string::split_vector(property_list, ",", false)) {
        // The empty check must come first, since `front()` on an empty string is undefined. For
        // example, "a,!b" gives (a, false) and (b, true).
        if (!piece.empty() && piece.front() == '!') {
            properties_.emplace_back(piece.substr(1), true);
        } else {
            properties_.emplace_back(piece, false);
        }
    }
}

bool PropertyLookup::is_valid(Token const* token) const
{
    for (auto const& [name, negated] : properties_) {
        // Fails when a plain name is absent or a negated one is present: for "a,!b" a token with
        // both a and b passes the first pair, then fails at b because true == true. All pairs must
        // hold, so an empty list accepts every token.
        if (has_token_property(token, name) == negated) {
            return false;
        }
    }
    return true;
}

RegexLookup::RegexLookup(std::string const& pattern) : regex_(std::make_shared<Regex const>(pattern)) {}

bool RegexLookup::is_valid(Token const* token) const
{
    // Tests the literal even when the input setting selects the stem; that setting only affects
    // `text`.
    return regex_->regex_match(token->literal);
}

bool AnyLookup::is_valid(Token const*) const
{
    return true;
}

std::shared_ptr<LookupConditionInterface> condition_factory(nlohmann::json const& entry)
{
    if (!entry.is_object() || !entry.contains("type")) {
        raise(type_missing);
    }
    nlohmann::json const& type = entry.at("type");
    // Called only inside the branches of known types, so an unsupported type is reported as such
    // even when the value is missing too.
    auto const value = [&]() -> std::string {
        if (!entry.contains("value")) {
            raise("Invalid language configuration in conditions sections. value missing");
        }
        return entry.at("value").get<std::string>();
    };
    std::shared_ptr<LookupConditionInterface> condition;
    if (type == "pos") {
        std::string const text = value();
        std::uint32_t const group = language::pos_table::get_root_pos_id(text);
        // An id of 0 means the text names no root group, so it is matched as a prefix instead.
        if (group != 0) {
            condition = std::make_shared<PosIdLookup>(group);
        } else {
            condition = std::make_shared<PosStartWithLookup>(text);
        }
    } else if (type == "property") {
        condition = std::make_shared<PropertyLookup>(value());
    } else if (type == "regex") {
        condition = std::make_shared<RegexLookup>(value());
    } else {
        raise("Invalid language configuration in conditions sections. type not supported");
    }
    if (entry.contains("action")) {
        condition->set_action(entry.at("action").get<std::string>());
    }
    if (entry.contains("input")) {
        condition->set_input(entry.at("input").get<std::string>());
    }
    return condition;
}

LookupConditions make_conditions(nlohmann::json const& config)
{
    LookupConditions conditions;
    // Without a "conditions" key the list gets one default test, for the property "nf"; a key
    // holding null or an empty array gives an empty list, which matches no token.
    if (!config.is_object() || !config.contains("conditions")) {
        conditions.push_back(std::make_shared<PropertyLookup>("nf"));
        return conditions;
    }
    nlohmann::json const& section = config.at("conditions");
    if (section.is_array() || section.is_object()) {
        // For an object this loop visits the member values and ignores their keys, so each value
        // must itself be a condition entry.
        for (nlohmann::json const& entry : section) {
            conditions.push_back(condition_factory(entry));
        }
    } else if (!section.is_null()) {
        conditions.push_back(condition_factory(section));
    }
    return conditions;
}

// List order is priority: the first passing condition wins. The pointer is still owned by
// `conditions` and must not outlive its entry there; null means nothing matched.
LookupConditionInterface* get_condition(LookupConditions const& conditions, Token const* token)
{
    for (auto const& condition : conditions) {
        if (condition->is_valid(token)) {
            return condition.get();
        }
    }
    return nullptr;
}

} // namespace nox
