#pragma once
// Option maps: the settings of engines, analyzers, domains, documents and the
// compiler, held as a JSON object whose members are option keys with text
// values ("true" for a flag, "0" for the number 0); a flag or number may also
// be given as a JSON boolean or number, read as its text.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace nox {

// Abstract option map. A JSON boolean reads as "true" or "false", a JSON
// number as its JSON text; reading a key whose value is of another type
// (object, array, null) raises the JSON library's type error ("type must be
// string, but is ...").
class IOptions {
public:
    virtual std::string get(char const* key) const = 0;
    // The value of `key`, or `default_value` when the key is absent.
    virtual std::string get(char const* key, std::string default_value) const = 0;
    // `default_value` for an absent or empty value; otherwise true for
    // "true", "on", "yes", "1" and "True", false for "false", "off", "no", "0"
    // and "False"; any other value is refused (std::invalid_argument naming
    // the option).
    virtual bool get_bool(char const* key, bool default_value) const = 0;
    // The map as compact JSON text.
    virtual std::string str() const = 0;
    virtual bool has(char const* key) const = 0;
    // Read-only views leave this as it is: it does nothing.
    virtual void add(std::string const& key, std::string const& value);
    virtual ~IOptions() = default;
};

// The option map over a JSON value shared between copies. A new map holds
// JSON null, which reads as an empty map and becomes an object on the first
// add. Reads may run on several threads at once; add must not run while any
// copy sharing the value is read.
class Options : public IOptions {
public:
    Options();
    // Reads `text` with the JSON library's stream reader: text after the first
    // complete value is ignored; a null or empty text is a JSON syntax error.
    explicit Options(char const* text);
    // A map holding `value` (normally a JSON object).
    explicit Options(nlohmann::json value);

    std::string get(char const* key) const override;
    std::string get(char const* key, std::string default_value) const override;
    bool get_bool(char const* key, bool default_value) const override;
    std::string str() const override;
    bool has(char const* key) const override;

    std::string operator[](char const* key) const;
    std::string operator[](std::string const& key) const;
    // Like get: an absent key gives the empty text.
    std::string at(char const* key) const;

    // The stored value of `key` whatever its type, or null when absent. Valid
    // while the map is unchanged.
    nlohmann::json const* get_json(char const* key) const;

    // Sets `key` to the JSON string `value`, replacing an existing value.
    void add(char const* key, std::string const& value);
    void add(char const* key, char const* value);
    void add(std::string const& key, std::string const& value) override;

    // An independent deep copy, owned by the caller.
    Options* clone() const;

    nlohmann::json const& json() const { return *json_; }

private:
    std::shared_ptr<nlohmann::json> json_;
};

// A null pointer or an empty text gives the empty map; anything else must be
// exactly one JSON value (surrounding white space allowed), else the JSON
// library's parse error is raised.
std::shared_ptr<IOptions> convert_string_to_api_options(char const* text);
std::shared_ptr<IOptions> convert_string_to_api_options(std::string const& text);

// Calls `visit` for every member with a JSON string value, in key order.
void foreach_option(Options const& options, std::function<void(std::string key, std::string value)> const& visit);

std::ostream& operator<<(std::ostream& out, Options const& options);
// `options` must hold a nox::Options.
std::ostream& operator<<(std::ostream& out, std::shared_ptr<IOptions> const& options);

} // namespace nox
