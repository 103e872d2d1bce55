// A C++17 host built against the installed library with find_package(velmor):
// the class wrapper over an engine made with empty options, so the engine
// finds its installation from the library's own location.
//   wrapper-host TEXT [KEY=VALUE...]   (document options)
// Prints "sentences N", then "literal stem pos" for each token's first
// reading; a failure prints "error: ..." and exits 1.

#include "velmor_analyzer.hpp"

#include <exception>
#include <iostream>
#include <string>

namespace {

class TokenPrinter : public velmor::common::Visitor<TokenPrinter> {
public:
    TokenPrinter() : Visitor(*this) {}

    void visit_token(velmor::common::Token const& token)
    {
        std::cout << token.literal;
        if (!token.readings.empty()) {
            std::cout << ' ' << token.readings.front().stem << ' ' << token.readings.front().pos;
        }
        std::cout << '\n';
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " TEXT [KEY=VALUE...]\n";
        return 2;
    }
    velmor::common::OptionMap document_options;
    for (int i = 2; i < argc; ++i) {
        std::string const option = argv[i];
        std::size_t const equals = option.find('=');
        document_options[option.substr(0, equals)] = equals == std::string::npos ? "" : option.substr(equals + 1);
    }
    try {
        velmor::engine::Engine const engine;
        velmor::analyzer::Analyzer const analyzer(engine, {{"language", "english"}});
        std::string const text = argv[1];
        velmor::analyzer::Results const results = analyzer(text, document_options);
        auto const sentences = results.parse_results(true);
        std::cout << "sentences " << sentences->size() << '\n';
        TokenPrinter printer;
        printer.visit(*sentences);
    } catch (std::exception const& error) {
        std::cout << "error: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
