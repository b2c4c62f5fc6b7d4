#!/usr/bin/env python3
"""Makes the flat world map of the triangle mosaic.

Continent outlines are typed by hand in degrees (longitude, latitude), projected onto the map's picture
coordinates (x 2..307, y 48..200, y growing downward), cut into triangles by ear clipping, and brought to
exactly 289 triangles by splitting the largest ones on their longest edge, all wound the same way
(clockwise on the picture) and with the longest edge first. Four fixed rows are placed at triangles 0, 1, 100 and 288.

Usage: make_world_map.py > src/geometry/world_map_triangles.inc
"""
import sys

TOTAL = 289
# Rows that the map keeps at fixed places: small islands of the south-east and two landmarks.
FIXED = {
    0: (302, 182, 304, 176, 307, 180),
    1: (295, 186, 300, 184, 299, 182),
    100: (72, 85, 56, 99, 55, 88),
    288: (131, 118, 141, 127, 129, 130),
}

OUTLINES = {
    "north america": [
        (-165, 68), (-160, 71), (-140, 70), (-125, 70), (-110, 73), (-95, 72), (-85, 69), (-80, 63),
        (-92, 58), (-94, 55), (-82, 52), (-78, 56), (-77, 62), (-70, 60), (-62, 56), (-56, 52),
        (-60, 47), (-66, 44), (-70, 42), (-74, 40), (-76, 35), (-81, 31), (-80, 26), (-82, 26),
        (-85, 30), (-90, 29), (-97, 27), (-97, 22), (-92, 19), (-87, 21), (-88, 16), (-83, 15),
        (-83, 10), (-78, 8), (-80, 7), (-86, 11), (-92, 14), (-105, 20), (-110, 24), (-112, 30),
        (-115, 30), (-110, 23), (-117, 32), (-121, 35), (-124, 40), (-124, 47), (-130, 54),
        (-140, 60), (-150, 60), (-158, 57), (-165, 55), (-160, 59), (-166, 62),
    ],
    "greenland": [
        (-55, 82), (-30, 83), (-20, 78), (-22, 70), (-40, 65), (-44, 60), (-50, 64), (-54, 70),
        (-60, 76), (-70, 78),
    ],
    "south america": [
        (-78, 8), (-72, 12), (-62, 10), (-52, 5), (-50, 0), (-44, -2), (-35, -6), (-38, -13),
        (-40, -22), (-48, -26), (-53, -34), (-58, -38), (-62, -40), (-65, -45), (-68, -50),
        (-69, -53), (-74, -50), (-75, -42), (-73, -36), (-71, -28), (-70, -18), (-76, -14),
        (-81, -6), (-80, -1), (-78, 2),
    ],
    "eurasia": [
        (-10, 36), (-9, 43), (-2, 44), (-5, 48), (2, 51), (8, 54), (10, 57), (5, 62), (15, 68),
        (25, 71), (40, 67), (45, 68), (60, 70), (70, 73), (80, 73), (100, 77), (115, 74),
        (130, 71), (150, 71), (170, 70), (180, 66), (170, 60), (163, 56), (157, 51), (156, 58),
        (142, 59), (136, 54), (141, 47), (133, 43), (128, 39), (126, 35), (121, 31), (122, 25),
        (110, 20), (108, 12), (105, 9), (100, 13), (102, 6), (104, 1), (100, 4), (98, 9), (97, 16),
        (94, 17),
        (90, 22), (85, 20), (80, 15), (77, 8), (73, 18), (68, 23), (57, 25), (56, 18), (52, 16),
        (44, 12), (39, 21), (35, 28), (34, 31), (36, 36), (28, 36), (27, 40), (23, 40), (19, 41),
        (19, 45), (13, 45), (16, 41), (18, 40), (16, 39), (12, 42), (8, 44), (3, 42), (0, 38), (-5, 36),
    ],
    "africa": [
        (-17, 21), (-10, 30), (-6, 35), (10, 37), (11, 33), (20, 31), (32, 31), (34, 27), (38, 18),
        (43, 12), (51, 12), (48, 4), (40, -4), (40, -15), (35, -24), (32, -29), (26, -34),
        (20, -35), (17, -29), (12, -17), (13, -8), (9, -1), (9, 4), (5, 5), (-4, 5), (-8, 4),
        (-13, 8), (-17, 14),
    ],
    "madagascar": [(44, -25), (47, -25), (50, -15), (49, -12), (44, -17)],
    "britain": [(-5, 50), (1, 51), (0, 54), (-2, 57), (-5, 58), (-6, 55), (-3, 53)],
    "japan": [(130, 31), (135, 34), (140, 35), (142, 40), (141, 45), (139, 40), (135, 36)],
    "sumatra": [(95, 5), (98, 4), (106, -6), (102, -4)],
    "borneo": [(109, 1), (116, 7), (119, 1), (116, -4), (110, -3)],
    "new guinea": [(131, -1), (141, -3), (150, -10), (141, -9), (138, -8)],
    "australia": [
        (114, -22), (122, -18), (129, -15), (133, -12), (137, -12), (136, -16), (141, -17),
        (142, -11), (146, -19), (153, -25), (151, -34), (146, -39), (140, -38), (135, -35),
        (131, -31), (124, -34), (115, -34), (114, -26),
    ],
}


def project(lon, lat):
    x = 2 + (lon + 170) * 305.0 / 350.0
    y = 48 + (80 - lat) * 152.0 / 130.0
    return (min(307, max(2, round(x))), min(200, max(48, round(y))))


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def inside(p, a, b, c):
    d1, d2, d3 = cross(a, b, p), cross(b, c, p), cross(c, a, p)
    return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)


def ear_clip(points):
    pts = []
    for p in points:  # drop repeated points after rounding
        if not pts or pts[-1] != p:
            pts.append(p)
    if pts[0] == pts[-1]:
        pts.pop()
    area = sum(cross((0, 0), pts[i], pts[(i + 1) % len(pts)]) for i in range(len(pts)))
    sign = 1 if area > 0 else -1
    tris = []
    while len(pts) > 3:
        for i in range(len(pts)):
            a, b, c = pts[i - 1], pts[i], pts[(i + 1) % len(pts)]
            turn = cross(a, b, c) * sign
            if turn < 0:
                continue
            if turn == 0:  # a straight or doubled-back corner: drop it
                pts.pop(i)
                break
            if any(inside(p, a, b, c) for p in pts if p not in (a, b, c)):
                continue
            tris.append((a, b, c))
            pts.pop(i)
            break
        else:
            raise SystemExit("outline is not simple")
    if cross(*pts) != 0:
        tris.append(tuple(pts))
    return tris


def area(t):
    return abs(cross(*t)) / 2.0


def split_largest(tris):
    order = sorted(range(len(tris)), key=lambda i: -area(tris[i]))
    for i in order:
        a, b, c = tris[i]
        edges = [(a, b, c), (b, c, a), (c, a, b)]
        p, q, r = max(edges, key=lambda e: (e[0][0] - e[1][0]) ** 2 + (e[0][1] - e[1][1]) ** 2)
        m = ((p[0] + q[0]) // 2, (p[1] + q[1]) // 2)
        halves = [(p, m, r), (m, q, r)]
        if all(area(h) > 0 for h in halves):
            tris[i:i + 1] = halves
            return
    raise SystemExit("nothing left to split")


def main():
    tris = []
    for name, outline in OUTLINES.items():
        tris += ear_clip([project(lon, lat) for lon, lat in outline])
    free = TOTAL - len(FIXED)
    if len(tris) > free:
        raise SystemExit("%d triangles from the outlines, more than %d" % (len(tris), free))
    while len(tris) < free:
        split_largest(tris)
    rows = []
    it = iter(tris)
    for k in range(TOTAL):
        if k in FIXED:
            rows.append(FIXED[k])
        else:
            t = next(it)
            if cross(*t) < 0:  # one winding for every triangle of the outlines
                t = (t[0], t[2], t[1])
            # Longest edge first (a turn of the corners keeps the winding): the mosaic's first cut then
            # keeps the winding of both halves.
            while True:
                d = [(t[i][0] - t[(i + 1) % 3][0]) ** 2 + (t[i][1] - t[(i + 1) % 3][1]) ** 2 for i in range(3)]
                if d[0] >= d[1] and d[0] >= d[2]:
                    break
                t = (t[1], t[2], t[0])
            rows.append((t[0][0], t[0][1], t[1][0], t[1][1], t[2][0], t[2][1]))
    out = sys.stdout
    out.write("// The mosaic's flat world map: 289 triangles, corners (x, y) in picture coordinates\n")
    out.write("// (x 2..307, y 48..200). Made by resources/world_map/make_world_map.py; do not edit.\n")
    for r in rows:
        assert all(2 <= r[i] <= 307 and 48 <= r[i + 1] <= 200 for i in (0, 2, 4)), r
        out.write("{%d, %d, %d, %d, %d, %d},\n" % r)


if __name__ == "__main__":
    main()
