#pragma once
// Process-wide objects that other units may reach from their own static
// initialisers must be constant-initialised; VELMOR_CONSTINIT makes the
// compiler prove it.

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 10
#define VELMOR_CONSTINIT __constinit
#elif defined(__clang__)
#define VELMOR_CONSTINIT [[clang::require_constant_initialization]]
#else
#define VELMOR_CONSTINIT
#endif
