#pragma once
// How the lexicons of a compilation are built: which input types, on how many
// threads, and how the entries of one type are cut into buckets.
//
// With a thread count of 3 or more (option "threads", default "auto": the
// hardware concurrency; a negative count too) one task per input type of the
// update set runs on its own thread; within a type of 500 or more entries up
// to 16 bucket tasks run at once whenever the count is at least 2. A
// sequential build still cuts a type of 5000 or more entries into buckets of
// about 5000. Only the first failure in waiting order travels back; every
// task started has finished when the build returns or throws.

#include "compiler/builder/json_tables.hpp"

#include <cstdint>
#include <vector>

namespace nox::compiler {

class Blackboard;
class BuildLexiconContext;

using Bucket = std::vector<EntryInfo const*>;
using BucketPlan = std::vector<Bucket>;

std::int32_t get_concurrency_number(Blackboard& blackboard);
// Buckets of a type with `entries` entries on `threads` threads: at most 1, 4,
// 8 or 16 from 0, 500, 2500 and 10000 entries on; a negative count is
// returned as it is.
int get_nrof_buckets(int threads, int entries);
// 1 up to 4999 entries, then one per 5000.
int get_nrof_buckets_st(int entries);
// `count` consecutive buckets over `entries` in order, later buckets never
// smaller than earlier ones.
BucketPlan generate_buckets(std::vector<EntryInfo const*> const& entries, std::uint32_t count);

// Before the lexicons are built: the free pages of the heaps (the statements'
// entry lists, let go once cached) go back to the system, so that the
// build's peak does not stand on them. A large source parsed in pieces on
// threads frees its lists in an order the heap does not reuse well.
void release_free_heap_pages();
// Decides the end markers of the context's entries not added yet, in cache
// order, and marks them added.
void mark_lexicon_entries(BuildLexiconContext& context);
// Builds the context's entries into its plain buckets and bucket files as
// the plan cuts them for `threads` threads.
void build_lexicon_buckets(BuildLexiconContext& context, std::int32_t threads);

} // namespace nox::compiler
