#!/usr/bin/env python3
"""Makes the admitted large files of hostile_files.sh: the largest pictures and models the player reads,
all made here (nothing is downloaded), every one inside the player's limits (pictures of at most 16,384
pixels a side and 64 megapixels, models of at most 1,048,576 corners).

    python3 benchmarks/make_large_files.py <build-dir> <out-dir>

The pictures are written by <build-dir>/benchmarks/make_large_pictures (the make_large_pictures target);
the models by this script. A file already in <out-dir> is kept (the same arguments always give the same
bytes), so a second call only fills what is missing. Prints each file with its size.

  picture_4096x4096.png    PNG, 4,096 x 4,096, noisy gradients (compresses about as badly as a photograph)
  picture_8192x8192.jpg    JPEG, 8,192 x 8,192, the same kind of picture, quality 90
  picture_16384x4096.png   PNG, 16,384 x 4,096 (64 megapixels, the largest admitted)
  grid_1048344_binary.fbx  binary FBX 7.4, one mesh of 349,448 triangles (1,048,344 corners)
  grid_1048344.x           text .x, the same mesh with normals, texture coordinates and one material
  grid_375000_ascii.fbx    ASCII FBX 7.4, 125,000 triangles (375,000 corners)
  grid_998784.obj          OBJ, 166,464 quads (998,784 corners, as the reader splits each quad in two)

Every model is a square height field of rolling hills with a little noise, 2 units across (the FBX and
OBJ positions in thousandths, as the importers scale them by 0.001), with smooth per-corner normals and
texture coordinates running once over the square.
"""
import array
import math
import os
import random
import struct
import subprocess
import sys
import zlib

PICTURES = [("picture_4096x4096.png", 4096, 4096), ("picture_8192x8192.jpg", 8192, 8192),
            ("picture_16384x4096.png", 16384, 4096)]


class Grid:
    """A height field of n x n points: positions (x, y, z) in thousandths, y up, spanning -1000..1000 in x
    and z; two triangles a cell; smooth normals; texture coordinates 0..1 over the square."""

    def __init__(self, n, seed=7):
        rng = random.Random(seed)
        self.n = n
        step = 2000.0 / (n - 1)
        self.points = []
        heights = []
        for j in range(n):
            for i in range(n):
                x, z = -1000.0 + i * step, -1000.0 + j * step
                y = (160.0 * math.sin(x * 0.004) * math.cos(z * 0.003) + 70.0 * math.sin((x + z) * 0.011)
                     + rng.uniform(-12.0, 12.0))
                heights.append(y)
                self.points.append((x, y, z))
        self.normals = []
        for j in range(n):
            for i in range(n):
                left, right = heights[j * n + max(i - 1, 0)], heights[j * n + min(i + 1, n - 1)]
                down, up = heights[max(j - 1, 0) * n + i], heights[min(j + 1, n - 1) * n + i]
                dx, dz = (right - left) / (2 * step), (up - down) / (2 * step)
                length = math.sqrt(dx * dx + 1.0 + dz * dz)
                self.normals.append((-dx / length, 1.0 / length, -dz / length))
        self.uvs = [(i / (n - 1), j / (n - 1)) for j in range(n) for i in range(n)]
        # Two triangles a cell, counter-clockwise seen from above (+y).
        self.triangles = []
        for j in range(n - 1):
            for i in range(n - 1):
                a, b, c, d = j * n + i, j * n + i + 1, (j + 1) * n + i + 1, (j + 1) * n + i
                self.triangles.append((a, c, b))
                self.triangles.append((a, d, c))

    def corners(self):
        return 3 * len(self.triangles)


def num(value):
    text = "%.6f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


# --- FBX: the object tree shared by the ASCII and binary writers ---
# A node is (name, [properties], [children]); a property is ("I"|"L"|"D"|"S", value) or an array
# ("i"|"d", [values]).

def fbx_tree(grid, name):
    corners = [v for t in grid.triangles for v in t]
    indices = []
    for a, b, c in grid.triangles:
        indices += [a, b, -(c + 1)]
    vertices = [v for p in grid.points for v in p]
    normals = [v for k in corners for v in grid.normals[k]]
    uvs = [v for k in corners for v in grid.uvs[k]]

    def layer_element(kind, version, layer_name, data_name, data):
        return (kind, [("I", 0)], [("Version", [("I", version)], []), ("Name", [("S", layer_name)], []),
                                   ("MappingInformationType", [("S", "ByPolygonVertex")], []),
                                   ("ReferenceInformationType", [("S", "Direct")], []),
                                   (data_name, [("d", data)], [])])

    def layer_entry(kind):
        return ("LayerElement", [], [("Type", [("S", kind)], []), ("TypedIndex", [("I", 0)], [])])

    geometry = ("Geometry", [("L", 1000), ("S", name + "\x00\x01Geometry"), ("S", "Mesh")], [
        ("Vertices", [("d", vertices)], []),
        ("PolygonVertexIndex", [("i", indices)], []),
        ("GeometryVersion", [("I", 124)], []),
        layer_element("LayerElementNormal", 101, "", "Normals", normals),
        layer_element("LayerElementUV", 101, "map1", "UV", uvs),
        ("Layer", [("I", 0)], [("Version", [("I", 100)], []), layer_entry("LayerElementNormal"),
                               layer_entry("LayerElementUV")]),
    ])
    model = ("Model", [("L", 2000), ("S", name + "\x00\x01Model"), ("S", "Mesh")], [("Version", [("I", 232)], [])])
    return [
        ("FBXHeaderExtension", [], [("FBXHeaderVersion", [("I", 1003)], []), ("FBXVersion", [("I", 7400)], [])]),
        ("Objects", [], [geometry, model]),
        ("Connections", [], [("C", [("S", "OO"), ("L", 2000), ("L", 0)], []),
                             ("C", [("S", "OO"), ("L", 1000), ("L", 2000)], [])]),
    ]


def fbx_binary(tree):
    """FBX 7.4 binary: the 27-byte header, then each node as its end offset, property count, property
    bytes and name, its properties, its children and (when it has any) a 13-byte null record; arrays
    zlib-compressed as exporters write them; a null record ends the top level."""

    def prop(p):
        kind, value = p
        if kind == "I":
            return b"I" + struct.pack("<i", value)
        if kind == "L":
            return b"L" + struct.pack("<q", value)
        if kind == "D":
            return b"D" + struct.pack("<d", value)
        if kind == "S":
            data = value.encode("latin-1")
            return b"S" + struct.pack("<I", len(data)) + data
        raw = array.array("i" if kind == "i" else "d", value)
        if sys.byteorder != "little":
            raw.byteswap()
        packed = zlib.compress(raw.tobytes(), 6)
        return kind.encode() + struct.pack("<III", len(value), 1, len(packed)) + packed

    def node(n, offset):
        name, props, children = n
        name_bytes = name.encode()
        prop_bytes = b"".join(prop(p) for p in props)
        body = []
        cursor = offset + 13 + len(name_bytes) + len(prop_bytes)
        if children:
            for child in children:
                data = node(child, cursor)
                body.append(data)
                cursor += len(data)
            body.append(b"\x00" * 13)
            cursor += 13
        return struct.pack("<IIIB", cursor, len(props), len(prop_bytes), len(name_bytes)) + name_bytes + \
            prop_bytes + b"".join(body)

    out = [b"Kaydara FBX Binary  \x00\x1a\x00" + struct.pack("<I", 7400)]
    offset = len(out[0])
    for n in tree:
        data = node(n, offset)
        out.append(data)
        offset += len(data)
    out.append(b"\x00" * 13)
    return b"".join(out)


def fbx_ascii(tree):
    lines = ["; FBX 7.4.0 project file", "; A height field made by benchmarks/make_large_files.py."]

    def value(p):
        kind, v = p
        if kind in ("I", "L"):
            return str(v)
        if kind == "D":
            return num(v)
        # The binary form "Name\x00\x01Class" is written "Class::Name" in text.
        return '"%s"' % "::".join(v.split("\x00\x01")[::-1])

    def node(n, depth):
        name, props, children = n
        pad = "\t" * depth
        arrays = [p for p in props if p[0] in ("i", "d")]
        if arrays:
            kind, values = arrays[0]
            text = ",".join(str(v) for v in values) if kind == "i" else ",".join(num(v) for v in values)
            lines.append("%s%s: *%d {" % (pad, name, len(values)))
            lines.append("%s\ta: %s" % (pad, text))
            lines.append("%s}" % pad)
            return
        head = "%s%s: %s" % (pad, name, ", ".join(value(p) for p in props))
        if children:
            lines.append(head.rstrip() + " {")
            for child in children:
                node(child, depth + 1)
            lines.append("%s}" % pad)
        else:
            lines.append(head)

    for n in tree:
        node(n, 0)
    return "\n".join(lines) + "\n"


def x_text(grid):
    """A text .x file as resources/demo/models/pyramid.x is written: one frame, one mesh (positions in
    units), its normals, texture coordinates and a material list of one material."""
    to_units = [(x / 1000.0, y / 1000.0, z / 1000.0) for x, y, z in grid.points]
    # .x is left-handed: the same triangles with their corners in the other order face up.
    faces = [(a, c, b) for a, b, c in grid.triangles]

    def listing(items, fmt):
        return ",\n".join(fmt(item) for item in items) + ";"

    out = ["xof 0303txt 0032",
           "// A height field made by benchmarks/make_large_files.py.",
           "Frame Grid {",
           " FrameTransformMatrix {",
           "  1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;;",
           " }",
           " Mesh GridMesh {",
           "  %d;" % len(to_units),
           listing(to_units, lambda p: "  %.6f;%.6f;%.6f;" % p),
           "  %d;" % len(faces),
           listing(faces, lambda f: "  3;%d,%d,%d;" % f),
           "  MeshNormals {",
           "   %d;" % len(grid.normals),
           listing(grid.normals, lambda n: "   %.6f;%.6f;%.6f;" % n),
           "   %d;" % len(faces),
           listing(faces, lambda f: "   3;%d,%d,%d;" % f),
           "  }",
           "  MeshTextureCoords {",
           "   %d;" % len(grid.uvs),
           listing(grid.uvs, lambda t: "   %.6f;%.6f;" % t),
           "  }",
           "  MeshMaterialList {",
           "   1;",
           "   %d;" % len(faces),
           ",\n".join("   0" for _ in faces) + ";;",
           "   Material Ground { 0.8;0.7;0.6;1.0;; 10.0; 0.2;0.2;0.2;; 0.0;0.0;0.0;; }",
           "  }",
           " }",
           "}"]
    return "\n".join(out) + "\n"


def obj_text(grid):
    """OBJ as resources/demo/models/box.obj is written: positions in thousandths, texture pairs, normals,
    and quads of position/texture/normal numbers."""
    n = grid.n
    out = ["# A height field made by benchmarks/make_large_files.py."]
    out += ["v %s %s %s" % (num(x), num(y), num(z)) for x, y, z in grid.points]
    out += ["vt %s %s" % (num(u), num(v)) for u, v in grid.uvs]
    out += ["vn %s %s %s" % (num(a), num(b), num(c)) for a, b, c in grid.normals]
    for j in range(n - 1):
        for i in range(n - 1):
            quad = (j * n + i + 1, (j + 1) * n + i + 1, (j + 1) * n + i + 2, j * n + i + 2)
            out.append("f " + " ".join("%d/%d/%d" % (k, k, k) for k in quad))
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_large_files.py <build-dir> <out-dir>")
    build, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    tool = os.path.join(build, "benchmarks", "make_large_pictures")

    def made(name):
        path = os.path.join(out, name)
        return path, os.path.exists(path) and os.path.getsize(path) > 0

    for name, width, height in PICTURES:
        path, there = made(name)
        if not there:
            if not os.access(tool, os.X_OK):
                sys.exit("no %s: build the make_large_pictures target first" % tool)
            part = path[:-4] + ".part" + path[-4:]  # the tool picks the format from the name's end
            subprocess.run([tool, part, str(width), str(height)], check=True)
            os.replace(part, path)

    models = [
        ("grid_1048344_binary.fbx", 419, lambda g: fbx_binary(fbx_tree(g, "Grid"))),
        ("grid_1048344.x", 419, lambda g: x_text(g).encode()),
        ("grid_375000_ascii.fbx", 251, lambda g: fbx_ascii(fbx_tree(g, "Grid")).encode()),
        ("grid_998784.obj", 409, lambda g: obj_text(g).encode()),
    ]
    grids = {}
    for name, n, write in models:
        path, there = made(name)
        if there:
            continue
        if n not in grids:
            grids[n] = Grid(n)
        with open(path + ".part", "wb") as f:
            f.write(write(grids[n]))
        os.replace(path + ".part", path)

    for name in [p[0] for p in PICTURES] + [m[0] for m in models]:
        print("%-26s %12d bytes" % (name, os.path.getsize(os.path.join(out, name))))


if __name__ == "__main__":
    main()
