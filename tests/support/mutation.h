// Mutated copies of a small valid file for the loaders' robustness tests: bit flips, truncations,
// inflated counts and sizes, overwritten runs and repeated chunks. A seed gives the same batch on every
// machine and standard library (the generator and every choice are our own, not <random>'s
// distributions), so a failing case can be named by its seed and number and run again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mutation {

// splitmix64: small, fast and the same everywhere.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    // A number in 0..n-1 (0 when n is 0).
    std::size_t Below(std::size_t n);

private:
    std::uint64_t state_;
};

// A count or size field of a binary file: its offset, width in bytes (1, 2 or 4) and byte order.
struct Field {
    std::size_t at = 0;
    int width = 4;
    bool bigEndian = false;
};

struct Case {
    std::string bytes;
    std::string what;  // the mutation, for failure messages
};

// `count` mutated copies of `original`, taking the kinds of mutation in turn:
// - bit flips: 1 to 8 random bits;
// - a truncation at a random length;
// - an inflated count or size: a large or extreme value written into one of `fields` (at a random
//   offset when there are none); in a text file (`text`) a number of the text replaced by a large,
//   negative, overlong or extreme one;
// - a run of bytes overwritten with 0x00, 0xFF or 0x80;
// - a chunk of the file repeated in place (more lines, elements or records than the counts say).
std::vector<Case> MutatedBatch(std::string_view original, std::uint64_t seed, std::size_t count,
                               const std::vector<Field>& fields = {}, bool text = false);

// The batch size: `standard` times the whole number in the environment variable LOADER_MUTATIONS_SCALE
// when it is set (the larger local batches of benchmarks/loader_robustness.sh), else `standard`.
std::size_t BatchSize(std::size_t standard);

// Peak resident memory, in bytes, of this process and of the largest of its waited-for children.
std::size_t PeakResidentBytes();
std::size_t PeakChildResidentBytes();

// The check every batch ends with: this process's peak, sanitizer shadow memory included, and that of
// its largest child each stay under 1 GiB.
void ExpectBoundedPeak();

}  // namespace mutation
