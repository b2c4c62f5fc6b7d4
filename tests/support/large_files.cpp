/*
 * Builds large test inputs in memory: a noisy RGB picture, and triangle models written as text .x,
 * binary .x, OBJ and FBX. Every model writer uses the same two alternating triangles over a unit
 * square, with Vertex mapping a running corner number to a square corner. LongNumbers supplies a
 * fixed sequence of nine-digit values wherever numbers must take many characters. FBX output is
 * first built as an FbxNode tree by TrianglesTree, then written as indented text by WriteText or
 * as binary records by WriteBinary, whose end offsets count from the start of the output string.
 */
#include "support/large_files.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <variant>

// stb's deflate, compiled with its writer in support/stb.cpp (the result is freed with free).
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int dataLength, int* outLength, int quality);

std::vector<std::uint8_t> NoisyRgb(int side) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
    // A fixed seed makes each call with the same side return the same bytes.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // (i / 3) % side is the pixel's x, so x / 8 gives the gradient and the top five bits of
        // the state add noise from 0 to 31. For example, with side 64 the byte at i = 30 belongs
        // to x = 10 and gets 1 plus the noise.
        rgb[i] = static_cast<std::uint8_t>((i / 3 % static_cast<std::size_t>(side)) / 8 + (state >> 27));
    }
    return rgb;
}

namespace {

// The square's corners and the two triangles that alternate over them.
constexpr int kSquare[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
constexpr int kTriangles[2][3] = {{0, 1, 2}, {1, 3, 2}};

// corner / 3 is the triangle number, its parity picks the triangle, and corner % 3 is the position
// within it. For example, corner 4 is triangle 1, position 1, which gives kTriangles[1][1] = 3.
int Vertex(int corner) { return kTriangles[corner / 3 % 2][corner % 3]; }

void Append(std::string* out, double value) {
    char text[32];
    // to_chars without a format writes the shortest text that reads back as the same double, so 32
    // characters are enough.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out->append(text, end);
}

void Append(std::string* out, std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out->append(text, end);
}

// Numbers of nine digits in (-1, 1), the same for the same seed.
class LongNumbers {
public:
    // Each call advances a 64-bit linear congruential state. Bits from 33 upward, taken mod 10^9,
    // give the digits and bit 32 gives the sign, so digits 123456789 become 0.123456789 or
    // -0.123456789. Every new LongNumbers starts at the same state, so each writer sees the same
    // sequence.
    double Next() {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        const auto digits = static_cast<std::int64_t>((state_ >> 33) % 1000000000u);
        return static_cast<double>((state_ >> 32) & 1 ? -digits : digits) / 1e9;
    }

private:
    std::uint64_t state_ = 99;
};

template <typename T>
void PutLittle(std::string* out, T value) {
    // The value's bytes are appended in memory order.
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the machines this runs on are little-endian
    out->append(bytes, sizeof(T));
}

// --- FBX: a node tree written as text or binary ---

using FbxValue = std::variant<std::int32_t, std::int64_t, std::string, std::vector<std::int32_t>, std::vector<double>>;

struct FbxNode {
    std::string name;
    std::vector<FbxValue> values;
    std::vector<FbxNode> children;
};

// Each node becomes "Name:" at its depth's tab indent, followed by its values and then a braced
// block of its children.
void WriteText(const FbxNode& node, int depth, std::string* out) {
    const std::string pad(static_cast<std::size_t>(depth), '\t');
    *out += pad + node.name + ":";
    // Writes " *count {", an "a: " line of comma-separated items, and the closing brace. For
    // example, {1, 2} gives " *2 {\n\ta: 1,2\n}\n" at depth 0.
    auto array = [&](std::size_t count, auto&& each) {
        *out += " *" + std::to_string(count) + " {\n" + pad + "\ta: ";
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) *out += ',';
            each(i);
        }
        *out += "\n" + pad + "}\n";
    };
    // A node whose first value is an array is written as that array alone: its other values and
    // any children are not written.
    const auto* ints = node.values.empty() ? nullptr : std::get_if<std::vector<std::int32_t>>(&node.values[0]);
    const auto* reals = node.values.empty() ? nullptr : std::get_if<std::vector<double>>(&node.values[0]);
    if (ints != nullptr) return array(ints->size(), [&](std::size_t i) { Append(out, std::int64_t{(*ints)[i]}); });
    if (reals != nullptr) return array(reals->size(), [&](std::size_t i) { Append(out, (*reals)[i]); });
    // Scalar values follow the name, separated by ", ". A node with neither values nor children is
    // written as just "Name:" and a newline.
    for (std::size_t i = 0; i < node.values.size(); ++i) {
        *out += i == 0 ? " " : ", ";
        if (const auto* i32 = std::get_if<std::int32_t>(&node.values[i])) Append(out, std::int64_t{*i32});
        if (const auto* i64 = std::get_if<std::int64_t>(&node.values[i])) Append(out, *i64);
        if (const auto* text = std::get_if<std::string>(&node.values[i])) {
            // The binary form "Name\0\1Class" is written "Class::Name" in text.
            const std::size_t split = text->find(std::string("\0\1", 2));
            *out += '"' +
                    (split == std::string::npos ? *text : text->substr(split + 2) + "::" + text->substr(0, split)) +
                    '"';
        }
    }
    if (node.children.empty()) {
        *out += "\n";
        return;
    }
    *out += " {\n";
    for (const FbxNode& child : node.children) WriteText(child, depth + 1, out);
    *out += pad + "}\n";
}

template <typename T>
void PutArray(char kind, const std::vector<T>& values, bool compressed, std::string* out) {
    *out += kind;
    // The array header holds the element count, an encoding flag (1 for deflated), and then the
    // byte length of the stored data.
    PutLittle(out, static_cast<std::uint32_t>(values.size()));
    PutLittle(out, std::uint32_t{compressed ? 1u : 0u});
    const auto* raw = reinterpret_cast<const char*>(values.data());
    const std::size_t rawBytes = values.size() * sizeof(T);
    if (!compressed) {
        PutLittle(out, static_cast<std::uint32_t>(rawBytes));
        out->append(raw, rawBytes);
        return;
    }
    // When compressed, the stored length is that of the deflated bytes at quality 6, not count *
    // sizeof(T).
    int packedBytes = 0;
    unsigned char* packed = stbi_zlib_compress(reinterpret_cast<unsigned char*>(const_cast<char*>(raw)),
                                               static_cast<int>(rawBytes), &packedBytes, 6);
    PutLittle(out, static_cast<std::uint32_t>(packedBytes));
    out->append(reinterpret_cast<const char*>(packed), static_cast<std::size_t>(packedBytes));
    std::free(packed);
}

// A node record: its end's offset in the file, its value count and bytes, its name, values and
// children, and a null record after the children when it has any.
void WriteBinary(const FbxNode& node, bool compressed, std::string* out) {
    // Twelve bytes are reserved for the end offset, the value count and the value byte length.
    // They are filled in last, because the end offset is known only after all children are
    // written.
    const std::size_t start = out->size();
    out->append(12, '\0');
    *out += static_cast<char>(node.name.size());
    *out += node.name;
    const std::size_t valuesStart = out->size();
    for (const FbxValue& value : node.values) {
        if (const auto* i32 = std::get_if<std::int32_t>(&value)) {
            *out += 'I';
            PutLittle(out, *i32);
        } else if (const auto* i64 = std::get_if<std::int64_t>(&value)) {
            *out += 'L';
            PutLittle(out, *i64);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            *out += 'S';
            PutLittle(out, static_cast<std::uint32_t>(text->size()));
            *out += *text;
        } else if (const auto* ints = std::get_if<std::vector<std::int32_t>>(&value)) {
            PutArray('i', *ints, compressed, out);
        } else {
            PutArray('d', std::get<std::vector<double>>(value), compressed, out);
        }
    }
    // Value bytes cover everything from the type codes to the end of the last value, but not the
    // children.
    const std::size_t valueBytes = out->size() - valuesStart;
    for (const FbxNode& child : node.children) WriteBinary(child, compressed, out);
    // Only nodes with children get the 13-byte null record that closes their child list.
    if (!node.children.empty()) out->append(13, '\0');
    std::string head;
    // The end offset is out's whole size, so out must hold the file from its first byte, header
    // included.
    PutLittle(&head, static_cast<std::uint32_t>(out->size()));
    PutLittle(&head, static_cast<std::uint32_t>(node.values.size()));
    PutLittle(&head, static_cast<std::uint32_t>(valueBytes));
    out->replace(start, 12, head);
}

FbxNode Leaf(std::string name, FbxValue value) { return {std::move(name), {std::move(value)}, {}}; }

FbxNode LayerElement(const char* kind, const char* dataName, std::vector<double> data) {
    return {kind,
            {std::int32_t{0}},
            {Leaf("Version", std::int32_t{101}), Leaf("Name", std::string("map1")),
             Leaf("MappingInformationType", std::string("ByPolygonVertex")),
             Leaf("ReferenceInformationType", std::string("Direct")), Leaf(dataName, std::move(data))}};
}

FbxNode LayerEntry(const char* kind) {
    return {"LayerElement", {}, {Leaf("Type", std::string(kind)), Leaf("TypedIndex", std::int32_t{0})}};
}

std::vector<FbxNode> TrianglesTree(int triangles, bool longNumbers) {
    const std::size_t corners = static_cast<std::size_t>(triangles) * 3;
    std::vector<double> vertices;
    // The four square corners are scaled by 1000, the thousandths their readers scale back down.
    for (const auto& v : kSquare) vertices.insert(vertices.end(), {v[0] * 1000.0, v[1] * 1000.0, 0.0});
    std::vector<std::int32_t> indices(corners);
    std::vector<double> normals, tangents, uvs;
    normals.reserve(corners * 3);
    tangents.reserve(corners * 3);
    uvs.reserve(corners * 2);
    LongNumbers numbers;
    // Each corner gets one normal, one tangent and one texture pair, which matches the direct
    // by-polygon-vertex mapping in LayerElement. For example, 1 triangle gives indices 0, 1, -3
    // and 9 normal numbers.
    for (std::size_t c = 0; c < corners; ++c) {
        const int v = Vertex(static_cast<int>(c));
        indices[c] = c % 3 == 2 ? -(v + 1) : v;  // a polygon's last corner is written as -(index + 1)
        if (longNumbers) {
            for (int k = 0; k < 3; ++k) normals.push_back(numbers.Next());
            for (int k = 0; k < 3; ++k) tangents.push_back(numbers.Next());
            for (int k = 0; k < 2; ++k) uvs.push_back(numbers.Next());
        } else {
            normals.insert(normals.end(), {0.0, 0.0, 1.0});
            tangents.insert(tangents.end(), {1.0, 0.0, 0.0});
            // In short text, the texture pair is the corner's own square x and y, written as
            // single digits.
            uvs.insert(uvs.end(), {double(kSquare[v][0]), double(kSquare[v][1])});
        }
    }
    FbxNode geometry{"Geometry",
                     {std::int64_t{1000}, std::string("Triangles\0\1Geometry", 19), std::string("Mesh")},
                     {Leaf("Vertices", std::move(vertices)),
                      Leaf("PolygonVertexIndex", std::move(indices)),
                      Leaf("GeometryVersion", std::int32_t{124}),
                      LayerElement("LayerElementNormal", "Normals", std::move(normals)),
                      LayerElement("LayerElementTangent", "Tangents", std::move(tangents)),
                      LayerElement("LayerElementUV", "UV", std::move(uvs)),
                      {"Layer",
                       {std::int32_t{0}},
                       {Leaf("Version", std::int32_t{100}), LayerEntry("LayerElementNormal"),
                        LayerEntry("LayerElementTangent"), LayerEntry("LayerElementUV")}}}};
    FbxNode model{"Model",
                  {std::int64_t{2000}, std::string("Triangles\0\1Model", 16), std::string("Mesh")},
                  {Leaf("Version", std::int32_t{232})}};
    // The connections link the model (2000) to 0 and the geometry (1000) to the model, matching
    // the first values of those nodes.
    auto connect = [](std::int64_t from, std::int64_t to) { return FbxNode{"C", {std::string("OO"), from, to}, {}}; };
    return {{"FBXHeaderExtension",
             {},
             {Leaf("FBXHeaderVersion", std::int32_t{1003}), Leaf("FBXVersion", std::int32_t{7400})}},
            {"Objects", {}, {std::move(geometry), std::move(model)}},
            {"Connections", {}, {connect(2000, 0), connect(1000, 2000)}}};
}

}  // namespace

std::string ManyTrianglesX(int triangles) {
    // The four unit-square corners come first, followed by the face count and one " 3;a,b,c;,"
    // line per triangle.
    std::string x = "xof 0303txt 0032\nMesh {\n 4;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;,\n 1;1;0;;\n";
    x += " " + std::to_string(triangles) + ";\n";
    for (int t = 0; t < triangles; ++t) x += t % 2 == 0 ? " 3;0,1,2;,\n" : " 3;1,3,2;,\n";
    // The last face's ",\n" becomes ";\n}\n", which ends the face list and closes Mesh. For
    // example, with 2 triangles the tail " 3;1,3,2;,\n" turns into " 3;1,3,2;;\n}\n".
    x.replace(x.size() - 2, 2, ";\n}\n");
    return x;
}

std::string ManyTrianglesBinaryX(int triangles) {
    // Tokens are 16-bit codes: a name (its length and bytes), braces, and lists of 32-bit integers or
    // floats that the mesh's numbers are read from in turn.
    constexpr std::uint16_t kName = 1, kIntegerList = 6, kFloatList = 7, kOpenBrace = 10, kCloseBrace = 11;
    std::string x = "xof 0303bin 0032";
    PutLittle(&x, kName);
    PutLittle(&x, std::uint32_t{4});
    x += "Mesh";
    PutLittle(&x, kOpenBrace);
    // The first integer list holds a single value, the vertex count 4. It is followed by a float
    // list of 12 values, three for each corner.
    PutLittle(&x, kIntegerList);
    PutLittle(&x, std::uint32_t{1});
    PutLittle(&x, std::uint32_t{4});
    PutLittle(&x, kFloatList);
    PutLittle(&x, std::uint32_t{12});
    for (const auto& v : kSquare) {
        for (const float f : {float(v[0]), float(v[1]), 0.f}) PutLittle(&x, f);
    }
    PutLittle(&x, kIntegerList);
    // The face list holds the face count, then 3 and three indices for each face. For example, 2
    // triangles give 1 + 8 = 9 integers.
    PutLittle(&x, static_cast<std::uint32_t>(1 + 4 * std::size_t(triangles)));
    PutLittle(&x, static_cast<std::uint32_t>(triangles));
    for (int t = 0; t < triangles; ++t) {
        PutLittle(&x, std::uint32_t{3});
        for (const int v : kTriangles[t % 2]) PutLittle(&x, static_cast<std::uint32_t>(v));
    }
    PutLittle(&x, kCloseBrace);
    return x;
}

std::string ManyTrianglesObj(int triangles) {
    const std::size_t corners = static_cast<std::size_t>(triangles) * 3;
    LongNumbers numbers;
    std::string text;
    // About 120 characters are reserved for each corner's three lines, so the string rarely needs
    // to grow.
    text.reserve(corners * 120);
    for (std::size_t c = 0; c < corners; ++c) {
        const int v = Vertex(static_cast<int>(c));
        text += "v ";
        // Positions are the square corner in thousandths plus a value in (-1, 1), so most of them
        // take many digits.
        Append(&text, kSquare[v][0] * 1000 + numbers.Next());
        text += ' ';
        Append(&text, kSquare[v][1] * 1000 + numbers.Next());
        text += ' ';
        Append(&text, numbers.Next());
        text += "\nvt ";
        Append(&text, numbers.Next());
        text += ' ';
        Append(&text, numbers.Next());
        text += "\nvn ";
        Append(&text, numbers.Next());
        text += ' ';
        Append(&text, numbers.Next());
        text += ' ';
        Append(&text, numbers.Next());
        text += '\n';
    }
    // Corner c uses position, texture pair and normal c + 1, because OBJ counts from 1. The first
    // face is therefore "f 1/1/1 2/2/2 3/3/3".
    for (std::size_t c = 0; c < corners; ++c) {
        const std::string k = std::to_string(c + 1);
        text += (c % 3 == 0 ? "f " : " ") + k + "/" + k + "/" + k + (c % 3 == 2 ? "\n" : "");
    }
    return text;
}

std::string ManyTrianglesFbx(int triangles, FbxForm form) {
    const std::vector<FbxNode> tree = TrianglesTree(triangles, form == FbxForm::LongText);
    std::string out;
    if (form == FbxForm::ShortText || form == FbxForm::LongText) {
        out = "; FBX 7.4.0 project file\n";
        for (const FbxNode& node : tree) WriteText(node, 0, &out);
        return out;
    }
    // The 23-byte signature is followed by the version 7400. The records come after it, so their
    // end offsets count from the file's start.
    out = std::string("Kaydara FBX Binary  \0\x1a\0", 23);
    PutLittle(&out, std::uint32_t{7400});
    for (const FbxNode& node : tree) WriteBinary(node, form == FbxForm::CompressedBinary, &out);
    // A null record after the top-level nodes ends the node list.
    out.append(13, '\0');
    return out;
}
