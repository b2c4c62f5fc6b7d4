/*
 * Makes batches of damaged copies of a file for loader tests, plus the memory checks that go with
 * them. MutatedBatch cycles through five kinds of damage by case index: bit flips, truncation, an
 * inflated number, a filled run and a repeated chunk. All choices come from an Rng seeded by the
 * caller, so a seed always rebuilds the same batch, and each Case records in what the damage it
 * received. BatchSize scales batch lengths from the environment, and ExpectBoundedPeak bounds the
 * peak resident memory of the process and of its children.
 */
#include "support/mutation.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace mutation {

std::uint64_t Rng::Next() {
    // The state advances by a fixed odd step and is then scrambled by two xor-shift-multiply
    // rounds and a final xor-shift. The same seed gives the same sequence.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// For n = 0 the result is 0, which callers also get for empty inputs.
std::size_t Rng::Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }

namespace {

// Values that make a count or size field large, negative as signed, or sit on a boundary.
constexpr std::uint32_t kInflated[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 400000000u, 0x01000000u,
                                       0x00100001u, 0x00010000u, 0xFFFFu,      0x8000u,     0x7FFFu,
                                       20000u,      16385u,      0xFFu,        0x80u,       0u};

// Numbers that replace a number of a text file.
constexpr const char* kInflatedText[] = {"4294967295", "400000000",  "-9223372036854775808", "9223372036854775807",
                                         "99999999999999999999999", "-1", "0", "2147483648", "-2147483649",
                                         "1e39", "nan", "inf", "20000", "65536", "-400000000"};

void WriteField(std::string& bytes, std::size_t at, int width, bool bigEndian, std::uint32_t value) {
    // Bytes past the end of the data are skipped, so a field near the end is only partly written.
    // For example, 0x01000000 at width 4 writes 01 00 00 00 big-endian and 00 00 00 01
    // little-endian.
    for (int i = 0; i < width && at + static_cast<std::size_t>(i) < bytes.size(); ++i) {
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Replaces one number of the text (a run of digits with its sign, fraction and exponent) by one of the
// inflated ones; false when the text has no digit.
bool InflateTextNumber(std::string& text, Rng& rng, std::string* what) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the first digit of each run counts as a start, so every number has the same chance
        // of being picked.
        if (IsDigit(text[i]) && (i == 0 || !IsDigit(text[i - 1]))) starts.push_back(i);
    }
    if (starts.empty()) return false;
    std::size_t begin = starts[rng.Below(starts.size())];
    // A leading minus is taken into the replaced span. The span then runs over digits, '.', 'e'
    // and 'E' only, so in "1e-5" it stops before the '-'.
    if (begin > 0 && text[begin - 1] == '-') --begin;
    std::size_t end = begin + 1;
    while (end < text.size() && (IsDigit(text[end]) || text[end] == '.' || text[end] == 'e' || text[end] == 'E')) ++end;
    const char* value = kInflatedText[rng.Below(std::size(kInflatedText))];
    *what = "number at " + std::to_string(begin) + " -> " + value;
    text.replace(begin, end - begin, value);
    return true;
}

}  // namespace

std::vector<Case> MutatedBatch(std::string_view original, std::uint64_t seed, std::size_t count,
                               const std::vector<Field>& fields, bool text) {
    Rng rng(seed);
    std::vector<Case> batch;
    batch.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        Case c{std::string(original), std::string()};
        std::string& b = c.bytes;
        const std::size_t size = b.size();
        // The kind of damage follows the case index. With count 10, for example, each of the five
        // kinds appears twice, in order.
        switch (n % 5) {
            case 0: {
                // One to eight random bits are flipped. The size guard leaves empty input
                // unchanged.
                const std::size_t flips = 1 + rng.Below(8);
                c.what = "bit flips at";
                for (std::size_t i = 0; i < flips && size > 0; ++i) {
                    const std::size_t at = rng.Below(size);
                    const int bit = static_cast<int>(rng.Below(8));
                    b[at] = static_cast<char>(b[at] ^ (1 << bit));
                    c.what += " " + std::to_string(at) + ":" + std::to_string(bit);
                }
                break;
            }
            case 1: {
                // keep is always below the size, so the copy is always shorter, except for empty
                // input.
                const std::size_t keep = rng.Below(size);
                b.resize(keep);
                c.what = "cut to " + std::to_string(keep) + " bytes";
                break;
            }
            case 2: {
                // Text files first get a number replaced. Only text without digits falls back to a
                // binary field.
                if (text && InflateTextNumber(b, rng, &c.what)) break;
                const std::uint32_t value = kInflated[rng.Below(std::size(kInflated))];
                Field f;
                // A random field from the caller's list is used when given. Otherwise a random
                // offset with width 2 or 4 and a random byte order is chosen.
                if (!fields.empty()) {
                    f = fields[rng.Below(fields.size())];
                } else {
                    f.at = rng.Below(size);
                    f.width = rng.Below(2) == 0 ? 2 : 4;
                    f.bigEndian = rng.Below(2) == 0;
                }
                WriteField(b, f.at, f.width, f.bigEndian, value);
                c.what = "field at " + std::to_string(f.at) + " (" + std::to_string(f.width) + " bytes) = " +
                         std::to_string(value);
                break;
            }
            case 3: {
                const std::size_t at = rng.Below(size);
                // The run is clipped so that it ends within the data. For empty input its length
                // is 0.
                const std::size_t length = std::min<std::size_t>(1 + rng.Below(32), size - at);
                const char fill = "\x00\xFF\x80"[rng.Below(3)];
                std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), length, fill);
                c.what = std::to_string(length) + " bytes at " + std::to_string(at) + " set to " +
                         std::to_string(static_cast<unsigned char>(fill));
                break;
            }
            default: {
                const std::size_t at = rng.Below(size);
                const std::size_t length = std::min<std::size_t>(1 + rng.Below(64), size - at);
                const std::size_t times = 1 + rng.Below(16);
                const std::string chunk = b.substr(at, length);
                // Each insertion goes at the same offset, so the chunk appears times extra times.
                // For example, 4 bytes repeated 3 times grow the file by 12.
                for (std::size_t i = 0; i < times; ++i) b.insert(at, chunk);
                c.what = std::to_string(length) + " bytes at " + std::to_string(at) + " repeated " +
                         std::to_string(times) + " times";
                break;
            }
        }
        batch.push_back(std::move(c));
    }
    return batch;
}

std::size_t BatchSize(std::size_t standard) {
    const char* value = std::getenv("LOADER_MUTATIONS_SCALE");
    if (value == nullptr || *value == '\0') return standard;
    // A scale that is not positive, or text that strtol cannot read (which gives 0), keeps the
    // standard size.
    const long scale = std::strtol(value, nullptr, 10);
    return scale > 0 ? standard * static_cast<std::size_t>(scale) : standard;
}

std::size_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is taken as kilobytes and multiplied by 1024 to give bytes.
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

std::size_t PeakChildResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

void ExpectBoundedPeak() {
    // Both the test process and its finished children must stay under 1 GiB at their peak.
    constexpr std::size_t kPeakLimit = std::size_t{1} << 30;
    EXPECT_LT(PeakResidentBytes(), kPeakLimit);
    EXPECT_LT(PeakChildResidentBytes(), kPeakLimit);
}

}  // namespace mutation
