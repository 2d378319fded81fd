#!/usr/bin/env python3
"""Reference numbers of the rigging tests, worked out independently with numpy.

The component transformation maps a point p of a component into the system: t + Rz(-a2) Ry(-a1) Rx(-a3) p', p'
mirrored in z when the flag is set. The loads of one connection follow from the angles of the front and rear anchor
against the gravity centre of what hangs below. The fixture of the loudspeaker tests hangs three 20 kg boxes
(gravity centre 0.1 m forward, 0.25 m down, 0.5 m high) at 0 degrees below a frame pivot 0.1 m down, with the rear
anchor 0.4 m behind the front one.
"""
import numpy as np


def rx(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def ry(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def rz(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def to_system(t, a1, a2, a3, mirrored, p):
    q = np.array(p, dtype=float)
    if mirrored:
        q[2] = -q[2]
    return np.float32(np.asarray(t) + rz(-a2) @ ry(-a1) @ rx(-a3) @ q)


def loads(weight, gc, front, rear):
    def angle(anchor):
        dz = np.float32(anchor[2] - gc[2])
        return np.float32(np.pi / 2) if dz == 0 else np.arctan(np.float32((anchor[0] - gc[0]) / dz))

    a, b = angle(front), angle(rear)
    d = np.cos(a) * np.sin(b) - np.cos(b) * np.sin(a)
    with np.errstate(divide="ignore", invalid="ignore"):
        return weight * np.sin(b) / d, -weight * np.sin(a) / d


def main():
    # Transformation of one box tilted 3 degrees at (1, 2, 3), its corner (0.2, 0.1, -0.5).
    print("tilted corner", to_system([1, 2, 3], np.radians(-3), 0, 0, False, [0.2, 0.1, -0.5]))
    origins = [np.array([0, 0, -0.1 - 0.5 * i]) for i in range(3)]
    centres = [to_system(o, 0, 0, 0, False, [0.1, 0, -0.25]) for o in origins]
    gc = np.float32(sum(np.float32(20) * c for c in centres) / np.float32(60))
    front = to_system(origins[0], 0, 0, 0, False, [0, 0, 0])
    rear = to_system(origins[0], 0, 0, 0, False, [-0.4, 0, 0])
    print("three boxes: gc", gc, "loads", loads(60.0, gc, front, rear))
    flat_gc = to_system(origins[0], 0, 0, 0, False, [0.1, 0, 0])
    print("flat box: loads", loads(20.0, flat_gc, front, rear))


if __name__ == "__main__":
    main()
