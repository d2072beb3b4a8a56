// Four-lane float arithmetic for the kit's hottest loops (skinning, raster).
//
// SSE2 is part of every x86-64 processor, so on those targets the loops use
// it without any compiler switch; elsewhere MODELKIT_SSE2 is 0 and the plain
// C++ paths beside each use are compiled instead.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define MODELKIT_SSE2 1
#include <emmintrin.h>
#else
#define MODELKIT_SSE2 0
#endif
