#!/usr/bin/env python3
"""bench_ratio.py NATIVE.json WINE.json: bench_brix's programs under Wine against Lua 5.4 natively.

Reads two JSON outputs of bench_brix (--benchmark_format=json): the native one (both engines) and
the Windows one run under Wine (BrixScript alone). Prints, per program, BrixScript's time per unit
natively and under Wine over the native Lua time, then the median and the largest of each column.
With repetitions, each program's fastest repetition counts (other load on the machine only slows).
"""
import json
import statistics
import sys


def fastest(path, key):
    times = {}
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("run_type") == "iteration" and key in b:
                name = b["run_name"].split("/")[0]
                times[name] = min(times.get(name, b[key]), b[key])
    return times


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    lua = fastest(sys.argv[1], "lua_ns")
    native = fastest(sys.argv[1], "brix_ns")
    wine = fastest(sys.argv[2], "brix_ns")
    rows = [(n, native[n] / lua[n], wine[n] / lua[n]) for n in lua if n in native and n in wine]
    if not rows:
        sys.exit("no program in both outputs")
    print(f"{'program':34s} {'native/lua':>10s} {'wine/lua':>9s}")
    for name, n, w in rows:
        print(f"{name:34s} {n:10.2f} {w:9.2f}")
    for label, pick in (("median", statistics.median), ("largest", max)):
        print(f"{label:34s} {pick(r[1] for r in rows):10.2f} {pick(r[2] for r in rows):9.2f}")


if __name__ == "__main__":
    main()
