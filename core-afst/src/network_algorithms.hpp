#pragma once
// The OpenFst algorithms that several units (the builder, the tools' network
// maker, the tests) run on the standard-arc networks, compiled once in
// network_algorithms.cpp. Each is a large template (determinising a
// transducer alone instantiates every gallic arc kind), and every unit that
// called one would otherwise compile its own copy. Include this header
// instead of the algorithms' own OpenFst headers.

#include <fst/arc.h>
#include <fst/compose.h>
#include <fst/concat.h>
#include <fst/connect.h>
#include <fst/determinize.h>
#include <fst/minimize.h>
#include <fst/rmepsilon.h>

#define VELMOR_NETWORK_ALGORITHMS(EXTERN)                                                                              \
    EXTERN template void fst::Determinize<fst::StdArc>(fst::Fst<fst::StdArc> const&, fst::MutableFst<fst::StdArc>*,    \
                                                       fst::DeterminizeOptions<fst::StdArc> const&);                   \
    EXTERN template void fst::Minimize<fst::StdArc>(fst::MutableFst<fst::StdArc>*, fst::MutableFst<fst::StdArc>*,      \
                                                    float, bool);                                                      \
    EXTERN template void fst::RmEpsilon<fst::StdArc>(fst::MutableFst<fst::StdArc>*, bool, fst::StdArc::Weight,         \
                                                     fst::StdArc::StateId, float);                                     \
    EXTERN template void fst::Compose<fst::StdArc>(fst::Fst<fst::StdArc> const&, fst::Fst<fst::StdArc> const&,         \
                                                   fst::MutableFst<fst::StdArc>*, fst::ComposeOptions const&);         \
    EXTERN template void fst::Concat<fst::StdArc>(fst::MutableFst<fst::StdArc>*, fst::Fst<fst::StdArc> const&);        \
    EXTERN template void fst::Connect<fst::StdArc>(fst::MutableFst<fst::StdArc>*);

VELMOR_NETWORK_ALGORITHMS(extern)
