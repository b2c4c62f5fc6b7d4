// The stb picture reader and writer for the tests and benchmarks, compiled once in support/stb.cpp (the
// engine's own decoder is private to the picture files).
#pragma once

#include <stb_image.h>
#include <stb_image_write.h>
