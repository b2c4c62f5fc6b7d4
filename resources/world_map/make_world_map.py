#!/usr/bin/env python3
"""Makes the flat world map of the triangle mosaic.

Continent outlines are typed by hand in degrees (longitude, latitude) and projected onto the map's picture
coordinates (x 2..307, y 48..200, y growing downward); one island is typed in picture coordinates. The
outlines are cut into triangles, refined with inner points into exactly 289 - 4 triangles, and then
shaped so that the mosaic shows every one of their pieces whole.

Why the shaping: the mosaic cuts every triangle twice on its longest edge and draws the four pieces with
counter-clockwise culling, and a cut on the edge P0P2 reverses the winding of both halves. Which pieces
end up turned over depends only on the triangle's shape, not on the order its corners are written in:
a triangle keeps all four pieces when, walking round it clockwise (on the picture), the corner opposite
its longest edge lies over the first quarter or so of that edge; the mirror shape loses all four, and an
apex over the middle keeps two. Delaunay triangles are mostly of the losing kinds (about half the pieces
turned over), so the inner points and the edges between them are moved by simulated annealing (fixed
seed) until every triangle is of the keeping kind, with no angle under 12 degrees; coast points may move
by up to 2 units. Each row is then written in the corner order that keeps its pieces.

Four rows are fixed at triangles 0, 1, 100 and 288 as they are. Their own pieces are partly turned over,
so the outlines cover them: an island carries rows 0 and 1, and Africa's west coast bulges to take row 288
(row 100 lies inside North America); the coast points that carry them do not move.

Usage: make_world_map.py > src/geometry/world_map_triangles.inc   (about a minute)
"""
import math
import random
import sys

TOTAL = 289
FIXED = {
    0: (302, 182, 304, 176, 307, 180),
    1: (295, 186, 300, 184, 299, 182),
    100: (72, 85, 56, 99, 55, 88),
    288: (131, 118, 141, 127, 129, 130),
}
SEED = 12
STEPS = 3000000
MAX_COAST_MOVE = 2
MIN_ANGLE = 12.0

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
        (-13, 8), (-24, 10), (-22, 20),  # the west bulge takes row 288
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
# In picture coordinates: the island that carries rows 0 and 1, at the map's south-eastern corner. Its
# coast keeps at least 2.6 units from their corners (more than a coast point may move), but for its edge on
# the map's right border, whose two points stay.
PICTURE_OUTLINES = {
    "south-east island": [(291, 190), (301, 188), (307, 185), (307, 173), (302, 172), (299, 179), (293, 182)],
}


def project(lon, lat):
    x = 2 + (lon + 170) * 305.0 / 350.0
    y = 48 + (80 - lat) * 152.0 / 130.0
    return (min(307, max(2, round(x))), min(200, max(48, round(y))))


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


# The mosaic's cut, as the player computes it. Corners are whole numbers and midpoints halves and
# quarters, so the squared lengths are exact and no two different lengths round to the same float:
# comparing them in double precision gives the player's single-precision answers.
def cut(t):
    p0, p1, p2 = t
    d01, d02, d12 = math.dist(p0, p1), math.dist(p0, p2), math.dist(p1, p2)
    a, b, c = p0, p1, p2
    if d02 > d01 and d02 > d12:
        b, c = p2, p1
    elif d12 > d01 and d12 > d02:
        a, b, c = p1, p2, p0
    m = ((a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5)
    return [(a, m, c), (m, b, c)]


def pieces_kept(t):
    """How many of the four pieces of corners t (in this order) the counter-clockwise cull keeps."""
    return sum(1 for h in cut(t) for q in cut(h) if cross(*q) > 0)


def best_order(a, b, c):
    best = (-1, None)
    for t in ((a, b, c), (b, c, a), (c, a, b), (a, c, b), (c, b, a), (b, a, c)):
        k = pieces_kept(t)
        if k > best[0]:
            best = (k, t)
    return best


_kept = {}


def kept(a, b, c):
    key = tuple(sorted((a, b, c)))
    if key not in _kept:
        _kept[key] = best_order(a, b, c)[0]
    return _kept[key]


def angles(a, b, c):
    la, lb, lc = math.dist(b, c), math.dist(a, c), math.dist(a, b)
    out = []
    for x, y, z in ((la, lb, lc), (lb, lc, la), (lc, la, lb)):
        out.append(math.degrees(math.acos(max(-1.0, min(1.0, (y * y + z * z - x * x) / (2 * y * z))))))
    return out


def outline(points):
    pts = []
    for p in points:
        if not pts or pts[-1] != p:
            pts.append(p)
    if pts[0] == pts[-1]:
        pts.pop()
    changed = True
    while changed:  # drop points closer than 2.5 units to the one before, and straight corners
        changed = False
        for i in range(len(pts)):
            a, b, c = pts[i - 1], pts[i], pts[(i + 1) % len(pts)]
            if math.dist(a, b) < 2.5 or cross(a, b, c) == 0:
                pts.pop(i)
                changed = True
                break
    if sum(cross((0, 0), pts[i], pts[(i + 1) % len(pts)]) for i in range(len(pts))) < 0:
        pts.reverse()
    return pts


class Mesh:
    """Triangles (corner indices, cross > 0) with their directed edges and the triangles round each point."""

    def __init__(self):
        self.P, self.home, self.coast, self.pinned = [], [], set(), set()
        self.T, self.edge, self.around = [], {}, []

    def point(self, p, coast=False):
        self.P.append(p)
        self.home.append(p)
        self.around.append(set())
        if coast:
            self.coast.add(len(self.P) - 1)
        return len(self.P) - 1

    def link(self, i):
        t = self.T[i]
        for k in range(3):
            self.edge[(t[k], t[(k + 1) % 3])] = i
            self.around[t[k]].add(i)

    def unlink(self, i):
        t = self.T[i]
        for k in range(3):
            del self.edge[(t[k], t[(k + 1) % 3])]
            self.around[t[k]].discard(i)

    def set(self, i, t):
        if i < len(self.T):
            self.unlink(i)
            self.T[i] = t
        else:
            self.T.append(t)
        self.link(i)

    def corners(self, t):
        return self.P[t[0]], self.P[t[1]], self.P[t[2]]

    def replace(self, i, j, n1, n2):
        self.unlink(i)
        self.unlink(j)
        self.T[i], self.T[j] = n1, n2
        self.link(i)
        self.link(j)

    def flip(self, i, k):
        """The two triangles that replace triangle i and its neighbour over edge k, or None."""
        u, v, w = self.T[i][k], self.T[i][(k + 1) % 3], self.T[i][(k + 2) % 3]
        j = self.edge.get((v, u))
        if j is None:
            return None
        x = [q for q in self.T[j] if q not in (u, v)][0]
        n1, n2 = (u, x, w), (x, v, w)
        if cross(*self.corners(n1)) <= 0 or cross(*self.corners(n2)) <= 0:
            return None
        return j, n1, n2


def ear_clip(m, idx):
    idx = list(idx)
    while len(idx) > 3:
        best = None
        for k in range(len(idx)):
            t = (idx[k - 1], idx[k], idx[(k + 1) % len(idx)])
            a, b, c = m.corners(t)
            if cross(a, b, c) <= 0:
                continue
            if any(cross(a, b, m.P[j]) >= 0 and cross(b, c, m.P[j]) >= 0 and cross(c, a, m.P[j]) >= 0
                   for j in idx if j not in t):
                continue
            q = min(angles(a, b, c))
            if best is None or q > best[0]:
                best = (q, k, t)
        if best is None:
            raise SystemExit("an outline is not simple")
        m.set(len(m.T), best[2])
        idx.pop(best[1])
    m.set(len(m.T), tuple(idx))


def in_circle(a, b, c, d):
    ax, ay, bx, by, cx, cy = a[0] - d[0], a[1] - d[1], b[0] - d[0], b[1] - d[1], c[0] - d[0], c[1] - d[1]
    return ((ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
            (cx * cx + cy * cy) * (ax * by - bx * ay)) > 0


def delaunay(m):
    changed = True
    while changed:
        changed = False
        for i in range(len(m.T)):
            for k in range(3):
                t = m.T[i]
                j = m.edge.get((t[(k + 1) % 3], t[k]))
                if j is None:
                    continue
                x = [q for q in m.T[j] if q not in t][0]
                if in_circle(*m.corners(t), m.P[x]):
                    r = m.flip(i, k)
                    if r:
                        m.replace(i, *r)
                        changed = True
                        break


def triangulate(target):
    m = Mesh()
    fixed_corners = {(r[i], r[i + 1]) for r in FIXED.values() for i in (0, 2, 4)}
    shapes = [[project(lon, lat) for lon, lat in o] for o in OUTLINES.values()]
    shapes += list(PICTURE_OUTLINES.values())
    for points in shapes:
        pts = outline(points)
        first = len(m.P)
        for p in pts:
            n = m.point(p, coast=True)
            if p in fixed_corners or (points in PICTURE_OUTLINES.values() and p[0] == 307):
                m.pinned.add(n)
        ear_clip(m, range(first, len(m.P)))
    delaunay(m)
    # Inner points at the centres of the largest triangles, two triangles each.
    while len(m.T) + 2 <= target:
        for i in sorted(range(len(m.T)), key=lambda i: -cross(*m.corners(m.T[i]))):
            a, b, c = m.corners(m.T[i])
            p = (round((a[0] + b[0] + c[0]) / 3), round((a[1] + b[1] + c[1]) / 3))
            if cross(a, b, p) > 0 and cross(b, c, p) > 0 and cross(c, a, p) > 0:
                break
        else:
            raise SystemExit("no triangle takes an inner point")
        u, v, w = m.T[i]
        n = m.point(p)
        m.set(i, (u, v, n))
        m.set(len(m.T), (v, w, n))
        m.set(len(m.T), (w, u, n))
        delaunay(m)
    if len(m.T) < target:  # one more: a coast point in the middle of the longest coast edge
        edges = [(math.dist(m.P[t[k]], m.P[t[(k + 1) % 3]]), i, k) for i, t in enumerate(m.T) for k in range(3)
                 if (t[(k + 1) % 3], t[k]) not in m.edge]
        _, i, k = max(edges)
        u, v, w = m.T[i][k], m.T[i][(k + 1) % 3], m.T[i][(k + 2) % 3]
        n = m.point((round((m.P[u][0] + m.P[v][0]) / 2), round((m.P[u][1] + m.P[v][1]) / 2)), coast=True)
        m.set(i, (u, n, w))
        m.set(len(m.T), (n, v, w))
        delaunay(m)
    return m


def cost(a, b, c, weight=10.0):
    """Turned-over pieces, angles under 25 degrees (more under 12) and over 115 degrees."""
    if cross(a, b, c) <= 0:
        return 1e9
    ang = angles(a, b, c)
    low, high = min(ang), max(ang)
    if low < 8.0:
        return 1e9
    shape = max(0.0, 25.0 - low) * 0.4 + max(0.0, MIN_ANGLE - low) * 3.0 + max(0.0, high - 115.0) * 0.2
    return weight * (4 - kept(a, b, c)) + shape


def anneal(m, steps, seed, hot=4.0):
    """Moves points by up to 2 units and flips edges, taking a change that costs more with a chance that
    falls as the temperature falls from hot to 0.05."""
    rnd = random.Random(seed)
    c = [cost(*m.corners(t)) for t in m.T]
    movable = [v for v in range(len(m.P)) if v not in m.pinned]
    for step in range(steps):
        temperature = hot * (0.05 / hot) ** (step / steps)
        if rnd.random() < 0.6:
            v = rnd.choice(movable)
            old = m.P[v]
            p = (old[0] + rnd.randint(-2, 2), old[1] + rnd.randint(-2, 2))
            if p == old or not (2 <= p[0] <= 307 and 48 <= p[1] <= 200):
                continue
            if v in m.coast and max(abs(p[0] - m.home[v][0]), abs(p[1] - m.home[v][1])) > MAX_COAST_MOVE:
                continue
            tris = list(m.around[v])
            m.P[v] = p
            new = [cost(*m.corners(m.T[i])) for i in tris]
            d = sum(new) - sum(c[i] for i in tris)
            if d <= 0 or rnd.random() < math.exp(-d / temperature):
                for i, x in zip(tris, new):
                    c[i] = x
            else:
                m.P[v] = old
        else:
            i = rnd.randrange(len(m.T))
            r = m.flip(i, rnd.randrange(3))
            if not r:
                continue
            j, n1, n2 = r
            c1, c2 = cost(*m.corners(n1)), cost(*m.corners(n2))
            d = c1 + c2 - c[i] - c[j]
            if d <= 0 or rnd.random() < math.exp(-d / temperature):
                m.replace(i, j, n1, n2)
                c[i], c[j] = c1, c2


def allowed(m, v, p):
    if v in m.pinned or not (2 <= p[0] <= 307 and 48 <= p[1] <= 200):
        return False
    return v not in m.coast or max(abs(p[0] - m.home[v][0]), abs(p[1] - m.home[v][1])) <= MAX_COAST_MOVE


def pcost(a, b, c):
    return cost(a, b, c, 100.0)


def polish(m):
    """Greedy repair of the triangles that still turn pieces over: the best move of one of their corners
    (within 5 units) or of two (within 2), or flip of one of their edges, while one lowers the cost."""
    c = [pcost(*m.corners(t)) for t in m.T]
    improved = True
    while improved:
        improved = False
        for i, t in enumerate(m.T):
            if kept(*m.corners(t)) == 4:
                continue
            best = (0.0, None)
            for v in t:
                old = m.P[v]
                tris = list(m.around[v])
                before = sum(c[q] for q in tris)
                for dx in range(-5, 6):
                    for dy in range(-5, 6):
                        p = (old[0] + dx, old[1] + dy)
                        if p == old or not allowed(m, v, p):
                            continue
                        m.P[v] = p
                        d = sum(pcost(*m.corners(m.T[q])) for q in tris) - before
                        if d < best[0]:
                            best = (d, ("move", v, p))
                m.P[v] = old
            for k in range(3):
                r = m.flip(i, k)
                if r:
                    j, n1, n2 = r
                    d = pcost(*m.corners(n1)) + pcost(*m.corners(n2)) - c[i] - c[j]
                    if d < best[0]:
                        best = (d, ("flip", i, r))
            if best[1] is None:  # then two corners at once
                for a, b in ((t[0], t[1]), (t[1], t[2]), (t[2], t[0])):
                    olda, oldb = m.P[a], m.P[b]
                    tris = list(m.around[a] | m.around[b])
                    before = sum(c[q] for q in tris)
                    for pa in [(olda[0] + dx, olda[1] + dy) for dx in range(-2, 3) for dy in range(-2, 3)]:
                        if pa != olda and not allowed(m, a, pa):
                            continue
                        m.P[a] = pa
                        for pb in [(oldb[0] + dx, oldb[1] + dy) for dx in range(-2, 3) for dy in range(-2, 3)]:
                            if (pb != oldb and not allowed(m, b, pb)) or (pa == olda and pb == oldb):
                                continue
                            m.P[b] = pb
                            d = sum(pcost(*m.corners(m.T[q])) for q in tris) - before
                            if d < best[0]:
                                best = (d, ("pair", a, pa, b, pb))
                        m.P[b] = oldb
                    m.P[a] = olda
            if best[1] is None:
                continue
            if best[1][0] == "pair":
                _, a, pa, b, pb = best[1]
                m.P[a], m.P[b] = pa, pb
                for q in m.around[a] | m.around[b]:
                    c[q] = pcost(*m.corners(m.T[q]))
            elif best[1][0] == "move":
                _, v, p = best[1]
                m.P[v] = p
                for q in m.around[v]:
                    c[q] = pcost(*m.corners(m.T[q]))
            else:
                _, i, (j, n1, n2) = best[1]
                m.replace(i, j, n1, n2)
                c[i], c[j] = pcost(*m.corners(n1)), pcost(*m.corners(n2))
            improved = True


def main():
    free = TOTAL - len(FIXED)
    m = triangulate(free)
    if len(m.T) != free:
        raise SystemExit("%d triangles, not %d" % (len(m.T), free))
    anneal(m, STEPS, SEED)
    polish(m)
    for again in range(6):  # warm up again while pieces are still turned over
        if all(kept(*m.corners(t)) == 4 for t in m.T):
            break
        anneal(m, STEPS // 8, SEED + 1 + again, hot=1.0)
        polish(m)
    tris = [best_order(*m.corners(t)) for t in m.T]
    turned = sum(4 - k for k, _ in tris)
    low = min(min(angles(*o)) for _, o in tris)
    sys.stderr.write("%d triangles, %d of their %d pieces turned over, smallest angle %.1f degrees\n" %
                     (len(tris), turned, 4 * len(tris), low))
    if turned:
        raise SystemExit("the shaping left pieces turned over: try another seed")
    rows = []
    it = iter(tris)
    for k in range(TOTAL):
        if k in FIXED:
            rows.append(FIXED[k])
        else:
            a, b, c = next(it)[1]
            rows.append((a[0], a[1], b[0], b[1], c[0], c[1]))
    out = sys.stdout
    out.write("// The mosaic's flat world map: 289 triangles, corners (x, y) in picture coordinates\n")
    out.write("// (x 2..307, y 48..200). Made by resources/world_map/make_world_map.py; do not edit.\n")
    for r in rows:
        assert all(2 <= r[i] <= 307 and 48 <= r[i + 1] <= 200 for i in (0, 2, 4)), r
        out.write("{%d, %d, %d, %d, %d, %d},\n" % r)


if __name__ == "__main__":
    main()
