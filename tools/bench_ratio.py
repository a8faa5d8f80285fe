#!/usr/bin/env python3
"""bench_ratio.py NATIVE.json... -- WINE.json...: bench_brix's programs under Wine against Lua 5.4.

Reads JSON outputs of bench_brix (--benchmark_format=json): native runs (both engines) before the
"--", Windows runs under Wine (BrixScript alone) after it. Prints, per program, BrixScript's time per
unit natively and under Wine over the native Lua time, then the median and the largest of each
column. Each program's fastest repetition of all the runs of a side counts: other load on the
machine only slows a run, and a whole process may land on a slow processor.
"""
import json
import statistics
import sys


def fastest(paths, key):
    times = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("run_type") == "iteration" and key in b:
                    name = b["run_name"].split("/")[0]
                    times[name] = min(times.get(name, b[key]), b[key])
    return times


def main():
    args = sys.argv[1:]
    if "--" not in args or args.index("--") == 0 or args.index("--") == len(args) - 1:
        sys.exit(__doc__)
    native_runs, wine_runs = args[: args.index("--")], args[args.index("--") + 1 :]
    lua = fastest(native_runs, "lua_ns")
    native = fastest(native_runs, "brix_ns")
    wine = fastest(wine_runs, "brix_ns")
    rows = [(n, native[n] / lua[n], wine[n] / lua[n]) for n in lua if n in native and n in wine]
    if not rows:
        sys.exit("no program in both sides' outputs")
    print(f"{'program':34s} {'native/lua':>10s} {'wine/lua':>9s}")
    for name, n, w in rows:
        print(f"{name:34s} {n:10.2f} {w:9.2f}")
    for label, pick in (("median", statistics.median), ("largest", max)):
        print(f"{label:34s} {pick(r[1] for r in rows):10.2f} {pick(r[2] for r in rows):9.2f}")


if __name__ == "__main__":
    main()
