#!/usr/bin/env python3
"""Prints the comparison table from a Google Benchmark JSON file.

Benchmarks are named <workload>/<who> (who: orvo or a peer); the table pairs them by workload.
Each side is summarised the same way over its repetitions (run interleaved at random, so that
both sides meet the same moments of a shared machine): the median and the minimum of the
repetitions' CPU times, and the ratio orvo/peer of each (lower is better). Every compared
workload runs on one thread, so its CPU time is its time less the moments the thread waited for
a core, which on a busy machine are most of the noise of the wall-clock time. Beside them: both sides'
allocations per operation and, where the runs report them, the heap bytes one message holds and
the output throughput (median repetition). Throughput is what the renderings are compared by,
since their text forms differ in length: for them the last column gives orvo's MB/s over the
peer's (higher is better).

A workload may also hold floors of orvo's own (FLOORS): the cheapest that any code of ours could
do on the same interface, such as the setters a decoder must call. A floor is no peer: it gets a
row of its own, "<workload> (<floor>)", against the workload's peer, so the table shows how far
below the peer's time any such code can go.

A file without repetitions (a single run per benchmark, or aggregates only) is read too: its one
time, or its median aggregate, stands for both the median and the minimum.
"""
import json
import statistics
import sys

TIME = "cpu_time"
FLOORS = ("setters", "walk")


def load_runs(path):
    """The file's runs; none when the program ran nothing (a filter that matched no benchmark
    leaves the output file empty)."""
    with open(path) as f:
        text = f.read()
    if not text.strip():
        return []
    return json.loads(text).get("benchmarks", [])


def sides(runs):
    """{workload: {who: [run, ...]}}: the repetitions of each side, or its median aggregate when
    the file holds no repetitions of it."""
    repetitions = {}
    medians = {}
    for run in runs:
        if run.get("error_occurred"):
            continue
        name = run.get("run_name", run.get("name", ""))
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                medians[name] = run
        else:
            repetitions.setdefault(name, []).append(run)
    result = {}
    for name in set(repetitions) | set(medians):
        workload, _, who = name.rpartition("/")
        result.setdefault(workload, {})[who] = repetitions.get(name) or [medians[name]]
    return result


def summary(runs):
    """Median and minimum time of the repetitions, and the repetition of median time (whose
    counters the table shows)."""
    times = sorted(r[TIME] for r in runs)
    ordered = sorted(runs, key=lambda r: r[TIME])
    return statistics.median(times), times[0], ordered[(len(ordered) - 1) // 2]


def number(run, key, fmt):
    value = run.get(key)
    return fmt.format(value) if value is not None else "-"


def ratio(a, b):
    return f"{a / b:.2f}" if b else "nan"


def row(label, ours_runs, peer_name, peer_runs):
    """One line of the table: ours_runs beside the peer's."""
    ours_median, ours_min, ours = summary(ours_runs)
    peer_median, peer_min, peer = summary(peer_runs)
    unit = ours.get("time_unit", "ns")
    held = "-"
    if "bytes/msg" in ours and "bytes/msg" in peer:
        held = f"{ours['bytes/msg']:.0f} / {peer['bytes/msg']:.0f}"
    speed = "-"
    if "bytes_per_second" in ours and "bytes_per_second" in peer:
        a, b = ours["bytes_per_second"] / 1e6, peer["bytes_per_second"] / 1e6
        speed = f"{a:.0f} / {b:.0f} ({a / b:.2f})"
    reps = f"{len(ours_runs)}/{len(peer_runs)}"
    return (label, reps, f"{ours_median:.1f} {unit}",
            f"{peer_median:.1f} {unit} ({peer_name})", ratio(ours_median, peer_median),
            f"{ours_min:.1f} {unit}", f"{peer_min:.1f} {unit}",
            ratio(ours_min, peer_min), number(ours, "allocs/op", "{:.1f}"),
            number(peer, "allocs/op", "{:.1f}"), held, speed)


def main(path):
    by_workload = sides(load_runs(path))
    if not by_workload:
        print(f"{path}: no benchmark ran (did --benchmark_filter match none of this program's?)")
        return
    rows = [("workload", "reps", "orvo median", "peer median", "orvo/peer", "orvo min",
             "peer min", "orvo/peer min", "allocs/op orvo", "allocs/op peer",
             "bytes/msg orvo / peer", "MB/s orvo / peer (ratio)")]
    for workload, by in sorted(by_workload.items()):
        peer_name, peer_runs = next(
            ((k, by[k]) for k in sorted(by) if k != "orvo" and k not in FLOORS), (None, None))
        if peer_runs is None:
            continue
        for who in ("orvo",) + FLOORS:
            if who in by:
                label = workload if who == "orvo" else f"{workload} ({who})"
                rows.append(row(label, by[who], peer_name, peer_runs))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for i, r in enumerate(rows):
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/bench/compare.json")
