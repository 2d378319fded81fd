"""Timing shared by the python peers (imported from their folder)."""
import time


def per_call_us(work, iterations):
    """The CPU microseconds of one call of work: the best of five runs of iterations calls."""
    best = float("inf")
    for _ in range(5):
        start = time.process_time()
        for _ in range(iterations):
            work()
        best = min(best, (time.process_time() - start) / iterations)
    return best * 1e6
