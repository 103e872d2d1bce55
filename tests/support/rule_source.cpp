/*
 * Builds a rule text of a requested size by appending statements to one string and counting them
 * as it goes. A single writer object holds the seeded generator and the result. Its main loop
 * chooses between lexicons and rules, and the rule-writing methods call each other down to single
 * tokens. The random choices all draw from that one generator, so adding, removing or reordering a
 * draw changes the text after it for the same seed.
 */
#include "support/rule_source.hpp"

#include "support/seeded_random.hpp"

#include <array>
#include <string_view>

namespace velmor_test {

namespace {

using Random = SeededRandom;

// The generator's pick takes its bound from the array's size, so adding a word here shifts what a
// seed gives. No word ends in a digit, which keeps the numbered entries of write_lexicon apart.
constexpr std::array<std::string_view, 12> words = {"john", "works", "in",     "paris", "the",  "company",
                                                    "mr",   "smith", "london", "bank",  "city", "street"};
constexpr std::array<std::string_view, 6> parts = {"Nn", "Prop", "V", "Adj", "Det", "Prep"};
constexpr std::array<std::string_view, 6> concepts = {"Person", "Company", "City", "geo::Place", "Title", "Org"};
constexpr std::array<std::string_view, 4> sequence_operators = {" ", " .. ", " ... ", " .? "};
constexpr std::array<std::string_view, 4> group_operators = {" | ", " % ", " %% ", " %%% "};

class Writer {
public:
    explicit Writer(RuleSourceShape const& shape) : shape_(shape), random_(shape.seed) {}

    // Writes the fixed statements first, then the mix until both totals are reached. Call it once
    // per writer, since it moves the result out.
    RuleSource run()
    {
        out_.text.reserve(shape_.rules * 320 + shape_.lexicon_entries * 12);
        out_.text += "// generated rule source\n";
        // Defines WORD_0 to WORD_7, which write_token refers to with a number below 8. The two
        // limits must agree, or a rule could refer to a word without a definition.
        for (int i = 0; i < 8; ++i) {
            out_.text += "define: WORD_" + std::to_string(i) + " = <\"" + std::string(random_.pick(words)) + "\">;\n";
            ++out_.statements;
        }
        out_.text += "on Person, Company :{ scope=\"sentence\" };\n";
        ++out_.statements;
        std::size_t entries = 0;
        std::size_t rules = 0;
        std::size_t lexicon = 0;
        while (rules < shape_.rules || entries < shape_.lexicon_entries) {
            // Spreads the lexicons among the rules by comparing the two shares done,
            // cross-multiplied to avoid fractions. With 100 rules, 3000 entries and 1000 per
            // lexicon, the first lexicon comes at once (0 >= 0) and the second when 34 rules stand
            // (34 * 3000 >= 1000 * 100). When the rules are done, the remaining lexicons follow in
            // a row.
            if (entries < shape_.lexicon_entries &&
                (rules >= shape_.rules || rules * shape_.lexicon_entries >= entries * shape_.rules)) {
                entries += write_lexicon(lexicon++, shape_.lexicon_entries - entries);
                continue;
            }
            switch (random_.below(12)) {
            case 0:
                // The modulo makes later blocks reuse a name: rule counts 3 and 10 both give ns3.
                out_.text += "namespace ns" + std::to_string(rules % 7) + " {\n";
                // Two rules are written together here and in the chain, so the total can pass the
                // request by one: from 99 of 100 it goes to 101.
                rules += write_rules(2, "  ");
                out_.text += "}\n";
                ++out_.statements;
                break;
            case 1:
                // A chain adds four to the statement count: the decorator line, its two rules and
                // the chain itself.
                out_.text += "chain [\n  @test: John works in Paris.\n";
                ++out_.statements;
                rules += write_rules(2, "  ");
                out_.text += "]\n";
                ++out_.statements;
                break;
            case 2:
                out_.text += "/* block\n   comment */\n@expected: Person\n";
                ++out_.statements;
                rules += write_rules(1, "");
                break;
            default:
                rules += write_rules(1, "");
            }
        }
        // The count reached, which may be one above the count asked for.
        out_.rule_statements = rules;
        return std::move(out_);
    }

private:
    std::size_t write_rules(std::size_t count, char const* indent)
    {
        for (std::size_t i = 0; i < count; ++i) {
            out_.text += indent;
            out_.text += "rule:{ ";
            write_elements(0, 2 + random_.below(4));
            out_.text += " }";
            // Two rules in three get a target, and half of those get attributes, so attributes are
            // not written without a target.
            if (random_.below(3) != 0) {
                out_.text += " = " + std::string(random_.pick(concepts));
                if (random_.below(2) == 0) {
                    out_.text += "@(kind=\"generated\", n=\"" + std::to_string(random_.below(100)) + "\")";
                }
            }
            out_.text += ";";
            if (random_.below(4) == 0) {
                out_.text += " // trailing comment";
            }
            // This newline also ends a trailing comment, which would otherwise swallow the next
            // rule.
            out_.text += "\n";
            ++out_.statements;
        }
        return count;
    }

    void write_token()
    {
        switch (random_.below(10)) {
        case 0:
            out_.text += "<\"" + std::string(random_.pick(words)) + "\">";
            break;
        case 1:
            out_.text += "<'" + std::string(random_.pick(words)) + "'>";
            break;
        case 2:
            out_.text += "<" + std::string(random_.pick(parts)) + ">";
            break;
        case 3:
            out_.text += "<+prop_" + std::to_string(random_.below(5)) + ">";
            break;
        case 4:
            out_.text += "<length(2,9)>";
            break;
        case 5:
            out_.text += "<c'[:alpha:]'>";
            break;
        case 6:
            out_.text += "<h'" + std::string(random_.pick(words)) + "'>";
            break;
        case 7:
            out_.text += "<\"" + std::string(random_.pick(words)) + "\", " + std::string(random_.pick(parts)) + ">?";
            break;
        case 8:
            out_.text += "${WORD_" + std::to_string(random_.below(8)) + "}";
            break;
        default:
            out_.text += "<'" + std::string(random_.pick(words)) + "', +cap>{1,3}";
        }
    }

    void write_elements(int depth, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i != 0) {
                out_.text += random_.pick(sequence_operators);
            }
            write_element(depth);
        }
    }

    void write_element(int depth)
    {
        // From depth 2 on only tokens are written, and no number is drawn for the kind. This
        // bounds the recursion: a group at depth 0 may hold a capture at depth 1, whose elements
        // at depth 2 are tokens. Below that limit, kinds 0, 6 and 7 give a token too.
        std::uint32_t const kind = depth >= 2 ? 0 : random_.below(8);
        switch (kind) {
        case 1: {
            out_.text += "(";
            // Drawn once before the members, so a group joins its own members with one operator; a
            // nested group draws its own.
            auto const& op = random_.pick(group_operators);
            std::uint32_t const members = 2 + random_.below(2);
            for (std::uint32_t m = 0; m < members; ++m) {
                if (m != 0) {
                    out_.text += op;
                }
                write_element(depth + 1);
            }
            out_.text += random_.below(2) == 0 ? ")" : ")+";
            break;
        }
        case 2:
            // Calls write_token directly, so a negation holds exactly two tokens and adds no
            // depth.
            out_.text += "!(";
            write_token();
            out_.text += " ";
            write_token();
            out_.text += ")";
            break;
        case 3:
            out_.text += "{ ";
            write_elements(depth + 1, 1 + random_.below(2));
            out_.text += " }";
            if (random_.below(2) == 0) {
                out_.text += " = Name@(role=\"r" + std::to_string(random_.below(9)) + "\")";
            }
            break;
        case 4:
            out_.text += std::string(random_.pick(concepts));
            if (random_.below(2) == 0) {
                out_.text += "@(gender=\"m\")";
            }
            break;
        case 5:
            out_.text += std::string(random_.pick(concepts)) + "[^ ";
            write_elements(depth + 1, 1 + random_.below(2));
            out_.text += " ... ]";
            break;
        default:
            write_token();
        }
    }

    std::size_t write_lexicon(std::size_t index, std::size_t wanted)
    {
        // The last lexicon takes what is left: 2500 entries at 1000 per lexicon give 1000, 1000
        // and 500.
        std::size_t const count = wanted < shape_.entries_per_lexicon ? wanted : shape_.entries_per_lexicon;
        out_.text += index % 3 == 0 ? "lexicon:(input=\"stem\"){\n" : "lexicon:{\n";
        for (std::size_t i = 0; i < count; ++i) {
            out_.text += "  ";
            out_.text += random_.pick(words);
            // The index keeps entries distinct within a lexicon when a word is drawn again, as in
            // john3 and john7.
            out_.text += std::to_string(i);
            // Entries 0, 5, 10 and so on have two words, and 0, 11, 22 and so on a canonical form,
            // so entries 0 and 55 have both.
            if (i % 5 == 0) {
                out_.text += " ";
                out_.text += random_.pick(words);
            }
            if (i % 11 == 0) {
                out_.text += " : canonical" + std::to_string(i);
            }
            out_.text += i + 1 == count ? "\n" : ",\n";
        }
        out_.text += "} = " + std::string(random_.pick(concepts)) + ";\n";
        ++out_.statements;
        return count;
    }

    RuleSourceShape shape_;
    Random random_;
    RuleSource out_;
};

} // namespace

RuleSource generate_rule_source(RuleSourceShape const& shape)
{
    return Writer(shape).run();
}

} // namespace velmor_test
