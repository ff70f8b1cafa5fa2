#!/usr/bin/env bash
# The speed of quillmoor-pack stats on one day of a busy server: BENCH_LINES
# (default 10,000,000) lines in the shipped log format, of BENCH_SIDS
# (default 2,000,000) installations: version checks on five versions,
# downloads of both packages and 1 % update reports (one in ten a failure),
# in time order over one day. Measures the stats
# on the plain log and on the same log compressed with gzip, pinned to one
# core; the aim is under a minute each. Needs no root and no network.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
pack=${QM_PACK:-$root/build/native/tools/pack/quillmoor-pack}
[ -x "$pack" ] || { echo "build first: $pack is missing" >&2; exit 2; }
lines=${BENCH_LINES:-10000000}
sids=${BENCH_SIDS:-2000000}
aim=60

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-stats-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One day from 2026-03-01 00:00 UTC, a line every 86400/lines seconds.
echo "writing $lines lines of $sids installations ..."
awk -v lines="$lines" -v sids="$sids" 'BEGIN {
  srand(19);
  split("1.00 1.10 2.10 1.20 2.20", version, " ");
  start = 1772323200; step = 86400000 / lines;
  for (i = 0; i < lines; i++) {
    ms = int(i * step); s = start + int(ms / 1000); frac = sprintf("%03d", ms % 1000);
    r = rand();
    if (r < 0.15) {
      file = (r < 0.05) ? "DW1006.DL" : "DW1007B.DL";
      printf "[2026-03-01T00:00:00+00:00] %d.%s \"GET /download/c007/%s HTTP/1.0\" 206 4194304 \"-\" \"-\" \"\" OK\n", s, frac, file;
    } else if (r < 0.16) {
      sid = sprintf("HB-%07d", int(rand() * sids)); outcome = (r < 0.151) ? 42 : 12;
      printf "[2026-03-01T00:00:00+00:00] %d.%s \"POST /download/sno/report?SID=%s&From=2.10&To=2.20&Group=later&Outcome=%d&Run=update HTTP/1.0\" 204 0 \"%s\" \"-\" \"\" OK\n", s, frac, sid, outcome, sid;
    } else {
      sid = sprintf("HB-%07d", int(rand() * sids)); v = version[1 + int(rand() * 5)];
      printf "[2026-03-01T00:00:00+00:00] %d.%s \"POST /download/sno/?SID=%s&Ver=%s HTTP/1.0\" 200 1974 \"%s\" \"%s\" \"1.20 2.20\" OK\n", s, frac, sid, v, sid, v;
    }
  }
}' >"$work/access.log"
gzip -1 -c "$work/access.log" >"$work/access.log.gz"
echo "log: $(du -m "$work/access.log" | cut -f1) MiB plain, $(du -m "$work/access.log.gz" | cut -f1) MiB gzip"

verdict=met
for log in access.log access.log.gz; do
  /usr/bin/time -f "%e %M" -o "$work/time" taskset -c 0 "$pack" stats "$work/$log" >"$work/table" 2>"$work/err" ||
    { echo "stats failed: $(cat "$work/err")"; exit 1; }
  read -r seconds kib <"$work/time"
  printf '%-14s %8s s on one core, %6d MiB at most  (%s)\n' "$log" "$seconds" $((kib / 1024)) \
    "$(awk '/ all /{n += $3} END {print n " installation-days"}' "$work/table")"
  awk -v s="$seconds" -v aim="$aim" 'BEGIN { exit !(s < aim) }' || verdict=missed
done
echo "aim (a day of $lines requests in under $aim s on one core): $verdict"
[ "$verdict" = met ]
