#pragma once
// The cases: each sets up its folders, starts the workers, makes its
// changes and hands what happened to analyse().

#include "analysis.hpp"

#include <string>
#include <vector>

namespace load_stress {

struct RunOptions {
    std::string self;      // this program
    std::string other;     // the other build's program (case I)
    std::string root;      // the folder of this run's files and logs
    double seconds = 0;    // the main phase's length; 0: each case's own
    double bound = 60;     // seconds a load may take
    int words = 200000;    // the lexicon of cases C and J
    std::vector<int> cpus; // the processors the run was given
};

struct CaseInfo {
    char const* name;
    char const* title;
};

std::vector<CaseInfo> const& all_cases();

// Runs one case ("A" ... "I"); its results (one or more rows).
std::vector<CaseResult> run_case(std::string const& name, RunOptions const& options);

} // namespace load_stress
