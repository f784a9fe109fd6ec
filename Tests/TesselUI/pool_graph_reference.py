#!/usr/bin/python3
"""An independent python3 reference of the connection graph's geometry: edge fans, the force layout with
its untangling, and the scene (cords, containment arrows, placed labels).

Reads {"graph": {"nodes": [{"id", "label"}], "edges": [{"from", "to", "kind", "label", "sourceFileKind"}]},
"config": {...}} on standard input and writes {"positions", "arrows", "labels", "bounds"} as JSON.
With --time RUNS it prints "layout SECONDS", the best of RUNS layouts, instead.

Every sum runs in the order of the graph's lists (label pairs and cord boxes in code-point order of
their keys), with plain double arithmetic, so that its results can be compared with 1e-9 tolerance.
"""

import json
import math
import sys
import time

MASK = (1 << 64) - 1
SPACING = 30.0
ALONG_PER_SPACING = 0.2
LABEL_MARGIN = 6.0
CORD_MARGIN = 2.0
CORD_END_CLEARANCE = 20.0
ARROW_TIP_GAP = 2.0
ARROW_CORD_CLEARANCE = 6.0
ARROW_TIP_CORD_CLEARANCE = 10.0


# Points are (x, y) tuples; rectangles are (x, y, w, h) tuples.

def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def mul(a, c):
    return (a[0] * c, a[1] * c)


def div(a, c):
    return (a[0] / c, a[1] / c)


def neg(a):
    return (-a[0], -a[1])


def length(v):
    return math.sqrt(v[0] * v[0] + v[1] * v[1])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]


def clamp(v, lo, hi):
    if v < lo:
        return lo
    if hi < v:
        return hi
    return v


def right(r):
    return r[0] + r[2]


def bottom(r):
    return r[1] + r[3]


def centre_of(r):
    return (r[0] + r[2] / 2, r[1] + r[3] / 2)


def grown(r, by):
    return (r[0] - by, r[1] - by, r[2] + 2 * by, r[3] + 2 * by)


def centred(c, w, h):
    return (c[0] - w / 2, c[1] - h / 2, w, h)


def contains_point(r, p):
    return p[0] >= r[0] and p[0] < right(r) and p[1] >= r[1] and p[1] < bottom(r)


def overlap_area(a, b):
    w = min(right(a), right(b)) - max(a[0], b[0])
    h = min(bottom(a), bottom(b)) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return None
    return w * h


def united(a, b):
    if a[2] == 0 and a[3] == 0:
        return b
    if b[2] == 0 and b[3] == 0:
        return a
    left = min(a[0], b[0])
    top = min(a[1], b[1])
    r = max(right(a), right(b))
    btm = max(bottom(a), bottom(b))
    return (left, top, r - left, btm - top)


# Graph values

def kind_name(edge):
    kind = edge["kind"]
    if kind == "sourceFileLink":
        return "sourceFileLink(" + (edge.get("sourceFileKind") or "none") + ")"
    return kind


def edge_id(edge):
    return edge["from"] + "->" + edge["to"] + "#" + kind_name(edge) + "#" + edge.get("label", "")


def character_count(text):
    return len(text)


# Edge fan

def offsets(count):
    if count == 1:
        return [0.0]
    return [(float(j) - float(count - 1) / 2) * SPACING for j in range(count)]


def offsets_by_edge_id(edges):
    keys = []
    groups = {}
    for i, edge in enumerate(edges):
        a, b = edge["from"], edge["to"]
        key = a + "|" + b if a < b else b + "|" + a
        if key not in groups:
            keys.append(key)
            groups[key] = []
        groups[key].append(i)
    result = {}
    for key in keys:
        members = groups[key]
        fan = offsets(len(members))
        for j, member in enumerate(members):
            result[edge_id(edges[member])] = fan[j]
    return result


def perpendicular(a, b):
    d = sub(b, a)
    n = length(d)
    return (-d[1] / n, d[0] / n) if n > 0.0001 else (0.0, 1.0)


def control_reach(a, b):
    return max(abs(b[0] - a[0]) * 0.5, 40.0)


def curve_points(a, b, offset, ts):
    reach = control_reach(a, b)
    n = perpendicular(a, b)
    p1 = add((a[0] + reach, a[1]), mul(n, offset))
    p2 = add((b[0] - reach, b[1]), mul(n, offset))
    points = []
    for t in ts:
        u = 1 - t
        ca = u * u * u
        cb = 3 * t * u * u
        cc = 3 * t * t * u
        cd = t * t * t
        points.append((ca * a[0] + cb * p1[0] + cc * p2[0] + cd * b[0], ca * a[1] + cb * p1[1] + cc * p2[1] + cd * b[1]))
    return points


def curve_point(a, b, offset, t):
    return curve_points(a, b, offset, (t,))[0]


def preferred_t(offset):
    return clamp(0.5 + (offset / SPACING) * ALONG_PER_SPACING, 0.15, 0.85)


def label_size(label):
    return (float(character_count(label)) * 4.6 + 6, 12.0)


def capsule(c, child):
    w = 90.0 if child else 130.0
    h = 16.0 if child else 20.0
    return (c[0] - w / 2, c[1] - h / 2, w, h)


def node_rect(c, child):
    return grown(capsule(c, child), 3)


def arrow_from_tip(a, tip):
    d = sub(tip, a)
    u = div(d, max(length(d), 0.001))
    back = sub(tip, mul(u, 7))
    side = (-u[1], u[0])
    return {"tip": tip, "back": back, "left": add(back, mul(side, 5)), "right": sub(back, mul(side, 5))}


def straight_arrow(a, b):
    d = sub(b, a)
    u = div(d, max(length(d), 0.001))
    return arrow_from_tip(a, sub(b, mul(u, 10)))


def arrow_bounds(arrow):
    xs = [arrow["tip"][0], arrow["left"][0], arrow["right"][0]]
    ys = [arrow["tip"][1], arrow["left"][1], arrow["right"][1]]
    return (min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys))


def segment_distance(p, a, b):
    ab = sub(b, a)
    l2 = dot(ab, ab)
    s = dot(sub(p, a), ab) / l2 if l2 > 0 else 0.0
    s = clamp(s, 0.0, 1.0)
    return length(sub(p, add(a, mul(ab, s))))


def distance(p, polyline):
    if not polyline:
        return math.inf
    best = length(sub(p, polyline[0]))
    for i in range(1, len(polyline)):
        best = min(best, segment_distance(p, polyline[i - 1], polyline[i]))
    return best


def distance_to_rect(p, r):
    return length(sub(p, (clamp(p[0], r[0], right(r)), clamp(p[1], r[1], bottom(r)))))


def placed_arrow(frm, child, cords, others):
    g = grown(child, ARROW_TIP_GAP)
    r = g[3] / 2
    candidates = []
    x = g[0] + r
    while x <= right(g) - r:
        candidates.append((x, g[1]))
        candidates.append((x, bottom(g)))
        x += 2
    mid_y = centre_of(g)[1]
    for i in range(17):
        theta = i * math.pi / 16 - math.pi / 2
        candidates.append((right(g) - r + r * math.cos(theta), mid_y + r * math.sin(theta)))
        candidates.append((g[0] + r - r * math.cos(theta), mid_y + r * math.sin(theta)))

    # Tips lie within g, probes within 19 of their tip, shaft samples between frm and a back within 7 of
    # g: cords and nodes further than their clearance from those regions add nothing to any cost.
    def meets(a, b):
        return a[0] <= right(b) and b[0] <= right(a) and a[1] <= bottom(b) and b[1] <= bottom(a)

    def bounds_of(points):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        return (min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys))

    probe_region = grown(g, 19 + ARROW_TIP_CORD_CLEARANCE + 1)
    cords = [cord for cord in cords if cord and meets(bounds_of(cord), probe_region)]
    backs = grown(g, 7)
    shaft_region = grown(bounds_of([(backs[0], backs[1]), (right(backs), bottom(backs)), frm]), 12.75 + 1)
    near_others = [o for o in others if meets(o, shaft_region)]

    c = centre_of(child)
    radius = child[3] / 2
    ax = child[0] + radius
    bx = right(child) - radius

    def inside(p):
        x = clamp(p[0], ax, max(ax, bx))
        return length(sub(p, (x, c[1]))) < radius

    toward = sub(c, frm)
    v = div(toward, max(length(toward), 0.001))

    def cost(p):
        total = 0.0
        d = length(sub(p, frm))
        u = div(sub(p, frm), max(d, 0.001))
        head = arrow_from_tip(frm, p)
        if d > 0.001:
            s = 0.0
            while s < d - 1:
                if inside(add(frm, mul(u, s))):
                    total += 100000
                    break
                s += 2
        for corner in (head["left"], head["right"], head["back"]):
            if inside(corner):
                total += 100000
        if others:
            f = 0.0
            while f <= 1:
                s = add(frm, mul(sub(head["back"], frm), f))
                for o in near_others:
                    dist = distance_to_rect(s, o)
                    if dist < 12.75:
                        total += (12.75 - dist) * 1000
                f += 0.02
        probes = [sub(head["back"], mul(u, 2.0 * k)) for k in range(1, 7)]
        probes += [head["left"], head["right"], head["back"], div(add(head["left"], p), 2),
                   div(add(head["right"], p), 2)]
        for cord in cords:
            if not cord:
                continue
            tip_distance = distance(p, cord)
            if tip_distance < ARROW_TIP_CORD_CLEARANCE:
                total += (ARROW_TIP_CORD_CLEARANCE - tip_distance) * 1000
            for probe in probes:
                dist = distance(probe, cord)
                if dist < ARROW_CORD_CLEARANCE:
                    total += (ARROW_CORD_CLEARANCE - dist) * 1000
        k = max(0.0, dot(sub(p, frm), v))
        total += length(sub(p, add(frm, mul(v, k))))
        return total

    winner = candidates[0] if candidates else c
    best = math.inf
    for candidate in candidates:
        value = cost(candidate)
        if value < best:
            best = value
            winner = candidate
    return arrow_from_tip(frm, winner)


def cord_end_zones(frm, to, offset, from_rect, to_rect):
    last = 200
    samples = curve_points(frm, to, offset, [float(i) / last for i in range(last + 1)])
    start = 0
    if from_rect is not None:
        for i in range(last + 1):
            if not contains_point(from_rect, samples[i]):
                start = i
                break
    end = last
    if to_rect is not None:
        found = -1
        for i in range(last, -1, -1):
            if not contains_point(to_rect, samples[i]):
                found = i
                break
        if found >= 0:
            end = found
        elif start >= last:
            return []
    if start >= end:
        return []
    zones = [centred(samples[start], 6, 6)]
    run = 0.0
    for i in range(start + 1, end):
        run += length(sub(samples[i], samples[i - 1]))
        if run > CORD_END_CLEARANCE:
            break
        zones.append(centred(samples[i], 6, 6))
    zones.append(centred(samples[end], 6, 6))
    run = 0.0
    for i in range(end - 1, start, -1):
        run += length(sub(samples[i], samples[i + 1]))
        if run > CORD_END_CLEARANCE:
            break
        zones.append(centred(samples[i], 6, 6))
    return zones


def label_positions(requests, obstacle_list, cords):
    obstacles = list(obstacle_list)
    for q in requests:
        obstacles += cord_end_zones(q["from"], q["to"], q["offset"], q["fromRect"], q["toRect"])

    boxes = []
    for key in sorted(cords):
        cord = cords[key]
        listed = []
        for i in range(1, len(cord)):
            a = cord[i - 1]
            step = sub(cord[i], a)
            n = max(1, int(math.ceil(length(step) / 3)))
            for k in range(n):
                listed.append(centred(add(a, mul(step, float(k) / n)), 3, 3))
        if cord:
            listed.append(centred(cord[-1], 3, 3))
        boxes.append((key, listed))

    def total(rect, against, margin):
        wide = grown(rect, margin)
        result = 0.0
        for o in against:
            outer = overlap_area(wide, o)
            if outer is None:
                continue
            result += max(0.5, outer)
            inner = overlap_area(rect, o)
            if inner is not None:
                result += 1000 * max(1.0, inner)
        return result

    result = {}
    for q in requests:
        w, h = label_size(q["label"])

        def rect_at(t):
            return centred(curve_point(q["from"], q["to"], q["offset"], t), w, h)

        # Every candidate lies within the curve's control hull moved by at most 72 sideways; rectangles
        # outside that region add nothing to any cost, and the rest keep their order.
        a, b = q["from"], q["to"]
        reach = control_reach(a, b)
        n = perpendicular(a, b)
        xs = [a[0], b[0], a[0] + reach + n[0] * q["offset"], b[0] - reach + n[0] * q["offset"]]
        ys = [a[1], b[1], a[1] + n[1] * q["offset"], b[1] + n[1] * q["offset"]]
        reach_x = w / 2 + 72 + LABEL_MARGIN + 1
        reach_y = h / 2 + 72 + LABEL_MARGIN + 1
        low_x, high_x = min(xs) - reach_x, max(xs) + reach_x
        low_y, high_y = min(ys) - reach_y, max(ys) + reach_y

        def near(rects):
            return [r for r in rects if r[0] <= high_x and right(r) >= low_x and r[1] <= high_y and bottom(r) >= low_y]

        other_boxes = []
        for key, listed in boxes:
            if key != q["edgeID"]:
                other_boxes += near(listed)
        near_obstacles = near(obstacles)

        def cost(rect):
            return total(rect, near_obstacles, LABEL_MARGIN) + total(rect, other_boxes, CORD_MARGIN)

        t0 = preferred_t(q["offset"])
        state = {"best": rect_at(t0)}
        state["cost"] = cost(state["best"])

        def consider(rect):
            value = cost(rect)
            if value < state["cost"]:
                state["cost"] = value
                state["best"] = rect
            return state["cost"] <= 0

        done = state["cost"] <= 0
        for j in range(1, 77):
            if done:
                break
            for t in (t0 + 0.0125 * j, t0 - 0.0125 * j):
                if not done and 0.03 <= t <= 0.97:
                    done = consider(rect_at(t))
        if not done:
            side = -1.0 if q["offset"] < 0 else 1.0
            n = perpendicular(q["from"], q["to"])
            for m in range(1, 25):
                if done:
                    break
                for s in (0.5, 0.55, 0.45, 0.6, 0.4, 0.65, 0.35, 0.7, 0.3):
                    if done:
                        break
                    base = rect_at(s)
                    for direction in (side, -side):
                        if done:
                            break
                        by = mul(n, direction * 3 * m)
                        done = consider((base[0] + by[0], base[1] + by[1], base[2], base[3]))
        obstacles.append(state["best"])
        result[q["edgeID"]] = centre_of(state["best"])
    return result


# Layout

class XorShift:
    def __init__(self, seed):
        self.state = seed & MASK

    def unit(self):
        s = self.state
        s ^= (s << 13) & MASK
        s ^= s >> 7
        s ^= (s << 17) & MASK
        self.state = s
        return float(s >> 11) * 2.0 ** -53


def child_ids(graph):
    return {e["to"] for e in graph["edges"] if e["kind"] == "containment"}


def fanned(graph):
    return [e for e in graph["edges"] if e["kind"] != "containment"]


def cord_points(frm, to, edge, offset, samples):
    if edge["kind"] == "containment":
        back = straight_arrow(frm, to)["back"]
        return [add(frm, mul(sub(back, frm), float(k) / samples)) for k in range(samples + 1)]
    return curve_points(frm, to, offset, [float(k) / samples for k in range(samples + 1)])


def layout_positions(graph, config):
    nodes = graph["nodes"]
    if not nodes:
        return {}
    index = {node["id"]: i for i, node in enumerate(nodes)}
    generator = XorShift(config["seed"])
    w, h = config["canvasSize"]
    centre = (w / 2, h / 2)
    radius = min(w, h) * 0.35
    points = []
    for _ in nodes:
        angle = generator.unit() * 2 * math.pi
        r = radius * (0.3 + 0.7 * generator.unit())
        points.append((centre[0] + r * math.cos(angle), centre[1] + r * math.sin(angle)))

    springs = [(index[e["from"]], index[e["to"]], e["kind"] == "containment") for e in graph["edges"]
               if e["from"] in index and e["to"] in index]
    cd = config["containmentDirection"]
    direction = div(cd, max(length(cd), 0.01))
    repulsion = config["repulsion"]
    attraction = config["attraction"]
    ideal = config["idealEdgeLength"]
    contained = config["containmentIdealEdgeLength"]
    strength = config["containmentDirectionStrength"]
    centering = config["centeringStrength"]
    count = len(points)

    for _ in range(config["iterations"]):
        fx = [0.0] * count
        fy = [0.0] * count
        for i in range(count - 1):
            xi, yi = points[i]
            for j in range(i + 1, count):
                dx = xi - points[j][0]
                dy = yi - points[j][1]
                q = dx * dx + dy * dy
                if q < 0.01:
                    u = generator.unit()
                    v = generator.unit()
                    dx = 2 * u - 1
                    dy = 2 * v - 1
                    q = dx * dx + dy * dy + 0.01
                root = math.sqrt(q)
                scale = repulsion / q
                gx = (dx / root) * scale
                gy = (dy / root) * scale
                fx[i] += gx
                fy[i] += gy
                fx[j] -= gx
                fy[j] -= gy
        for a, b, containment in springs:
            delta = sub(points[b], points[a])
            n = max(length(delta), 0.01)
            rest = contained if containment else ideal
            f = mul(div(delta, n), attraction * (n - rest))
            fx[a] += f[0]
            fy[a] += f[1]
            fx[b] -= f[0]
            fy[b] -= f[1]
            if containment:
                target = add(points[a], mul(direction, contained))
                g = mul(sub(target, points[b]), strength)
                fx[b] += g[0]
                fy[b] += g[1]
                fx[a] -= g[0]
                fy[a] -= g[1]
        for i in range(count):
            pull = mul(sub(centre, points[i]), centering)
            fx[i] += pull[0]
            fy[i] += pull[1]
        points = [(points[i][0] + fx[i], points[i][1] + fy[i]) for i in range(count)]

    start = {node["id"]: points[i] for i, node in enumerate(nodes)}
    return untangle(start, graph, 400)


def untangle(given, graph, passes):
    working = dict(given)
    nodes = [n["id"] for n in graph["nodes"] if n["id"] in working]
    children = child_ids(graph)
    edge_offsets = offsets_by_edge_id(fanned(graph))

    pairs = {}
    for e in graph["edges"]:
        label = e.get("label", "")
        if not label or e["from"] == e["to"]:
            continue
        a, b = e["from"], e["to"]
        key = a + "|" + b if a < b else b + "|" + a
        estimate = float(character_count(label)) * 4.6 + 6
        width = max(pairs[key][2], estimate) if key in pairs else estimate
        pairs[key] = (a, b, width)

    sizes = {node: ((90.0, 16.0) if node in children else (130.0, 20.0)) for node in nodes}

    def capsule_of(node):
        return capsule(working[node], node in children)

    def move(node, by):
        working[node] = add(working[node], by)

    for _ in range(passes):
        moved = False
        for i in range(len(nodes)):
            wi, hi = sizes[nodes[i]]
            for j in range(i + 1, len(nodes)):
                # The capsules grown by 8, written out: this loop is the reference's hot spot.
                pi = working[nodes[i]]
                pj = working[nodes[j]]
                wj, hj = sizes[nodes[j]]
                ax = (pi[0] - wi / 2) - 8
                bx = (pj[0] - wj / 2) - 8
                overlap_x = min(ax + (wi + 16), bx + (wj + 16)) - max(ax, bx)
                if overlap_x <= 0:
                    continue
                ay = (pi[1] - hi / 2) - 8
                by = (pj[1] - hj / 2) - 8
                overlap_y = min(ay + (hi + 16), by + (hj + 16)) - max(ay, by)
                if overlap_y <= 0:
                    continue
                if overlap_y <= overlap_x:
                    s = overlap_y * 0.5 + 0.5
                    sign = -1.0 if pi[1] <= pj[1] else 1.0
                    move(nodes[i], (0.0, sign * s))
                    move(nodes[j], (0.0, -sign * s))
                else:
                    s = overlap_x * 0.5 + 0.5
                    sign = -1.0 if pi[0] < pj[0] else 1.0
                    move(nodes[i], (sign * s, 0.0))
                    move(nodes[j], (-sign * s, 0.0))
                moved = True

        for e in graph["edges"]:
            if e["from"] not in working or e["to"] not in working:
                continue
            frm = working[e["from"]]
            to = working[e["to"]]
            cord = cord_points(frm, to, e, edge_offsets.get(edge_id(e), 0.0), 48)
            delta = sub(to, frm)
            n = length(delta)
            normal = (-delta[1] / n, delta[0] / n) if n > 0.0001 else (0.0, 1.0)
            # A capsule further than the clearance from the samples' bounding box is further from each
            # sample too: skipping it changes no result.
            low_x = min(s[0] for s in cord)
            high_x = max(s[0] for s in cord)
            low_y = min(s[1] for s in cord)
            high_y = max(s[1] for s in cord)
            for node in nodes:
                if node == e["from"] or node == e["to"]:
                    continue
                p = working[node]
                r = capsule(p, node in children)
                if r[0] - high_x > 13 or low_x - right(r) > 13 or r[1] - high_y > 13 or low_y - bottom(r) > 13:
                    continue
                best = math.inf
                nearest = sample = (0.0, 0.0)
                for s in cord:
                    q = (clamp(s[0], r[0], right(r)), clamp(s[1], r[1], bottom(r)))
                    d = length(sub(s, q))
                    if d < best:
                        best, nearest, sample = d, q, s
                if best >= 12.75:
                    continue
                v = sub(nearest, sample)
                if length(v) < 0.5:
                    v = sub(p, sample)
                    if length(v) < 0.5:
                        v = normal
                push = (12.75 - best) + 0.5
                u = div(v, max(length(v), 0.001))
                move(node, mul(mul(u, push), 0.8))
                move(e["from"], mul(mul(neg(u), push), 0.1))
                move(e["to"], mul(mul(neg(u), push), 0.1))
                moved = True

        for key in sorted(pairs):
            a, b, width = pairs[key]
            if a not in working or b not in working:
                continue
            room = width + 40 + 12
            ra = capsule_of(a)
            rb = capsule_of(b)
            gap_x = max(0.0, max(ra[0] - right(rb), rb[0] - right(ra)))
            gap_y = max(0.0, max(ra[1] - bottom(rb), rb[1] - bottom(ra)))
            gap = math.sqrt(gap_x * gap_x + gap_y * gap_y)
            if gap >= room:
                continue
            delta = sub(working[b], working[a])
            n = length(delta)
            u = (1.0, 0.0) if n < 0.5 else div(delta, n)
            s = (room - gap) * 0.25 + 0.25
            move(a, mul(neg(u), s))
            move(b, mul(u, s))
            moved = True
        if not moved:
            break
    return working


# Scene

def scene(graph, positions):
    children = child_ids(graph)
    rects = {}
    for node in graph["nodes"]:
        if node["id"] in positions:
            rects[node["id"]] = node_rect(positions[node["id"]], node["id"] in children)
    edges = fanned(graph)
    edge_offsets = offsets_by_edge_id(edges)
    cords = {}
    curve_cords = []
    for e in edges:
        if e["from"] not in positions or e["to"] not in positions:
            continue
        key = edge_id(e)
        cord = cord_points(positions[e["from"]], positions[e["to"]], e, edge_offsets.get(key, 0.0), 48)
        cords[key] = cord
        curve_cords.append(cord)

    arrows = []
    arrow_by_id = {}
    for e in graph["edges"]:
        if e["kind"] != "containment" or e["from"] not in positions or e["to"] not in positions:
            continue
        others = [capsule(positions[n["id"]], n["id"] in children) for n in graph["nodes"]
                  if n["id"] != e["from"] and n["id"] != e["to"] and n["id"] in positions]
        frm = positions[e["from"]]
        arrow = placed_arrow(frm, capsule(positions[e["to"]], True), curve_cords, others)
        arrows.append(arrow)
        arrow_by_id[edge_id(e)] = arrow
        cords[edge_id(e)] = [add(frm, mul(sub(arrow["back"], frm), k / 48.0)) for k in range(49)]

    requests = []
    for e in graph["edges"]:
        if not e.get("label") or e["from"] not in positions or e["to"] not in positions:
            continue
        key = edge_id(e)
        requests.append({"edgeID": key, "label": e["label"], "from": positions[e["from"]],
                         "to": positions[e["to"]], "offset": edge_offsets.get(key, 0.0),
                         "fromRect": rects[e["from"]], "toRect": rects[e["to"]]})

    obstacles = [rects[n["id"]] for n in graph["nodes"] if n["id"] in rects]
    obstacles += [arrow_bounds(a) for a in arrows]
    labels = label_positions(requests, obstacles, cords)

    bounds = None
    for node in graph["nodes"]:
        if node["id"] in rects:
            bounds = rects[node["id"]] if bounds is None else united(bounds, rects[node["id"]])
    if bounds is not None:
        for a in arrows:
            bounds = united(bounds, arrow_bounds(a))
        for q in requests:
            if q["edgeID"] in labels:
                w, h = label_size(q["label"])
                bounds = united(bounds, centred(labels[q["edgeID"]], w, h))
    return {"arrows": arrow_by_id, "labels": labels, "bounds": bounds}


def main():
    request = json.load(sys.stdin)
    graph = request["graph"]
    config = request["config"]
    if len(sys.argv) > 2 and sys.argv[1] == "--time":
        best = math.inf
        for _ in range(int(sys.argv[2])):
            started = time.perf_counter()
            layout_positions(graph, config)
            best = min(best, time.perf_counter() - started)
        print("layout", best)
        return
    positions = layout_positions(graph, config)
    laid = scene(graph, positions)
    json.dump({"positions": {key: list(p) for key, p in positions.items()},
               "arrows": {key: {part: list(p) for part, p in a.items()} for key, a in laid["arrows"].items()},
               "labels": {key: list(p) for key, p in laid["labels"].items()},
               "bounds": list(laid["bounds"]) if laid["bounds"] is not None else None}, sys.stdout)


if __name__ == "__main__":
    main()
