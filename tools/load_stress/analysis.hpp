#pragma once
// The counts of one case, from the loads the workers logged, the changes
// the controller made and what the watcher saw in the folders.

#include "common.hpp"
#include "sources.hpp"
#include "watcher.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace load_stress {

// Which installs count as pairs beyond what the changes called for.
enum class ExtraPairs {
    same_build, // an install replacing a pair built from the same sources with the same options
    any,        // every install (an unchanged folder, compiled before the loads)
    after_first // every install after the first (an unchanged folder, not compiled before)
};

struct CaseInput {
    std::string name;
    std::string title;
    // What each folder (by letter) held when the loads began.
    std::map<char, std::vector<int>> initial;
    // Each folder's path as the workers name it (in refusals and installs),
    // and the folders whose concepts it uses.
    std::map<char, std::string> paths;
    std::map<char, std::vector<char>> uses;
    std::vector<Change> changes;
    std::vector<Load> loads;
    std::vector<FolderEvent> events;
    // Moments after which the sources stay as they are until the next
    // change (or the end): loads that start there must answer them.
    std::vector<std::int64_t> settled;
    // Compilations held at a step: the end of the last change before the
    // hold was let go, and when. A load running then that is refused had
    // compilations after the last change.
    std::vector<std::pair<std::int64_t, std::int64_t>> let_go;
    std::int64_t begin = 0;
    std::int64_t end = 0;
    // The pair in place is current when the loads begin.
    bool compiled_before = true;
    ExtraPairs extra = ExtraPairs::same_build;
    // Per worker: the most compilations a load may take (none: no limit).
    // A load of a current pair may take one per folder it answers, and every
    // load answers each folder of `initial`.
    std::map<std::string, int> compile_limit;
    std::int64_t bound = 0;
    int hung = 0;
    std::vector<std::string> notes;
    // The folder paths, shortened in messages.
    std::vector<std::string> folders;
};

struct CaseResult {
    std::string name;
    std::string title;
    bool skipped = false;
    long loads = 0;
    long ok = 0;
    long refused = 0;
    double duration = 0;
    double loads_per_second = 0;
    long stale = 0;
    long refused_without_change = 0;
    long after_end = 0;
    long written = 0;
    long installs = 0;
    long extra = 0;
    long unsure_installs = 0;
    double max_load = 0;
    long over_bound = 0;
    long over_compiled = 0;
    int most_compilations = 0;
    int hung = 0;
    long changes = 0;
    long quiet_loads = 0;
    double compilations_per_quiet_load = 0;
    long quiet_loads_installing = 0;
    std::vector<std::string> notes;

    // Any count of properties 1 to 6. A pair put in place in a folder that
    // could not be told may be one too many, unseen: it fails the case as
    // an extra pair would. A load of a current pair that went to put a pair
    // in place broke "writes nothing" even when it gave way before it wrote.
    bool failed() const
    {
        return stale + refused_without_change + after_end + written + extra + unsure_installs + over_bound +
                   over_compiled + hung + quiet_loads_installing >
               0;
    }
};

CaseResult analyse(CaseInput const& input);

} // namespace load_stress
