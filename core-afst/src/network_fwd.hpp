#pragma once
// The network types by name only, for headers that pass networks along
// without walking them: OpenFst's declarations, none of its templates.

#include <fst/fst-decl.h>

namespace nox::afst {

// OpenFst's vector network over its standard arc (core-afst/src/network.hpp).
using Network = fst::VectorFst<fst::StdArc>;
// A loaded network with its label texts (core-afst/src/afst.hpp).
class AFst;

} // namespace nox::afst
