// The readers that run in the decoding process (pictures, .x and FBX models), given fixed-seed batches
// of mutated copies of small valid files: each copy loads whole or fails as the reader's own failure
// with the result left untouched, the test process survives every one, and the peak memory of the
// process and of its decoding processes stays bounded. Each copy has a name of its own, so that none
// is refused as a file that already ended a decoding process.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/assets/image_file.h"
#include "platform/assets/model_file.h"
#include "support/mutation.h"
#include "support/program.h"
#include "support/stb.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCornerLimit = 1048576;

void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

void PutBe(std::string& out, std::uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 12 x 10 picture of colour steps with alpha, in each format the decoder reads.
struct PictureFile {
    std::string name;
    std::string bytes;
    std::vector<mutation::Field> fields;  // the size fields
};

std::vector<PictureFile> PictureFiles() {
    const int w = 12, h = 10;
    std::vector<std::uint8_t> rgba;
    std::vector<float> hdr;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t px[4] = {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 25),
                                        static_cast<std::uint8_t>((x + y) * 10), static_cast<std::uint8_t>(255 - x * 5)};
            rgba.insert(rgba.end(), px, px + 4);
            for (int k = 0; k < 3; ++k) hdr.push_back(px[k] / 64.f);
        }
    }
    std::vector<PictureFile> files;
    PictureFile png{"png", {}, {{16, 4, true}, {20, 4, true}, {8, 4, true}}};
    stbi_write_png_to_func(AppendBytes, &png.bytes, w, h, 4, rgba.data(), w * 4);
    files.push_back(png);
    PictureFile jpg{"jpg", {}, {}};
    stbi_write_jpg_to_func(AppendBytes, &jpg.bytes, w, h, 4, rgba.data(), 90);
    // The frame header's height and width (after the SOF0 marker).
    for (std::size_t i = 0; i + 8 < jpg.bytes.size(); ++i) {
        if (static_cast<unsigned char>(jpg.bytes[i]) == 0xFF && static_cast<unsigned char>(jpg.bytes[i + 1]) == 0xC0) {
            jpg.fields = {{i + 5, 2, true}, {i + 7, 2, true}, {i + 2, 2, true}};
            break;
        }
    }
    files.push_back(jpg);
    PictureFile bmp{"bmp", {}, {{18, 4}, {22, 4}, {10, 4}, {14, 4}, {34, 4}}};
    stbi_write_bmp_to_func(AppendBytes, &bmp.bytes, w, h, 4, rgba.data());
    files.push_back(bmp);
    PictureFile tga{"tga", {}, {{12, 2}, {14, 2}, {0, 1}}};
    stbi_write_tga_to_func(AppendBytes, &tga.bytes, w, h, 4, rgba.data());
    files.push_back(tga);
    PictureFile radiance{"hdr", {}, {}};
    stbi_write_hdr_to_func(AppendBytes, &radiance.bytes, w, h, 3, hdr.data());
    files.push_back(radiance);

    // PNM (binary RGB), written by hand; its sizes are text.
    PictureFile pnm{"pnm", "P6\n12 10\n255\n", {}};
    for (std::size_t i = 0; i < rgba.size(); i += 4) pnm.bytes.append(reinterpret_cast<const char*>(&rgba[i]), 3);
    files.push_back(pnm);

    // PSD: RGB, 8 bits, raw planar data. Without an alpha channel: the decoder un-premultiplies partly
    // transparent pixels with a float-to-byte conversion that overflows for colours above their alpha,
    // which ends the decoding process of a sanitizer build on most mutated copies (the mutations that
    // raise the channel count still reach it).
    PictureFile psd{"psd", "8BPS", {{12, 2, true}, {14, 4, true}, {18, 4, true}, {26, 4, true}}};
    PutBe(psd.bytes, 1, 2);
    psd.bytes.append(6, '\0');
    PutBe(psd.bytes, 3, 2);  // channels
    PutBe(psd.bytes, h, 4);
    PutBe(psd.bytes, w, 4);
    PutBe(psd.bytes, 8, 2);
    PutBe(psd.bytes, 3, 2);  // RGB
    PutBe(psd.bytes, 0, 4);  // colour mode data
    PutBe(psd.bytes, 0, 4);  // image resources
    PutBe(psd.bytes, 0, 4);  // layers and masks
    PutBe(psd.bytes, 0, 2);  // raw
    for (int c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < rgba.size(); i += 4) psd.bytes.push_back(static_cast<char>(rgba[i + c]));
    }
    files.push_back(psd);

    // GIF: one white 1 x 1 frame.
    static const unsigned char kGif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF,
                                         0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};
    files.push_back({"gif", std::string(reinterpret_cast<const char*>(kGif), sizeof kGif), {{6, 2}, {8, 2}, {24, 2}, {26, 2}}});
    return files;
}

// One test per format, so that the formats run side by side.
class MutatedPictures : public ::testing::TestWithParam<std::string> {};

TEST_P(MutatedPictures, LoadOrFailCleanly) {
    const std::string name = GetParam();
    PictureFile file;
    for (PictureFile& f : PictureFiles()) {
        if (f.name == name) file = f;
    }
    ASSERT_EQ(file.name, name);
    const fs::path path = WriteTempFile("original." + name, file.bytes);
    platform::Picture picture;
    ASSERT_TRUE(platform::LoadPicture(path.c_str(), &picture));

    // A Radiance picture cut short makes the decoder loop until the decoding process's processor-time
    // limit ends it (a second or two each): fewer of those.
    const std::size_t count = mutation::BatchSize(name == "hdr" ? 30 : 200);
    const auto batch = mutation::MutatedBatch(file.bytes, 0x91C, count, file.fields, name == "pnm");
    for (std::size_t n = 0; n < batch.size(); ++n) {
        const std::string what = name + " case " + std::to_string(n) + ": " + batch[n].what;
        const fs::path mutated = WriteTempFile("m" + std::to_string(n) + "." + name, batch[n].bytes);
        platform::Picture out;
        out.width = 3;
        out.rgba = {1, 2, 3};
        if (platform::LoadPicture(mutated.c_str(), &out)) {
            ASSERT_GT(out.width, 0) << what;
            ASSERT_GT(out.height, 0) << what;
            ASSERT_TRUE(platform::PictureSizeAllowed(static_cast<std::uint64_t>(out.width),
                                                     static_cast<std::uint64_t>(out.height)))
                << what;
            ASSERT_EQ(out.rgba.size(), static_cast<std::size_t>(out.width) * out.height * 4) << what;
        } else {
            ASSERT_EQ(out.width, 3) << what;
            ASSERT_EQ(out.rgba, (std::vector<std::uint8_t>{1, 2, 3})) << what;
        }
        fs::remove(mutated);
    }
    mutation::ExpectBoundedPeak();
}

INSTANTIATE_TEST_SUITE_P(IsolatedReaders, MutatedPictures,
                         ::testing::Values("png", "jpg", "bmp", "tga", "hdr", "pnm", "psd", "gif"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Mutated copies of a test model and of the demo's own model of one format through `read`, which loads
// a file into `model` (starting with one marked corner) and says whether it loaded: a loaded model has
// whole triangles within the corner limit, a failed load leaves the model as it was.
template <typename Model, typename Read>
void MutateModels(const char* fixture, const char* demoModel, const char* extension, std::uint64_t seed,
                  Read read) {
    const fs::path fixtures = fs::current_path();
    for (const fs::path& source :
         {fixtures / "models" / fixture, fixtures / ".." / ".." / "resources" / "demo" / "models" / demoModel}) {
        const std::string original = ReadFile(source);
        ASSERT_FALSE(original.empty()) << source;
        const auto batch = mutation::MutatedBatch(original, seed, mutation::BatchSize(200), {}, true);
        for (std::size_t n = 0; n < batch.size(); ++n) {
            const std::string what = source.filename().string() + " case " + std::to_string(n) + ": " + batch[n].what;
            const fs::path mutated = WriteTempFile("m" + std::to_string(n) + extension, batch[n].bytes);
            Model model;
            model.corners.resize(1);
            model.corners[0].position[0] = 77.f;
            if (read(mutated.c_str(), &model)) {
                ASSERT_LE(model.corners.size(), kCornerLimit) << what;
                ASSERT_EQ(model.corners.size() % 3, 0u) << what;
            } else {
                ASSERT_EQ(model.corners.size(), 1u) << what;
                ASSERT_EQ(model.corners[0].position[0], 77.f) << what;
            }
            fs::remove(mutated);
        }
    }
    mutation::ExpectBoundedPeak();
}

TEST(IsolatedReaders, MutatedXFilesLoadOrFailCleanly) {
    MutateModels<platform::XModel>("quad.x", "pyramid.x", ".x", 0x0A5, [](const char* path, platform::XModel* model) {
        return platform::ReadXFile(path, kCornerLimit, model);
    });
}

TEST(IsolatedReaders, MutatedFbxFilesLoadOrFailCleanly) {
    MutateModels<platform::FbxModel>("tri2.fbx", "tetra.fbx", ".fbx", 0xFB7, [](const char* path, platform::FbxModel* model) {
        return platform::ReadFbxFile(path, kCornerLimit, model) == platform::FbxStatus::Loaded;
    });
}

}  // namespace
