/*
 * Gathers the tests written in decorators ahead of a rule and brings their texts into a form that
 * can be compared. walk_test_decorators runs a DecoratorWalk over one source: a "test" decorator
 * opens a TestCase in the pending list, the decorators after it fill that case, and the next rule
 * is handed to the callback that runs them. The pending list belongs to the caller and outlives
 * the walk, so each case remembers its own source. Tests cut off from a rule by another statement
 * are reported as errors and removed.
 */
#include "compiler/driver/rule_test_cases.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/frontend/visitor.hpp"
#include "foundation/string_utils.hpp"

#include <algorithm>
#include <cstddef>

namespace nox::compiler {

namespace {

// Compares with ASCII characters only, independent of the locale. The bytes of a multi-byte UTF-8
// character are all 0x80 or above, so none is taken for white space and no character is torn
// apart.
bool is_white_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

void trim_test_text(std::string& text)
{
    text = std::string(nox::string::trim_blanks_and_controls(text));
}

std::string compact_test_text(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), is_white_space), text.end());
    return text;
}

namespace {

// The sink the calling thread's compilation records into now.
std::string current_source()
{
    Blackboard const* const blackboard = get_ctx().blackboard();
    return blackboard == nullptr ? std::string() : blackboard->source_filename();
}

// The walk over one source's statements.
class DecoratorWalk {
public:
    // `pending` and `test` are kept as references and must outlive the walk; the language is
    // copied.
    DecoratorWalk(std::vector<TestCase>& pending, std::function<void(ast::node::Rule const&)> const& test,
                  std::string const& compile_language)
        : pending_(pending), test_(test), compile_language_(compile_language)
    {}

    // A rule runs the pending tests; its elements hold no decorators.
    void visit(ast::node::Rule const& rule, ast::Visitor<DecoratorWalk>& /*walk*/) { test_(rule); }

    bool enter(ast::node::StatementDecorator const& decorator)
    {
        handle(decorator.keyword, decorator.value, static_cast<int>(decorator.location.position()));
        return false;
    }

    // Tests are written directly before their rule: other statements in
    // between leave them attached to nothing.
    bool enter(ast::node::Lexicon const& /*lexicon*/) { return unattached(); }
    bool enter(ast::node::Instance const& /*instance*/) { return unattached(); }
    bool enter(ast::node::AnnotationDefinition const& /*definition*/) { return unattached(); }

private:
    bool unattached()
    {
        report_unattached_tests(pending_);
        // The report has emptied the list, so decorators that follow must not attach to an old
        // index.
        current_ = -1;
        return false;
    }

    // The callback empties the list at a rule without touching current_. The size test catches
    // that stale index, so an "expected" written after the rule is ignored until another test
    // opens.
    bool has_current() const { return current_ >= 0 && static_cast<std::size_t>(current_) < pending_.size(); }

    void disabled(std::string const& text, int line)
    {
        compiler_warning("Test disabled: '" + text + "'", line, 0, 256);
    }

    void handle(std::string const& keyword, std::string const& text, int line)
    {
        // This comes before the enabled_ test, otherwise "on" could not end a stretch switched
        // off. Any text other than "on" switches off.
        if (keyword == "stem") {
            enabled_ = text == "on";
            return;
        }
        // While switched off, each test is reported as disabled and the other decorators are
        // ignored, "language" included, so the language set before stays in force.
        if (!enabled_) {
            if (keyword == "test") {
                disabled(text, line);
            }
            return;
        }
        if (keyword == "test") {
            if (test_language_.empty() || test_language_ == compile_language_) {
                pending_.push_back(TestCase{text, {}, {}, {}, line, current_source()});
                current_ = static_cast<int>(pending_.size()) - 1;
            } else {
                // With no current test, the expectations of the skipped test are dropped instead
                // of being added to the test before it.
                current_ = -1;
            }
        } else if (keyword == "language") {
            // The language applies to the current test and to all later ones of the source. When
            // compiling for "english", "@language: german" after a test removes that test with a
            // warning, and later tests are skipped until "english" or an empty language is set.
            // Pending tests before the current one stay.
            test_language_ = text;
            if (!text.empty() && text != compile_language_ && has_current()) {
                disabled(pending_[static_cast<std::size_t>(current_)].text, line);
                pending_.erase(pending_.begin() + current_);
                current_ = -1;
            }
        } else if (!has_current()) {
            return;
        } else if (keyword == "expected") {
            pending_[static_cast<std::size_t>(current_)].expected.emplace_back(text);
        } else if (keyword == "dependency") {
            pending_[static_cast<std::size_t>(current_)].dependencies.emplace_back(text);
        } else if (keyword == "not_expected") {
            // This refuses the "<text> = <uri>" form that "expected" takes: a blank or an equals
            // sign anywhere in the text is an error, and nothing is added to the test.
            if (text.find_first_of(" =") != std::string::npos) {
                compiler_error("Invalid test statement '@not_expected' only accepts a URI, ex: '@not_expected: Person'",
                               line, 0, "", 0);
                return;
            }
            pending_[static_cast<std::size_t>(current_)].not_expected.push_back(NotExpectedResult{text, {}});
        }
    }

    // Shared with the caller and across sources, so it may already hold tests when the walk
    // begins.
    std::vector<TestCase>& pending_;
    std::function<void(ast::node::Rule const&)> const& test_;
    bool enabled_ = true;
    // Index in pending_ of the test that decorators now add to, or -1 for none. Use it only after
    // has_current().
    int current_ = -1;
    std::string test_language_;
    std::string compile_language_;
};

} // namespace

ExpectedResult::ExpectedResult(std::string const& decorator_text)
{
    // Splitting at the last equals sign lets the text contain others: "a = b = City" gives the
    // text "a = b", the URI "City" and the compact text "a=b".
    std::size_t const equals = decorator_text.rfind('=');
    if (equals == std::string::npos) {
        text = decorator_text;
    } else {
        text = decorator_text.substr(0, equals);
        uri = decorator_text.substr(equals + 1);
        trim_test_text(uri);
    }
    // This also trims `text` in place, removing the blank left before the equals sign.
    compact_text = make_string_identifier(text);
}

// compact_text is built from the member `text`, already cleaned up. That relies on `text` being
// declared before it in the struct, as members are initialized in that order.
ExpectedResult::ExpectedResult(std::string const& test_text, std::string uri_text)
    : text(nox::string::cleanup_input_data(test_text)), compact_text(compact_test_text(text)), uri(std::move(uri_text))
{}

std::string make_string_identifier(std::string& text)
{
    trim_test_text(text);
    std::string identifier = compact_test_text(text);
    // Only the returned form gets the plain apostrophe; `text` keeps the typographic one, so the
    // two can differ in more than white space.
    nox::string::replace_all(identifier, "\xE2\x80\x99", "'");
    return identifier;
}

void report_unattached_tests(std::vector<TestCase>& pending)
{
    Blackboard* const blackboard = get_ctx().blackboard();
    std::string const walked = current_source();
    for (TestCase const& test : pending) {
        if (blackboard != nullptr) {
            // compiler_error files under the Blackboard's current source name, so that name is
            // switched to the test's own source for each message and set back after the loop.
            blackboard->set_source_filename(test.source);
        }
        compiler_error("No rule follows the test '" + test.text + "'; it is not run.", test.line, 0, "", 0);
    }
    if (blackboard != nullptr) {
        blackboard->set_source_filename(walked);
    }
    pending.clear();
}

void walk_test_decorators(ast::node::Root const& root, std::vector<TestCase>& pending,
                          std::function<void(ast::node::Rule const&)> const& test, std::string const& compile_language)
{
    // A new walk resets the "stem" and "language" switches and the current test. Tests still
    // pending when the source ends are not reported here; they stay in `pending` for the caller or
    // for the next source's first rule.
    DecoratorWalk walk(pending, test, compile_language);
    ast::visit(walk, root);
}

} // namespace nox::compiler
