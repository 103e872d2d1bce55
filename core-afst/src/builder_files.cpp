// The builder's files, streams and printers.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <fst/flags.h>
#include <fst/fst.h>

#include "core-afst/src/builder.hpp"
#include "core-afst/src/log_hook.hpp"

namespace nox::afst {

// Replaces the contents of an existing file. A file that can't be opened gives false before the
// current network is asked for.
bool Builder::write(std::string const& file_name)
{
    std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    bool const written = write(out, fst::FstWriteOptions(file_name));
    // Closing flushes the buffer, so a write error that shows only now, such as a full disk, still
    // makes the result false.
    out.close();
    return written && !out.fail();
}

bool Builder::write(std::ostream& stream, fst::FstWriteOptions const& options)
{
    auto& network = current_network();
    if (network.InputSymbols() == nullptr || network.OutputSymbols() == nullptr) {
        attach_tables(network); // a network still in the tree
    }
    return network.Write(stream, options) && static_cast<bool>(stream);
}

// Builds with optimisation first, so the current network itself is replaced by its determinised,
// minimised form; the file overload writes the network as it stands.
void Builder::write(std::ostream& stream)
{
    build(true);
    // The three true values ask for the header and both symbol tables.
    fst::FstWriteOptions const options("stream", true, true, true, FLAGS_fst_align);
    if (!write(stream, options)) {
        throw std::runtime_error("Could not save to stream.");
    }
}

// Turns a false result into an exception, so a caller that gets a value back gets true.
bool Builder::save(std::string const& file_name)
{
    if (!write(file_name)) {
        throw std::runtime_error("Could not save the " + file_name + ".");
    }
    return true;
}

bool Builder::raw_save(std::string const& file_name)
{
    return save(file_name);
}

bool Builder::read_fst(std::string const& file_name)
{
    std::ifstream in(file_name, std::ios::binary);
    if (!in) {
        return false;
    }
    auto network = read_network(in, file_name);
    if (!network) {
        return false;
    }
    // Pushed only once the whole network is read; a false result leaves the stack as it was.
    push_network(std::move(network));
    return true;
}

bool Builder::read(std::string const& file_name)
{
    if (!read_fst(file_name)) {
        throw std::runtime_error("Could not read from stream. [" + file_name + "]");
    }
    return true;
}

void print_symbol_table(std::string const& title, fst::SymbolTable const& table)
{
    std::cout << title << std::endl;
    auto const count = static_cast<std::int64_t>(table.NumSymbols());
    // Walks positions, not keys, since keys may have gaps: with keys 0 and 5, the second line
    // starts "1:5=".
    for (std::int64_t i = 0; i < count; ++i) {
        auto const key = table.GetNthKey(i);
        std::cout << i << ":" << key << "=" << table.Find(key) << std::endl;
    }
}

void Builder::print_upper(std::string const& title)
{
    auto& network = current_network();
    // Printing changes the network: its output table is set from the builder's upper table, which
    // must exist because the next line dereferences it.
    network.SetOutputSymbols(upper.get());
    print_symbol_table(title, *network.OutputSymbols());
}

void Builder::print_lower(std::string const& title)
{
    auto& network = current_network();
    network.SetInputSymbols(lower.get());
    print_symbol_table(title, *network.InputSymbols());
}

void Builder::print_stack(std::string const&) {}

void Builder::print_stack_item(std::int32_t depth, std::shared_ptr<stack_item> const& item)
{
    if (!item) {
        return;
    }
    // Two spaces per level, so depth 2 gives four; a negative depth counts as 0.
    std::cout << std::string(static_cast<std::size_t>(depth > 0 ? depth : 0) * 2, ' ')
              << static_cast<void const*>(item.get()) << "_separator_type:" << item->_separator_type
              << " group_size:" << std::dec << item->children.size() << std::endl;
    for (auto const& child : item->children) {
        print_stack_item(depth + 1, child);
    }
}

} // namespace nox::afst
