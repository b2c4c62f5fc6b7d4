// The one copy of the stb reader and writer that the tests and benchmarks link.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "support/stb.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
