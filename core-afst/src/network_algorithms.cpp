// The one copy of each algorithm network_algorithms.hpp declares.

#include "core-afst/src/network_algorithms.hpp"

VELMOR_NETWORK_ALGORITHMS()
