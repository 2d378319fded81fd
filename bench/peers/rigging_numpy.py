#!/usr/bin/env python3
"""Peer of bench_rigging: the rigging of a hung line array after an angle change, with numpy.

Usage: rigging_numpy.py ITERATIONS INPUT_JSON
INPUT_JSON holds per component (the frame first) its weight, gravity centre and next pivot, its mount angle in
degrees, per connection the rear anchor and the load limit, and the frame's pins. One run places every component
(the splay turns each one about y and hangs it at the pivot of the one before), takes the gravity centres of every
tail of the array, chooses the pin nearest the vertical through the whole array's centre with its hang angle, and
checks the front and rear anchor loads of every connection against its limit. Prints the CPU microseconds of one
run ("us") and its pinpoint and overloaded connections, the best of five runs of ITERATIONS.
"""
import json
import sys

import numpy as np
from presetxml_etree import per_call_us


def rig(weights, centres, pivots, angles, anchors, limits, pins):
    splay = np.cumsum(np.radians(angles))
    c, s = np.cos(splay), np.sin(splay)
    steps = np.stack([pivots[:, 0] * c + pivots[:, 2] * s, pivots[:, 1], pivots[:, 2] * c - pivots[:, 0] * s], 1)
    origins = np.vstack([np.zeros(3), np.cumsum(steps[:-1], 0)])

    def to_system(points):
        return np.stack([origins[:, 0] + c * points[:, 0] + s * points[:, 2], origins[:, 1] + points[:, 1],
                         origins[:, 2] - s * points[:, 0] + c * points[:, 2]], 1).astype(np.float32)

    placed = to_system(centres)
    weighted = np.cumsum((weights[:, None] * placed)[::-1], 0)[::-1]
    carried = np.cumsum(weights[::-1])[::-1]
    tails = (weighted / carried[:, None]).astype(np.float32)
    gc = tails[0]
    pin_points = np.stack([c[0] * pins[:, 0] + s[0] * pins[:, 2], pins[:, 1], -s[0] * pins[:, 0] + c[0] * pins[:, 2]],
                          1).astype(np.float32)
    distances = np.hypot(pin_points[:, 0] - gc[0], pin_points[:, 1] - gc[1])
    pinpoint = int(np.argmin(distances))
    pp = pin_points[pinpoint]
    delta = np.degrees(np.arctan2(-(pp[0] - gc[0]), pp[2] - gc[2]))

    below = tails[1:]
    front = origins[1:].astype(np.float32)
    rear = to_system(np.vstack([np.zeros(3), anchors]))[1:]

    def angle(anchor):
        dz = anchor[:, 2] - below[:, 2]
        with np.errstate(divide="ignore", invalid="ignore"):
            return np.where(dz == 0, np.float32(np.pi / 2), np.arctan((anchor[:, 0] - below[:, 0]) / dz))

    a, b = angle(front), angle(rear)
    d = np.cos(a) * np.sin(b) - np.cos(b) * np.sin(a)
    with np.errstate(divide="ignore", invalid="ignore"):
        l1 = carried[1:] * np.sin(b) / d
        l2 = -carried[1:] * np.sin(a) / d
    over = ~np.isfinite(l1) | ~np.isfinite(l2) | (np.abs(l1) > limits) | (np.abs(l2) > limits)
    return pinpoint, float(delta), [int(k) + 1 for k in np.nonzero(over)[0]]


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        p = json.load(f)
    args = [np.asarray(p[k], dtype=float) for k in ("weights", "centres", "pivots", "angles", "anchors", "limits", "pins")]
    pinpoint, delta, overloaded = rig(*args)
    us = per_call_us(lambda: rig(*args), iterations)
    json.dump({"us": us, "pinpoint": pinpoint, "delta": delta, "overloaded": overloaded}, sys.stdout)


if __name__ == "__main__":
    main()
