// Model files: our own OBJ reader; .x and FBX through Assimp with the settings that keep the file's
// data as it is (no joined vertices, generated normals or tangents, flipped coordinates or global scale).
#include "platform/assets/model_file.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/assets/decode_process.h"
#include "platform/regular_file.h"

namespace platform {

namespace {

// --- OBJ ---

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The next blank-separated token of `line` from `*at` on; empty at the line's end.
std::string_view NextToken(std::string_view line, std::size_t* at) {
    std::size_t i = *at;
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    *at = i;
    return line.substr(start, i - start);
}

// A whole token as a finite float; false for anything else.
bool ParseFloat(std::string_view token, float* value) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    float v = 0.f;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// A whole token as an integer; false for anything else (a value beyond 64 bits included).
bool ParseInteger(std::string_view token, std::int64_t* value) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    std::int64_t v = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (error != std::errc() || end != token.data() + token.size()) return false;
    *value = v;
    return true;
}

// Up to `count` numbers of the rest of the line; missing or unreadable ones are 0.
void ReadNumbers(std::string_view line, std::size_t at, float* out, int count) {
    for (int i = 0; i < count; ++i) {
        out[i] = 0.f;
        const std::string_view token = NextToken(line, &at);
        if (!token.empty()) ParseFloat(token, &out[i]);
    }
}

// An OBJ number (1-based, or negative counting back from the last of `size` lines) as a 0-based index;
// -1 when it names no line.
// The magnitude is taken in unsigned arithmetic, so every 64-bit number (the most negative included)
// resolves without overflow.
std::int64_t ResolveNumber(std::int64_t number, std::size_t size) {
    if (number == 0) return -1;
    const std::uint64_t magnitude =
        number > 0 ? static_cast<std::uint64_t>(number) : 0u - static_cast<std::uint64_t>(number);
    if (magnitude > size) return -1;
    return static_cast<std::int64_t>(number > 0 ? magnitude - 1 : size - magnitude);
}

constexpr std::int64_t kAbsent = -2;

struct CornerRef {
    std::int64_t position = -1, texture = kAbsent, normal = kAbsent;
};

// One face corner "p", "p/t", "p//n" or "p/t/n"; false when a number is unreadable or names no line.
bool ParseCorner(std::string_view token, std::size_t positions, std::size_t textures, std::size_t normals,
                 CornerRef* corner) {
    std::string_view fields[3];
    int count = 0;
    for (;;) {
        const std::size_t slash = token.find('/');
        if (count == 3) return false;
        fields[count++] = token.substr(0, slash);
        if (slash == std::string_view::npos) break;
        token.remove_prefix(slash + 1);
    }
    const std::size_t sizes[3] = {positions, textures, normals};
    std::int64_t* outs[3] = {&corner->position, &corner->texture, &corner->normal};
    for (int i = 0; i < 3; ++i) {
        if (i >= count || (i > 0 && fields[i].empty())) {
            if (i == 0) return false;
            *outs[i] = kAbsent;
            continue;
        }
        std::int64_t number = 0;
        if (!ParseInteger(fields[i], &number)) return false;
        *outs[i] = ResolveNumber(number, sizes[i]);
        if (*outs[i] < 0) return false;
    }
    return true;
}

struct Vec3f {
    float x, y, z;
};
struct Vec2f {
    float u, v;
};

}  // namespace

ObjStatus ParseObjText(std::string_view text, const ObjLimits& limits, ObjModel* model) {
    std::vector<Vec3f> positions, normals;
    std::vector<Vec2f> textures;
    std::vector<CornerRef> corners;
    std::vector<CornerRef> face;
    static const int kQuadOrder[6] = {0, 1, 2, 2, 3, 0};

    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        std::size_t at = 0;
        const std::string_view keyword = NextToken(line, &at);
        float values[3];
        if (keyword == "v") {
            if (positions.size() >= limits.positions) return ObjStatus::TooLarge;
            ReadNumbers(line, at, values, 3);
            positions.push_back({static_cast<float>(static_cast<double>(values[0]) * 0.001),
                                 static_cast<float>(static_cast<double>(values[1]) * 0.001),
                                 static_cast<float>(static_cast<double>(values[2]) * 0.001)});
        } else if (keyword == "vt") {
            if (textures.size() >= limits.texturePairs) return ObjStatus::TooLarge;
            ReadNumbers(line, at, values, 2);
            textures.push_back({values[0], values[1]});
        } else if (keyword == "vn") {
            if (normals.size() >= limits.normals) return ObjStatus::TooLarge;
            ReadNumbers(line, at, values, 3);
            normals.push_back({values[0], values[1], -values[2]});
        } else if (keyword == "f") {
            face.clear();
            bool good = true;
            for (std::string_view token = NextToken(line, &at); !token.empty(); token = NextToken(line, &at)) {
                CornerRef corner;
                if (!ParseCorner(token, positions.size(), textures.size(), normals.size(), &corner)) {
                    good = false;
                    break;
                }
                face.push_back(corner);
            }
            if (!good || face.size() < 3) continue;
            const std::size_t added = face.size() == 4 ? 6 : 3 * (face.size() - 2);
            if (added > limits.corners || corners.size() > limits.corners - added) return ObjStatus::TooLarge;
            if (face.size() == 4) {
                for (int k : kQuadOrder) corners.push_back(face[static_cast<std::size_t>(k)]);
            } else {
                for (std::size_t i = 1; i + 1 < face.size(); ++i) {
                    corners.push_back(face[0]);
                    corners.push_back(face[i]);
                    corners.push_back(face[i + 1]);
                }
            }
        }
    }

    model->corners.assign(corners.size(), ModelCorner{});
    model->positionNumbers.assign(corners.size(), 0);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const CornerRef& ref = corners[i];
        ModelCorner& out = model->corners[i];
        const std::size_t p = static_cast<std::size_t>(ref.position);
        const Vec3f& position = positions[p];
        out.position[0] = position.x;
        out.position[1] = position.y;
        out.position[2] = position.z;
        if (p + 1 < positions.size()) {
            const Vec3f& next = positions[p + 1];
            out.tangent[0] = next.x - position.x;
            out.tangent[1] = next.y - position.y;
            out.tangent[2] = next.z - position.z;
        }
        if (ref.texture >= 0) {
            const Vec2f& t = textures[static_cast<std::size_t>(ref.texture)];
            out.uv[0] = t.u;
            out.uv[1] = t.v;
        }
        if (ref.normal >= 0) {
            const Vec3f& n = normals[static_cast<std::size_t>(ref.normal)];
            out.normal[0] = n.x;
            out.normal[1] = n.y;
            out.normal[2] = n.z;
        }
        model->positionNumbers[i] = static_cast<std::int32_t>(p + 1);
    }
    return ObjStatus::Loaded;
}

// --- Assimp files ---

namespace {

// True when `path` is a regular file that starts as a .x file does ("xof "), in text, binary or compressed form.
bool IsXFile(const char* path) {
    std::FILE* file = OpenRegularFileStream(path);
    if (file == nullptr) return false;
    char magic[4] = {};
    const std::size_t n = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    return n == sizeof magic && std::memcmp(magic, "xof ", sizeof magic) == 0;
}

// A file the model library reads, at its own position, with pread on a descriptor: the model's own
// (opened and checked by the decoding process, borrowed) or one opened for a file the model names (owned).
class DescriptorStream final : public Assimp::IOStream {
public:
    DescriptorStream(int fd, bool owned) : fd_(fd), owned_(owned) {
        struct stat info {};
        size_ = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    }
    ~DescriptorStream() override {
        if (owned_) ::close(fd_);
    }
    DescriptorStream(const DescriptorStream&) = delete;
    DescriptorStream& operator=(const DescriptorStream&) = delete;

    // Whole items, as fread counts them; a read that fails part-way ends the items read.
    std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
        if (size == 0 || count == 0) return 0;
        const std::size_t wanted = position_ < size_ ? std::min(count, (size_ - position_) / size) * size : 0;
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t n =
                ::pread(fd_, static_cast<char*>(buffer) + got, wanted - got, static_cast<off_t>(position_ + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        position_ += got / size * size;
        return got / size;
    }
    std::size_t Write(const void*, std::size_t, std::size_t) override { return 0; }
    // Offsets from the current position or the end are signed (negative back from the end).
    aiReturn Seek(std::size_t offset, aiOrigin origin) override {
        std::int64_t base = 0;
        if (origin == aiOrigin_CUR) base = static_cast<std::int64_t>(position_);
        if (origin == aiOrigin_END) base = static_cast<std::int64_t>(size_);
        const std::int64_t to =
            origin == aiOrigin_SET ? static_cast<std::int64_t>(offset) : base + static_cast<std::int64_t>(offset);
        if (to < 0 || static_cast<std::uint64_t>(to) > size_) return aiReturn_FAILURE;
        position_ = static_cast<std::size_t>(to);
        return aiReturn_SUCCESS;
    }
    std::size_t Tell() const override { return position_; }
    std::size_t FileSize() const override { return size_; }
    void Flush() override {}

private:
    int fd_;
    bool owned_;
    std::size_t size_ = 0, position_ = 0;
};

// The model library's only way to files: the model by the name it was given reads the descriptor the
// decoding process opened (its name may since lead elsewhere); any other name, a file the model names,
// is opened under the regular-file rule, so a pipe, a device or a folder fails at once. Nothing is
// written.
class DescriptorFiles final : public Assimp::IOSystem {
public:
    DescriptorFiles(int fd, const char* path) : fd_(fd), path_(path) {}

    bool Exists(const char* name) const override {
        return name != nullptr && (path_ == name || CanOpenRegularFile(name));
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* name, const char* mode) override {
        if (name == nullptr || mode == nullptr || std::strpbrk(mode, "wa+") != nullptr) return nullptr;
        if (path_ == name) return new DescriptorStream(fd_, false);
        const int fd = OpenRegularFile(name);
        return fd < 0 ? nullptr : new DescriptorStream(fd, true);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    int fd_;
    std::string path_;
};

float Thousandth(float v) { return static_cast<float>(static_cast<double>(v) * 0.001); }

// The corners of a mesh's faces of three or more indices, fanned; indices past the vertex list make the
// face count as nothing. Calls corner(mesh, index) per corner.
template <typename Visit>
void ForEachCorner(const aiMesh& mesh, Visit&& visit) {
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices < 3 || face.mIndices == nullptr) continue;
        bool inside = true;
        for (unsigned k = 0; k < face.mNumIndices; ++k) inside = inside && face.mIndices[k] < mesh.mNumVertices;
        if (!inside) continue;
        for (unsigned k = 1; k + 1 < face.mNumIndices; ++k) {
            visit(face.mIndices[0]);
            visit(face.mIndices[k]);
            visit(face.mIndices[k + 1]);
        }
    }
}

std::size_t CornerCount(const aiMesh& mesh) {
    std::size_t n = 0;
    ForEachCorner(mesh, [&](unsigned) { ++n; });
    return n;
}

const aiMesh* NodeMesh(const aiScene& scene, const aiNode& node, unsigned i) {
    if (node.mMeshes == nullptr || scene.mMeshes == nullptr) return nullptr;
    const unsigned index = node.mMeshes[i];
    return index < scene.mNumMeshes ? scene.mMeshes[index] : nullptr;
}

// The model library catches an allocation that failed and reports it as a failed import: in the
// decoding process that is the file's memory limit, and is told as such.
void ThrowIfImportRanOutOfMemory(const Assimp::Importer& importer) {
    const char* error = importer.GetErrorString();
    if (error != nullptr && std::strstr(error, "bad_alloc") != nullptr) throw std::bad_alloc();
}

// --- .x ---

void CollectXSubset(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, std::vector<ModelCorner>* out,
                    std::size_t limit, bool* tooLarge, int depth) {
    if (depth > 256 || *tooLarge) return;
    const aiMatrix4x4 global = parent * node.mTransformation;
    aiMatrix3x3 normalMatrix(global);
    normalMatrix.Inverse().Transpose();
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        const aiMesh* mesh = NodeMesh(scene, node, i);
        if (mesh == nullptr || mesh->mMaterialIndex != 0 || mesh->mVertices == nullptr) continue;
        if (CornerCount(*mesh) > limit - out->size()) {
            *tooLarge = true;
            return;
        }
        ForEachCorner(*mesh, [&](unsigned v) {
            ModelCorner c;
            const aiVector3D p = global * mesh->mVertices[v];
            c.position[0] = p.x;
            c.position[1] = p.y;
            c.position[2] = p.z;
            if (mesh->mNormals != nullptr) {
                const aiVector3D n = normalMatrix * mesh->mNormals[v];
                c.normal[0] = n.x;
                c.normal[1] = n.y;
                c.normal[2] = n.z;
            }
            if (mesh->mTextureCoords[0] != nullptr) {
                c.uv[0] = mesh->mTextureCoords[0][v].x;
                c.uv[1] = mesh->mTextureCoords[0][v].y;
            }
            out->push_back(c);
        });
    }
    if (node.mChildren == nullptr) return;
    for (unsigned i = 0; i < node.mNumChildren; ++i) {
        if (node.mChildren[i] != nullptr) {
            CollectXSubset(scene, *node.mChildren[i], global, out, limit, tooLarge, depth + 1);
        }
    }
}

bool ReadXFileInProcess(int fd, const char* path, std::size_t cornerLimit, XModel* model) {
    Assimp::Importer importer;
    importer.SetIOHandler(new DescriptorFiles(fd, path));  // the importer owns it
    // Assimp turns .x data right-handed on its own; converting back to left-handed undoes its z flip,
    // winding flip and texture flip, so the data is the file's.
    const aiScene* scene = importer.ReadFile(path, aiProcess_ConvertToLeftHanded | aiProcess_Triangulate);
    ThrowIfImportRanOutOfMemory(importer);
    if (scene == nullptr || scene->mRootNode == nullptr) return false;
    std::vector<ModelCorner> corners;
    bool tooLarge = false;
    CollectXSubset(*scene, *scene->mRootNode, aiMatrix4x4(), &corners, cornerLimit, &tooLarge, 0);
    if (tooLarge) return false;
    model->corners = std::move(corners);
    return true;
}

FbxStatus ReadFbxFileInProcess(int fd, const char* path, std::size_t cornerLimit, FbxModel* model) {
    Assimp::Importer importer;
    importer.SetIOHandler(new DescriptorFiles(fd, path));
    // One node per model (no pivot helper nodes) and one mesh per geometry in file order.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_MATERIALS, false);
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    ThrowIfImportRanOutOfMemory(importer);
    if (scene == nullptr) return FbxStatus::CannotImport;
    const aiNode* root = scene->mRootNode;
    if (root == nullptr) return FbxStatus::NoRoot;

    // The meshes of the root's direct children in node order, counted before anything is written.
    std::vector<const aiMesh*> meshes;
    std::size_t total = 0;
    for (unsigned c = 0; root->mChildren != nullptr && c < root->mNumChildren; ++c) {
        const aiNode* child = root->mChildren[c];
        if (child == nullptr) continue;
        for (unsigned i = 0; i < child->mNumMeshes; ++i) {
            const aiMesh* mesh = NodeMesh(*scene, *child, i);
            if (mesh == nullptr || mesh->mVertices == nullptr) continue;
            meshes.push_back(mesh);
            total += CornerCount(*mesh);
            if (total > cornerLimit) return FbxStatus::TooLarge;
        }
    }

    std::vector<ModelCorner> corners;
    corners.reserve(total);
    for (const aiMesh* mesh : meshes) {
        const aiVector3D* uvs = mesh->mTextureCoords[0];
        ForEachCorner(*mesh, [&](unsigned v) {
            ModelCorner c;
            c.position[0] = Thousandth(mesh->mVertices[v].x);
            c.position[1] = Thousandth(mesh->mVertices[v].y);
            c.position[2] = Thousandth(mesh->mVertices[v].z);
            if (mesh->mNormals != nullptr) {
                c.normal[0] = mesh->mNormals[v].x;
                c.normal[1] = mesh->mNormals[v].y;
                c.normal[2] = mesh->mNormals[v].z;
            }
            if (mesh->mTangents != nullptr) {
                c.tangent[0] = mesh->mTangents[v].x;
                c.tangent[1] = mesh->mTangents[v].y;
                c.tangent[2] = mesh->mTangents[v].z;
            }
            c.uv[0] = uvs != nullptr ? uvs[v].x : 0.f;
            c.uv[1] = uvs != nullptr ? 1.f - uvs[v].y : 1.f;
            corners.push_back(c);
        });
    }
    model->corners = std::move(corners);
    return FbxStatus::Loaded;
}

// The corners as the decoding process hands them back.
DecodeOutput CornersOutput(std::uint32_t status, std::vector<ModelCorner>&& corners) {
    auto kept = std::make_shared<std::vector<ModelCorner>>(std::move(corners));
    DecodeOutput out;
    out.status = status;
    out.data = kept->empty() ? nullptr : kept->data();
    out.size = kept->size() * sizeof(ModelCorner);
    out.keep = std::move(kept);
    return out;
}

// Decodes a model file in the decoding process, its corners (at most `cornerLimit`) read straight into
// *corners; false when the process failed or the reply does not hold whole corners.
bool DecodeCorners(DecodeKind kind, const char* path, std::size_t cornerLimit, std::vector<ModelCorner>* corners,
                   DecodeHeader* header) {
    const DecodeRoom room = [cornerLimit, corners](const DecodeHeader& h) -> void* {
        if (h.size % sizeof(ModelCorner) != 0 || h.size / sizeof(ModelCorner) > cornerLimit) return nullptr;
        corners->resize(static_cast<std::size_t>(h.size / sizeof(ModelCorner)));
        return corners->data();
    };
    DecodeLimits limits;
    limits.corners = cornerLimit;
    return Decode(kind, path, limits, room, header) && corners->size() * sizeof(ModelCorner) == header->size;
}

constexpr std::uint32_t kXLoaded = 1;

// The largest OBJ file read: a file at the corner limit with every list full and long numbers is a few
// hundred megabytes.
constexpr std::size_t kObjMaxBytes = std::size_t{512} << 20;

// An OBJ file's reply: its status, then every corner followed by every corner's position number.
constexpr std::size_t kObjCornerBytes = sizeof(ModelCorner) + sizeof(std::int32_t);

}  // namespace

// The whole file is read before any of it is parsed: a read that fails part-way (an I/O error) is a
// file that cannot be read, and nothing of it is loaded. So is a file of more than kObjMaxBytes, far more
// than the lists' limits could need.
DecodeOutput ReadObjFileHere(int fd, const DecodeLimits& limits) {
    DecodeOutput out;
    std::string text;
    if (!ReadOpenFile(fd, kObjMaxBytes, &text)) {
        out.status = static_cast<std::uint32_t>(ObjStatus::CannotOpen);
        return out;
    }
    ObjLimits objLimits;
    objLimits.positions = static_cast<std::size_t>(limits.positions);
    objLimits.texturePairs = static_cast<std::size_t>(limits.texturePairs);
    objLimits.normals = static_cast<std::size_t>(limits.normals);
    objLimits.corners = static_cast<std::size_t>(limits.corners);
    ObjModel model;
    const ObjStatus status = ParseObjText(text, objLimits, &model);
    out.status = static_cast<std::uint32_t>(status);
    if (status != ObjStatus::Loaded || model.corners.empty()) return out;
    text = std::string();
    const std::size_t n = model.corners.size();
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(n * kObjCornerBytes);
    std::memcpy(bytes->data(), model.corners.data(), n * sizeof(ModelCorner));
    std::memcpy(bytes->data() + n * sizeof(ModelCorner), model.positionNumbers.data(), n * sizeof(std::int32_t));
    out.data = bytes->data();
    out.size = bytes->size();
    out.keep = std::move(bytes);
    return out;
}

ObjStatus ReadObjFile(const char* path, const ObjLimits& limits, ObjModel* model) {
    if (!CanOpenRegularFile(path)) return ObjStatus::CannotOpen;
    DecodeLimits decodeLimits;
    decodeLimits.corners = limits.corners;
    decodeLimits.positions = limits.positions;
    decodeLimits.texturePairs = limits.texturePairs;
    decodeLimits.normals = limits.normals;
    std::vector<std::uint8_t> bytes;
    const DecodeRoom room = [&](const DecodeHeader& h) -> void* {
        if (h.size % kObjCornerBytes != 0 || h.size / kObjCornerBytes > limits.corners) return nullptr;
        bytes.resize(static_cast<std::size_t>(h.size));
        return bytes.data();
    };
    DecodeHeader header;
    // A file that crashes the reader or runs past the decoding process's limits is one that cannot be read.
    if (!Decode(DecodeKind::ObjModel, path, decodeLimits, room, &header) || bytes.size() != header.size) {
        return ObjStatus::CannotOpen;
    }
    switch (static_cast<ObjStatus>(header.status)) {
        case ObjStatus::Loaded:
            break;
        case ObjStatus::TooLarge:
            return ObjStatus::TooLarge;
        case ObjStatus::CannotOpen:
        default:
            return ObjStatus::CannotOpen;
    }
    const std::size_t n = bytes.size() / kObjCornerBytes;
    model->corners.resize(n);
    model->positionNumbers.resize(n);
    if (n > 0) {
        std::memcpy(model->corners.data(), bytes.data(), n * sizeof(ModelCorner));
        std::memcpy(model->positionNumbers.data(), bytes.data() + n * sizeof(ModelCorner), n * sizeof(std::int32_t));
    }
    return ObjStatus::Loaded;
}

DecodeOutput ReadXFileHere(int fd, const char* path, std::uint64_t cornerLimit) {
    XModel model;
    if (!ReadXFileInProcess(fd, path, static_cast<std::size_t>(cornerLimit), &model)) return DecodeOutput{};
    return CornersOutput(kXLoaded, std::move(model.corners));
}

DecodeOutput ReadFbxFileHere(int fd, const char* path, std::uint64_t cornerLimit) {
    FbxModel model;
    const FbxStatus status = ReadFbxFileInProcess(fd, path, static_cast<std::size_t>(cornerLimit), &model);
    return CornersOutput(static_cast<std::uint32_t>(status), std::move(model.corners));
}

bool ReadXFile(const char* path, std::size_t cornerLimit, XModel* model) {
    if (!IsXFile(path)) return false;
    std::vector<ModelCorner> corners;
    DecodeHeader header;
    if (!DecodeCorners(DecodeKind::XModel, path, cornerLimit, &corners, &header) || header.status != kXLoaded) {
        return false;
    }
    model->corners = std::move(corners);
    return true;
}

FbxStatus ReadFbxFile(const char* path, std::size_t cornerLimit, FbxModel* model) {
    if (!CanOpenRegularFile(path)) return FbxStatus::CannotOpen;
    std::vector<ModelCorner> corners;
    DecodeHeader header;
    // A file that crashes the import or runs past the decoding process's limits is one it cannot import.
    if (!DecodeCorners(DecodeKind::FbxModel, path, cornerLimit, &corners, &header)) return FbxStatus::CannotImport;
    switch (static_cast<FbxStatus>(header.status)) {
        case FbxStatus::Loaded:
            model->corners = std::move(corners);
            return FbxStatus::Loaded;
        case FbxStatus::CannotOpen:
            return FbxStatus::CannotOpen;
        case FbxStatus::NoRoot:
            return FbxStatus::NoRoot;
        case FbxStatus::TooLarge:
            return FbxStatus::TooLarge;
        case FbxStatus::CannotImport:
            break;
    }
    return header.status == kDecodeCannotOpen ? FbxStatus::CannotOpen : FbxStatus::CannotImport;
}

}  // namespace platform
