/*
 * Holds options as one JSON value and gives them out as text. Text comes in through
 * convert_string_to_api_options, whose reader keeps overlong integers as digits, or entry by entry
 * through add. get turns a stored scalar back into text, and get_bool, the index operators and at
 * build on it. A fresh Options holds JSON null, which reads as having no entries and turns into an
 * object on the first add.
 */
#include "foundation/options.hpp"

#include "foundation/exception.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace nox {

// Accepts and drops the entry, so a caller that reaches this base version gets neither an error
// nor a stored value.
void IOptions::add(std::string const& /*key*/, std::string const& /*value*/) {}

Options::Options() : json_(std::make_shared<nlohmann::json>()) {}

Options::Options(char const* text) : Options()
{
    std::stringstream stream;
    // Writing a null pointer to a stream is undefined; it reads as empty text.
    if (text != nullptr) {
        stream << text;
    }
    // This is the library's own reader, not OptionReader, so an integer beyond 64 bits becomes a
    // double here.
    stream >> *json_;
}

Options::Options(nlohmann::json value) : json_(std::make_shared<nlohmann::json>(std::move(value))) {}

std::string Options::get(char const* key) const
{
    return get(key, std::string());
}

// The default stands in only for a missing key or a value that is no object; an entry holding an
// empty text returns that empty text.
std::string Options::get(char const* key, std::string default_value) const
{
    if (json_->is_object()) {
        auto const found = json_->find(key);
        if (found != json_->end()) {
            // Flags and numbers may be written as JSON values as well as
            // texts: true reads as "true", 5 as "5".
            if (found->is_boolean()) {
                return found->get<bool>() ? "true" : "false";
            }
            if (found->is_number_float()) {
                // In plain digits: the library's own text ("1.0", "1e+16")
                // would read as 1 to the integer readers of options.
                char text[400];
                // Fixed notation without a precision gives the shortest digits that read back as
                // the same double: 1.0 becomes "1", 2.50 becomes "2.5" and 1e16 becomes
                // "10000000000000000". The longest such texts have fewer than 330 characters, so
                // the buffer suffices and the error code needs no test.
                auto const written =
                    std::to_chars(text, text + sizeof text, found->get<double>(), std::chars_format::fixed);
                return std::string(text, written.ptr);
            }
            if (found->is_number()) {
                return found->dump();
            }
            // A null, an array or an object is refused rather than replaced by the default, and
            // the message names the key.
            if (!found->is_string()) {
                throw nlohmann::json::type_error::create(302,
                                                         std::string("type must be string, but is ") +
                                                             found->type_name() + " (the option \"" + key +
                                                             "\" takes a text, a number or true/false)",
                                                         nullptr);
            }
            return found->get<std::string>();
        }
    }
    return default_value;
}

// Works on the text from get, so JSON true, 1 and 1.0 read as true just as "yes" does. A missing
// key and an empty text both give the default.
bool Options::get_bool(char const* key, bool default_value) const
{
    std::string const value = get(key, std::string());
    if (value.empty()) {
        return default_value;
    }
    if (value == "true" || value == "on" || value == "yes" || value == "1" || value == "True") {
        return true;
    }
    if (value == "false" || value == "off" || value == "no" || value == "0" || value == "False") {
        return false;
    }
    // Read as false, a misspelt "TRUE" would turn a setting off unseen.
    throw std::invalid_argument(std::string("The option \"") + key +
                                "\" takes true or false (or on/off, yes/no, 1/0, True/False), not \"" + value + "\".");
}

std::string Options::str() const
{
    // An Options without entries that was never filled gives "null", not "{}".
    return json_->dump();
}

bool Options::has(char const* key) const
{
    // A key whose value is null counts as present, although get throws for it.
    return json_->is_object() && json_->contains(key);
}

std::string Options::operator[](char const* key) const
{
    return get(key, std::string());
}

std::string Options::operator[](std::string const& key) const
{
    return get(key.c_str(), std::string());
}

std::string Options::at(char const* key) const
{
    // Unlike at of the standard containers, a missing key gives an empty text and no exception.
    return get(key, std::string());
}

nlohmann::json const* Options::get_json(char const* key) const
{
    if (!json_->is_object()) {
        return nullptr;
    }
    auto const found = json_->find(key);
    // The pointer leads into json_ and the caller does not own it; it must not be used once the
    // entry or the whole value is gone. An entry holding JSON null gives a valid pointer, so null
    // means there is no such key.
    return found == json_->end() ? nullptr : &*found;
}

void Options::add(char const* key, std::string const& value)
{
    if (json_->is_object()) {
        auto const found = json_->find(key);
        if (found != json_->end()) {
            *found = value;
            return;
        }
    }
    // emplace turns a null value into an object first; on an array or a scalar it throws a
    // type_error.
    json_->emplace(key, value);
}

void Options::add(char const* key, char const* value)
{
    add(key, std::string(value));
}

void Options::add(std::string const& key, std::string const& value)
{
    add(key.c_str(), value);
}

Options* Options::clone() const
{
    // Copies the JSON value, not the shared pointer, so adding to the clone leaves this object
    // unchanged. The caller owns the returned object.
    auto* copy = new Options();
    *copy->json_ = *json_;
    return copy;
}

namespace {

// Whether a number's text is an integer: [-]digits.
bool is_integer_text(std::string const& text)
{
    std::size_t const start = !text.empty() && text.front() == '-' ? 1 : 0;
    return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

// The JSON library's reader of a value, but for an integer too long for
// 64 bits, which it reads as a double: kept as the text of its digits, so
// that an option such as a document's id keeps the digits written.
class OptionReader : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    // Called for each number the parser could not store as an integer, at any depth.
    // 18446744073709551616, one more than 64 bits hold, is stored as that text, while 1.5 and 1e3
    // fail the digit test and stay doubles.
    bool number_float(double value, std::string const& text)
    {
        if (is_integer_text(text)) {
            // The base class's string handler takes a non-const reference, so it needs a copy of
            // its own.
            std::string digits = text;
            return json_sax_dom_parser::string(digits);
        }
        return json_sax_dom_parser::number_float(value, text);
    }
};

std::shared_ptr<IOptions> parse_options(char const* first, char const* last)
{
    // Empty input would be a syntax error to the parser; here it means no options.
    if (first == last) {
        return std::make_shared<Options>();
    }
    nlohmann::json value;
    OptionReader reader(value);
    // The reader fills `value` by reference and throws on a syntax error, so the returned flag is
    // not needed.
    nlohmann::json::sax_parse(first, last, &reader);
    return std::make_shared<Options>(std::move(value));
}

} // namespace

std::shared_ptr<IOptions> convert_string_to_api_options(char const* text)
{
    if (text == nullptr) {
        return std::make_shared<Options>();
    }
    return parse_options(text, text + std::char_traits<char>::length(text));
}

std::shared_ptr<IOptions> convert_string_to_api_options(std::string const& text)
{
    return parse_options(text.data(), text.data() + text.size());
}

void foreach_option(Options const& options, std::function<void(std::string key, std::string value)> const& visit)
{
    nlohmann::json const& json = options.json();
    if (json.is_null()) {
        return;
    }
    for (auto it = json.begin(); it != json.end(); ++it) {
        // Entries that are not texts are passed over, so {"a":"x","b":5} leads to one visit, for
        // a.
        if (it->is_string()) {
            visit(it.key(), it->get<std::string>());
        }
    }
}

std::ostream& operator<<(std::ostream& out, Options const& options)
{
    return out << options.json();
}

std::ostream& operator<<(std::ostream& out, std::shared_ptr<IOptions> const& options)
{
    // A null pointer also casts to null, so it takes the same exception as a foreign
    // implementation.
    auto const* concrete = dynamic_cast<Options const*>(options.get());
    if (concrete == nullptr) {
        std::ostringstream message;
        message << "The option map is not a JSON option map";
        throw nox::Exception(message);
    }
    return out << *concrete;
}

} // namespace nox
