#!/usr/bin/env bash
# Compares two builds of bench_ftps (say, before and after a change of the FTP
# client) on a shared machine: runs them in turn, REPS times each, and prints
# for each build and mode the median over the repetitions of the FTPS time,
# of its ratio to plain FTP and of the client's CPU, with the lowest and
# highest. Taking turns spreads a change of the machine's load over both.
#
#   bench/ftps/compare.sh OLD_BINARY NEW_BINARY [REPS=5] [ROUNDS=3]
set -euo pipefail
old=$1 new=$2 reps=${3:-5} rounds=${4:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 0; i < reps; i++)); do
    # Which build goes first alternates, as the passes inside do.
    if ((i % 2 == 0)); then order="old new"; else order="new old"; fi
    for which in $order; do
        bin=$old
        [[ $which == new ]] && bin=$new
        "$bin" --rounds "$rounds" | grep '^summary' | sed "s/^summary/$which/" >>"$out/all"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$out/all" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    which, mode, *fields = line.split()
    values = dict(f.split("=") for f in fields)
    for key, value in values.items():
        rows.setdefault((which, mode, key), []).append(float(value))
for which in ("old", "new"):
    for mode in ("active", "passive"):
        parts = []
        for key in ("plain", "ftps", "ratio", "tls_cpu"):
            v = rows[(which, mode, key)]
            parts.append("%s %.3f [%.3f..%.3f]" % (key, statistics.median(v), min(v), max(v)))
        print("%-3s %-7s %s (%d repetitions)" % (which, mode, ", ".join(parts), len(v)))
PY
