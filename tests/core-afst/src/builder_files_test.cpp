/*
 * Takes networks from a Builder out to files and streams and back, and checks both the good path
 * and the refusals. Most tests fill a builder through build_lexicon, write it, and then read the
 * bytes with the builder, with read_network or with OpenFst's own reader. Damaged input is made by
 * cutting or patching those same bytes, so that each case differs from a good network in one known
 * way. Further tests compare the printed form of tables and stack items, and let the OpenFst
 * command-line tools judge saved networks where they are installed.
 */
#include "core-afst/src/builder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "builder_test_util.hpp"
#include "core-afst/src/afst.hpp"
#include "support/set_up_data.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace builder_test;
using nox::afst::Builder;
using nox::afst::Network;

// Each word becomes a closed rule with a network of its own; the union at the end makes them
// alternatives in one network. The result is not yet determinised, so callers that need that build
// afterwards or use the stream form of write.
void build_lexicon(Builder& builder, std::vector<std::string> const& words)
{
    for (auto const& word : words) {
        builder.open_rule();
        push_text(builder, word);
        builder.close_rule();
    }
    builder.applyUnion(0);
}

TEST(BuilderFiles, SaveAndReadBack)
{
    velmor_test::TempDir dir;
    auto const file = (dir.path() / "words.fst").string();
    Builder writer;
    build_lexicon(writer, {"cat", "cot"});
    writer.build(true);
    EXPECT_TRUE(writer.save(file));

    Builder reader;
    // eps and EPS hold keys 0 and 1, so "z" takes key 2 here, which belongs to a letter in the
    // file. Without relabelling, that letter would read back as "z".
    reader.push_lable("z"); // the reader's tables differ: labels are merged
    EXPECT_TRUE(reader.read(file));
    // The network read becomes the last child of the bottom stack item and the current item, so
    // later calls work on it.
    EXPECT_EQ(reader.current, reader.stack.front()->children.back().get());
    EXPECT_EQ(inputs_of(reader, *reader.current->network), (Inputs{"cat", "cot"}));
    EXPECT_EQ(reader.lower->Find("z"), 2);
}

TEST(BuilderFiles, UnbuiltNetworkIsWrittenWithTheTables)
{
    velmor_test::TempDir dir;
    auto const file = (dir.path() / "raw.fst").string();
    Builder builder;
    builder.open_rule();
    builder.pushArc("k", "v");
    builder.close_rule();
    builder.pushArc("later"); // a symbol added after the rule was made
    // Writing to a file name does not build first, and the tables are written as they stand now:
    // "k" has key 2 and "later", added after the rule was closed, has key 3.
    ASSERT_TRUE(builder.write(file));
    std::ifstream in(file, std::ios::binary);
    auto const network = nox::afst::read_network(in, file);
    ASSERT_TRUE(network);
    ASSERT_NE(network->InputSymbols(), nullptr);
    EXPECT_EQ(network->InputSymbols()->Name(), "lower");
    EXPECT_EQ(network->OutputSymbols()->Name(), "upper");
    EXPECT_EQ(network->InputSymbols()->Find("later"), 3);
    // The arc after the closed rule leads to a state that is not final.
    EXPECT_EQ(velmor_test::network_paths(*network), (velmor_test::PathSet{{"k", "v"}}));
}

// Files that hold no usable network: missing, not OpenFst's format, cut
// short, with a state count beyond the data, with an arc into no state. Each
// is refused before OpenFst's reader could log, allocate for the damaged
// counts or hand out a network a walker would leave.
TEST(BuilderFiles, ReadFailures)
{
    velmor_test::TempDir dir;
    std::string bytes;
    {
        // The inner scope ends the writer once its bytes are taken; the cases below are all
        // derived from this one good network.
        Builder writer;
        build_lexicon(writer, {"abc"});
        std::ostringstream stream;
        writer.write(stream);
        bytes = stream.str();
    }
    // The header's state count: after the magic number, the two type names,
    // version, flags, properties and start state.
    std::size_t const state_count_at = 4 + (4 + 6) + (4 + 8) + 4 + 4 + 8 + 8;
    // The sum above comes to 50. The state count fills the 8 bytes from there, and another 8 bytes
    // follow before the header ends at 66.
    std::string huge_count = bytes;
    // The length 8 is given explicitly because the bytes end in zeros, where a plain C string
    // would stop.
    huge_count.replace(state_count_at, 8, std::string("\xff\xff\xff\xff\xff\x7f\0\0", 8));
    Network dangling;
    dangling.SetStart(dangling.AddState());
    // The network has state 0 alone, so the target 7 does not exist. OpenFst writes it without
    // complaint, which is why the reader has to check arc targets itself.
    dangling.AddArc(0, nox::afst::Arc(2, 2, 0, 7));
    std::ostringstream dangling_bytes;
    ASSERT_TRUE(dangling.Write(dangling_bytes, fst::FstWriteOptions()));

    // The cuts fall at different depths: 40 bytes end inside the header, half the bytes lie
    // further on, and the last case lacks a single byte.
    std::vector<std::string> const names = {
        (dir.path() / "missing.fst").string(),
        dir.write("text.fst", "this is no network").string(),
        dir.write("header.fst", bytes.substr(0, 40)).string(),
        dir.write("half.fst", bytes.substr(0, bytes.size() / 2)).string(),
        dir.write("last-byte.fst", bytes.substr(0, bytes.size() - 1)).string(),
        dir.write("huge-count.fst", huge_count).string(),
        dir.write("dangling.fst", dangling_bytes.str()).string(),
    };
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        Builder builder;
        // OpenFst reports read errors on standard error; the capture shows that the refusal comes
        // before its reader has said anything.
        testing::internal::CaptureStderr();
        // The two forms fail differently: read_fst returns false, while read throws with the file
        // name in the message.
        EXPECT_FALSE(builder.read_fst(name));
        try {
            builder.read(name);
            // Reached only if read returned normally, which would otherwise let the test pass
            // without its message being checked.
            ADD_FAILURE();
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string(e.what()), "Could not read from stream. [" + name + "]");
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // A failed read must not leave a half-made item on the stack, or later operations would
        // count it as a member.
        EXPECT_TRUE(builder.stack.front()->children.empty());
    }
    Builder builder;
    // The same bytes undamaged are accepted, so the refusals above are due to the damage and not
    // to the way the files are made.
    EXPECT_TRUE(builder.read_fst(dir.write("whole.fst", bytes).string()));
}

TEST(BuilderFiles, SaveFailure)
{
    velmor_test::TempDir dir;
    auto const name = (dir.path() / "no-such-folder" / "x.fst").string();
    Builder builder;
    // write answers a file that cannot be opened with false; save and raw_save turn the same
    // failure into an exception.
    EXPECT_FALSE(builder.write(name));
    for (bool raw : {false, true}) {
        try {
            raw ? builder.raw_save(name) : builder.save(name);
            ADD_FAILURE();
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string(e.what()), "Could not save the " + name + ".");
        }
    }
}

TEST(BuilderFiles, StreamFormBuildsAndWritesTablesAndHeader)
{
    Builder builder;
    build_lexicon(builder, {"ab", "ab", "b"});
    std::ostringstream stream;
    // No build was called, yet the network read back below is minimal: the stream form builds with
    // optimisation before it writes.
    builder.write(stream);
    auto const bytes = stream.str();
    ASSERT_GE(bytes.size(), 4u);
    std::int32_t magic = 0;
    // Copying into an integer avoids reading the string's bytes through a pointer of another type.
    // The comparison uses the byte order of the machine, as the writer does.
    std::memcpy(&magic, bytes.data(), sizeof magic);
    EXPECT_EQ(magic, 2125659606);

    std::istringstream in(bytes);
    // Read returns a raw pointer that the caller owns, or null on failure; the shared pointer
    // takes it over and can go straight into AFst.
    std::shared_ptr<Network> back(Network::Read(in, fst::FstReadOptions("string input")));
    ASSERT_TRUE(back);
    ASSERT_NE(back->InputSymbols(), nullptr);
    EXPECT_EQ(back->InputSymbols()->Name(), "lower");
    EXPECT_EQ(back->OutputSymbols()->Name(), "upper");
    // "ab" was added twice but is accepted once. The states are the start, the one after "a", and
    // the final one, which "b" reaches from either of the other two.
    EXPECT_EQ(velmor_test::accepted_inputs(*back), (Inputs{"ab", "b"}));
    // Built with optimisation: deterministic and minimal (3 states).
    EXPECT_EQ(back->NumStates(), 3);

    nox::afst::AFst afst(back);
    EXPECT_EQ(afst.input_texts[0], "eps");
    EXPECT_EQ(afst.input_texts[1], "EPS");
    EXPECT_EQ(afst.output_texts[0], "eps");
    EXPECT_EQ(afst.output_texts[1], "EPS");
}

TEST(BuilderFiles, StreamWriteFailureRaises)
{
    Builder builder;
    build_lexicon(builder, {"a"});
    std::ostringstream stream;
    // The stream is broken before anything is written, so the failure must be noticed from the
    // stream's state and raised.
    stream.setstate(std::ios::badbit);
    try {
        builder.write(stream);
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string(e.what()), "Could not save to stream.");
    }
}

TEST(BuilderPrinters, SymbolTableAndStackItems)
{
    Builder builder;
    testing::internal::CaptureStdout();
    nox::afst::print_symbol_table("T", *builder.lower);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "T\n0:0=eps\n1:1=EPS\n");

    builder.open_rule();
    builder.pushArc("a", "b");
    testing::internal::CaptureStdout();
    builder.print_upper("U");
    builder.print_lower("L");
    builder.print_stack("S");
    // The text "S" does not appear: print_stack adds nothing to the output here, while the other
    // two print their title and then each symbol as position, key and text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "U\n0:0=eps\n1:1=EPS\n2:2=b\nL\n0:0=eps\n1:1=EPS\n2:2=a\n");

    builder.open_group();
    builder.pushArc("c");
    builder.separator("union");
    auto const& root = builder.stack.front();
    // This pointer is borrowed; the root's children keep the item alive until the expected text
    // has been put together.
    auto const* rule = root->children.front().get();
    testing::internal::CaptureStdout();
    builder.print_stack_item(0, root);
    // Addresses differ from run to run, so the expected text is made from the live items. Each
    // level is indented by two more blanks, and the separator name stands on the item that holds
    // the members, not on the members.
    std::ostringstream expected;
    expected << static_cast<void const*>(root.get()) << "_separator_type: group_size:1\n"
             << "  " << static_cast<void const*>(rule) << "_separator_type:union group_size:2\n"
             << "    " << static_cast<void const*>(rule->children[0].get()) << "_separator_type: group_size:0\n"
             << "    " << static_cast<void const*>(rule->children[1].get()) << "_separator_type: group_size:0\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected.str());
}

// Cross-checks with the OpenFst command-line tools.
bool have_tool(char const* name)
{
    // The shell's "command -v" exits with 0 when it finds the name; its output is discarded so
    // that only the status counts.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command prints on standard output. If the pipe cannot be opened the result is
// empty, and the searches in the caller then fail. Lines longer than the buffer arrive in pieces
// and are joined again by the appending.
std::string run(std::string const& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

TEST(BuilderOpenFstTools, GroupAndRuleFormsAreEquivalent)
{
    VELMOR_REQUIRE_SET_UP(have_tool("fstequivalent") && have_tool("fstinfo") && have_tool("fstprint"),
                          "no OpenFst command-line tools (scripts/setup.sh installs libfst-tools)");
    velmor_test::TempDir dir;
    auto const grouped = (dir.path() / "grouped.fst").string();
    auto const rules = (dir.path() / "rules.fst").string();
    auto const other = (dir.path() / "other.fst").string();

    // a(b|c)d as one rule with a union group ...
    Builder first;
    for (auto const* text : {"a", "b", "c", "d"})
        first.push_lable(text);
    first.open_rule();
    first.pushArc("a");
    first.open_group();
    first.pushArc("b");
    first.separator("union");
    first.pushArc("c");
    first.close_group("");
    first.pushArc("d");
    first.close_rule();
    first.applyUnion(0);
    first.build(true);
    first.save(grouped);
    // ... and as two rules; the same labels in both.
    Builder second;
    // Arcs carry numbers, so the networks can be compared only if the same text has the same key
    // in each. Left to the words, "abd" would bring in "d" before "c" and swap their keys against
    // the first builder.
    for (auto const* text : {"a", "b", "c", "d"})
        second.push_lable(text);
    build_lexicon(second, {"abd", "acd"});
    second.build(true);
    second.save(rules);
    Builder third;
    for (auto const* text : {"a", "b", "c", "d"})
        third.push_lable(text);
    // The second word ends in "c" instead of "d", which gives a network that must be told apart
    // from the other two.
    build_lexicon(third, {"abd", "acc"});
    third.build(true);
    third.save(other);

    // fstequivalent exits with 0 for equivalent networks. The second call shows that the tool does
    // find a difference, so the first result means something.
    EXPECT_EQ(std::system(("fstequivalent " + grouped + " " + rules + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system(("fstequivalent " + grouped + " " + other + " >/dev/null 2>&1").c_str()), 0);

    // fstinfo verifies the network, its stored properties included.
    auto const info = run("fstinfo " + grouped + " 2>&1");
    EXPECT_NE(info.find("fst type                                          vector"), std::string::npos) << info;
    // Start, after "a", after "b" or "c", and after "d": the two middle branches share a state
    // once the network is minimised.
    EXPECT_NE(info.find("# of states                                       4"), std::string::npos) << info;
    EXPECT_NE(info.find("input symbol table                                lower"), std::string::npos) << info;
    EXPECT_NE(info.find("output symbol table                               upper"), std::string::npos) << info;

    auto const printed = run("fstprint " + grouped);
    // fstprint uses the tables stored in the file, so texts appear in place of keys. The line ends
    // right after the output label because a weight of One is not printed.
    EXPECT_NE(printed.find("\ta\ta\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\tc\tc\n"), std::string::npos) << printed;
}

} // namespace

namespace {

TEST(NetworkReader, ReadsNetworksAndRefusesOtherData)
{
    nox::afst::Builder builder;
    build_lexicon(builder, {"ab", "c"});
    std::ostringstream stream;
    builder.write(stream);
    auto const bytes = stream.str();

    std::istringstream good(bytes);
    auto network = nox::afst::read_network(good, "string input");
    ASSERT_TRUE(network);
    EXPECT_EQ(velmor_test::accepted_inputs(*network), (Inputs{"ab", "c"}));

    // An empty stream, text of another format, and three bytes, which are fewer than the four of
    // the magic number.
    for (std::string const& data : {std::string(), std::string("{\"json\": true}"), bytes.substr(0, 3)}) {
        std::istringstream in(data);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(nox::afst::read_network(in, "string input"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // A header that looks right over data cut short: refused before
    // OpenFst's reader would say so on standard error.
    std::istringstream cut(bytes.substr(0, bytes.size() / 2));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(nox::afst::read_network(cut, "string input"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The output labels are read from the header and symbol tables alone: a
// network whose arcs are cut off still gives them, one whose tables are cut
// does not.
TEST(NetworkReader, ReadsOutputTextsWithoutTheStates)
{
    nox::afst::Builder builder;
    build_lexicon(builder, {"ab", "c"});
    std::ostringstream stream;
    builder.write(stream);
    auto const bytes = stream.str();
    std::istringstream whole(bytes);
    nox::afst::AFst const network(nox::afst::read_network(whole, "string input"));

    std::vector<std::string> texts;
    std::istringstream cut_arcs(bytes.substr(0, bytes.size() - 1));
    // The missing last byte lies behind the tables, so the texts are complete and must equal those
    // AFst copies from the whole network.
    ASSERT_TRUE(nox::afst::read_output_texts(cut_arcs, texts));
    EXPECT_EQ(texts, network.output_texts);

    // The header takes 66 bytes: a cut at 70 falls into the first table.
    for (std::string const& data :
         {std::string(), std::string("{\"json\": true}"), bytes.substr(0, 3), bytes.substr(0, 70)}) {
        // The vector starts with an entry of its own to show that a failed read leaves the
        // caller's texts as they were, even when part of a table could be read.
        std::vector<std::string> none = {"kept"};
        std::istringstream in(data);
        EXPECT_FALSE(nox::afst::read_output_texts(in, none)) << data.size();
        EXPECT_EQ(none, std::vector<std::string>{"kept"});
    }
}

} // namespace
