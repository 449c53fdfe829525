#!/usr/bin/python3
"""Times two commands that do the same work, ours and a reference, as whole
processes on the same CPUs, and prints how they compare.

Every bench/*.sh script measures through this one runner, so every ratio is
taken the same way: each side is a fresh process started with /bin/sh -c
and pinned (with everything it starts) to the same CPUs; an optional
preparation command runs before every sample, outside the timing; one
warm-up round of each side is thrown away; then the rounds alternate the
two sides, the order flipped each round (ours-ref, ref-ours, ...). The wall
time of a sample is taken around the process; its CPU time (user + system,
its children included) and peak resident memory come from wait4.

Prints, for each figure, one line

    name ours ref ratio   ours=min..max ref=min..max

where ours and ref are medians over the rounds. The first four columns are
the ones scripts and people compare; the ranges follow. Figures:
    <name>       wall time (ms), or a rate when --rate is given
    <name>-cpu   CPU time (ms), or the rate by CPU time
    <name>-peak  peak resident memory (MB), with --peak
    <name>-step  a step the commands time themselves, with --step N: the
                 first number of the last line each command prints (seconds);
                 with N of 2 or 3 the next numbers are the step's CPU seconds
                 (<name>-step-cpu) and its peak memory in MB (<name>-step-peak)
--step-only prints the step's figures alone, under <name>, <name>-cpu and
<name>-peak, for commands whose process does more than the work compared.
Without --ref only our side runs, and the ref and ratio columns read "-".
The ratio is ours/ref for times and memory (below 1: ours is faster or
smaller) and ours/ref for rates (above 1: ours is faster); --invert turns
every ratio into ref/ours.

    alternate.py NAME --ours CMD --ref CMD [--prepare CMD] [--rounds N]
                 [--warmup N] [--cpus LIST] [--rate AMOUNT] [--peak] [--step N]
                 [--step-only] [--invert] [--json FILE]

--json writes the samples (seconds, CPU seconds, peak MB, step figures) of both sides,
for scripts that derive further figures from them.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            cpus.update(range(int(a), int(b) + 1))
        elif part:
            cpus.add(int(part))
    return cpus


def run(cmd, cpus, want_step):
    """One sample: (wall s, cpu s, peak MB, step figures...)."""
    start = time.perf_counter()
    proc = subprocess.Popen(["/bin/sh", "-c", cmd], stdout=subprocess.PIPE if want_step else subprocess.DEVNULL,
                            preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
    out = proc.stdout.read() if want_step else b""
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if proc.stdout:
        proc.stdout.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("command failed (%d): %s" % (proc.returncode, cmd))
    step = []
    if want_step:
        lines = out.decode("utf-8", "replace").strip().splitlines()
        if not lines or len(lines[-1].split()) < want_step:
            sys.exit("command printed no step figures: %s" % cmd)
        step = [float(v) for v in lines[-1].split()[:want_step]]
    return [wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0] + step


def prepare(cmd):
    if cmd and subprocess.call(["/bin/sh", "-c", cmd]) != 0:
        sys.exit("preparation failed: %s" % cmd)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("name")
    p.add_argument("--ours", required=True)
    p.add_argument("--ref", default="")
    p.add_argument("--prepare", default="")
    p.add_argument("--rounds", type=int, default=int(os.environ.get("ORVX_BENCH_ROUNDS", "5")))
    p.add_argument("--warmup", type=int, default=1)
    p.add_argument("--cpus", default=os.environ.get("ORVX_BENCH_CPUS", "0,1"))
    p.add_argument("--rate", type=float, default=0.0,
                   help="print AMOUNT per second instead of milliseconds")
    p.add_argument("--peak", action="store_true")
    p.add_argument("--step", type=int, default=0, choices=(0, 1, 2, 3))
    p.add_argument("--step-only", action="store_true")
    p.add_argument("--invert", action="store_true")
    p.add_argument("--json", default="")
    a = p.parse_args()
    if a.rounds < 5:
        sys.exit("at least 5 rounds")
    cpus = parse_cpus(a.cpus) & os.sched_getaffinity(0) if a.cpus else None

    sides = {"ours": a.ours, "ref": a.ref}
    order = ("ours", "ref") if a.ref else ("ours",)
    samples = {side: [] for side in order}
    for _ in range(a.warmup):
        for side in order:
            prepare(a.prepare)
            run(sides[side], cpus, a.step)
    for r in range(a.rounds):
        for side in (order if r % 2 == 0 else order[::-1]):
            prepare(a.prepare)
            samples[side].append(run(sides[side], cpus, a.step))

    if a.json:
        with open(a.json, "w") as f:
            json.dump({s: [list(v) for v in samples[s]] for s in samples}, f)

    def line(label, index, as_rate, unit_scale):
        def values(side):
            v = [s[index] for s in samples[side]]
            return [a.rate / x for x in v] if as_rate else [x * unit_scale for x in v]
        o = values("ours")
        mo = statistics.median(o)
        if not a.ref:
            print("%s %.1f - -   ours=%.1f..%.1f" % (label, mo, min(o), max(o)))
            return
        r = values("ref")
        mr = statistics.median(r)
        ratio = mr / mo if a.invert else mo / mr
        print("%s %.1f %.1f %.2f   ours=%.1f..%.1f ref=%.1f..%.1f"
              % (label, mo, mr, ratio, min(o), max(o), min(r), max(r)))

    rate = a.rate > 0
    if not a.step_only:
        line(a.name, 0, rate, 1000.0)
        line(a.name + "-cpu", 1, rate, 1000.0)
        if a.peak:
            line(a.name + "-peak", 2, False, 1.0)
    step = a.name if a.step_only else a.name + "-step"
    for n, suffix, as_rate, scale in ((1, "", rate, 1000.0), (2, "-cpu", rate, 1000.0), (3, "-peak", False, 1.0)):
        if a.step >= n:
            line(step + suffix, 2 + n, as_rate, scale)


if __name__ == "__main__":
    main()
