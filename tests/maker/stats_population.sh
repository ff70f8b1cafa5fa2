#!/usr/bin/env bash
# The adoption figures of a scripted population from a log the real nginx
# wrote: the shipped configuration on 127.0.0.1:80 (run inside a private
# network namespace), on three simulated days (faketime starts nginx's clock
# on each day), answering a signed release and then a staged rollout. The log
# is rotated by logrotate with the shipped rotation after each day, so the
# stats read the current log, a rotated plain one and a rotated gzip one, in
# the wrong order. The figures must be exactly those the population below
# makes; the chart must be a valid PNG.
#   stats_population.sh <quillmoor-pack> <deploy folder> <tests' private key>
set -euo pipefail
pack=$1 deploy=$2 key=$3
for tool in nginx logrotate curl gnuplot identify; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed (scripts/setup.sh installs it)"; exit 1; }
done
# libfaketime (Debian's faketime package) under nginx itself, so that the
# process this script stops is nginx and not a wrapper around it.
faketime_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1)
[ -n "$faketime_lib" ] || { echo "FAIL: libfaketime is needed (scripts/setup.sh installs faketime)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-stats-XXXXXX")
chmod 755 "$work"
server=$work/server
nginx_pid=
stop_nginx() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  nginx_pid=
}
trap 'stop_nginx; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

install -m 600 "$key" "$work/key.pem"
head -c 4000 /dev/urandom >"$work/legacy-1.10.DL"
# Large enough that a download stopped early cannot have left the server whole.
head -c $((32 * 1024 * 1024)) /dev/urandom >"$work/later-2.10.DL"
head -c 4000 /dev/urandom >"$work/legacy-1.20.DL"
head -c 5000 /dev/urandom >"$work/later-2.20.DL"
"$pack" reply --key "$work/key.pem" --status 0 --legacy "1.10=$work/legacy-1.10.DL" \
  --later "2.10=$work/later-2.10.DL" --nginx -o "$work/reply.conf" 2>/dev/null
sh "$deploy/nginx/prepare-prefix.sh" "$server" --listen 127.0.0.1:80 --reply "$work/reply.conf" >/dev/null
install -m 644 "$work/legacy-1.10.DL" "$server/www/download/c007/DW1006.DL"
install -m 644 "$work/later-2.10.DL" "$server/www/download/c007/DW1007B.DL"
sed "s|/srv/quillmoor|$server|g" "$deploy/nginx/logrotate.conf" >"$work/logrotate.conf"

lines_logged() { [ -f "$server/logs/access.log" ] && wc -l <"$server/logs/access.log" || echo 0; }
expected_lines=0
start_day() {
  expected_lines=$(( $(lines_logged) + 1 ))  # the probe below is logged too
  LD_PRELOAD=$faketime_lib FAKETIME="@$1 10:00:00" nginx -p "$server/" -c conf/nginx.conf -e logs/error.log \
    -g 'daemon off; master_process off;' >"$work/nginx-console.log" 2>&1 &
  nginx_pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null http://127.0.0.1/ && break; sleep 0.05; done
}
# nginx logs a request once its connection has ended; wait for every line.
end_day() {
  for _ in $(seq 200); do [ "$(lines_logged)" -ge "$expected_lines" ] && break; sleep 0.05; done
  [ "$(lines_logged)" -eq "$expected_lines" ] || fail "nginx logged $(lines_logged) lines, not $expected_lines: $(cut -c1-150 "$server/logs/access.log")"
  stop_nginx
  logrotate -f -s "$work/logrotate.state" "$work/logrotate.conf" || fail "logrotate failed"
}
check() {  # SID VERSION
  curl -s -0 -X POST -o /dev/null "http://127.0.0.1/download/sno/?SID=$1&Ver=$2" || fail "check $1 $2"
  expected_lines=$((expected_lines + 1))
}
download() {  # PACKAGE
  curl -s -0 -H 'Range: bytes=0-' -o /dev/null "http://127.0.0.1/download/c007/$1" || fail "download $1"
  expected_lines=$((expected_lines + 1))
}
range() { local prefix=$1 from=$2 to=$3 i; for i in $(seq -f '%02g' "$from" "$to"); do echo "$prefix$i"; done; }

# Day 1: the release 1.10 (legacy) / 2.10 (later). 20 legacy (L01-L20) and 30
# later (T01-T30) installations on 1.00 check, L01-L05 twice; L01-L08 and
# T01-T12 download their package; one more download of the later package is
# stopped after a second; one check without SID, one other request.
start_day 2026-03-01
for sid in $(range L 1 20) $(range T 1 30) $(range L 1 5); do check "$sid" 1.00; done
for _ in $(range x 1 8); do download DW1006.DL; done
for _ in $(range x 1 12); do download DW1007B.DL; done
curl -s -0 -H 'Range: bytes=0-' --limit-rate 64k --max-time 1 -o /dev/null \
  http://127.0.0.1/download/c007/DW1007B.DL || true
expected_lines=$((expected_lines + 1))
curl -s -0 -X POST -o /dev/null http://127.0.0.1/download/sno/; expected_lines=$((expected_lines + 1))
curl -s -0 -o /dev/null http://127.0.0.1/favicon.ico; expected_lines=$((expected_lines + 1))
end_day

# Day 2: those that downloaded come back updated (L01-L08 on 1.10, T01-T12 on
# 2.10); L09-L15 and T13-T20 check on 1.00; the rest do not check.
start_day 2026-03-02
for sid in $(range L 1 8); do check "$sid" 1.10; done
for sid in $(range T 1 12); do check "$sid" 2.10; done
for sid in $(range L 9 15) $(range T 13 20); do check "$sid" 1.00; done
end_day

# Day 3: a staged rollout of 1.20 / 2.20 to every installation. T01-T12 check
# on 2.10; T01-T04 download and check again on 2.20 that day; L01-L08 check
# on 1.10.
"$pack" rollout publish --key "$work/key.pem" --status 0 --current-legacy "1.10=$work/legacy-1.10.DL" \
  --current-later "2.10=$work/later-2.10.DL" --new-legacy "1.20=$work/legacy-1.20.DL" \
  --new-later "2.20=$work/later-2.20.DL" --share 100 "$server" >/dev/null 2>&1 || fail "rollout publish"
start_day 2026-03-03
for sid in $(range T 1 12); do check "$sid" 2.10; done
for _ in $(range x 1 4); do download DW1007B.DL; done
for sid in $(range T 1 4); do check "$sid" 2.20; done
for sid in $(range L 1 8); do check "$sid" 1.10; done
for _ in $(seq 200); do [ "$(lines_logged)" -ge "$expected_lines" ] && break; sleep 0.05; done
stop_nginx

logs=("$server/logs/access.log" "$server/logs/access.log.2.gz" "$server/logs/access.log.1")
for log in "${logs[@]}"; do [ -f "$log" ] || fail "logrotate left no $log: $(ls "$server/logs")"; done
gzip -t "$server/logs/access.log.2.gz" || fail "access.log.2.gz is not gzip"

"$pack" stats --tsv "${logs[@]}" >"$work/figures.tsv" 2>"$work/stats.err" || fail "stats failed: $(cat "$work/stats.err")"
cat >"$work/expected.tsv" <<'TSV'
table	day	version	group	installations	came_back
checks	2026-03-01	1.00	-	50	0
checks	2026-03-01	all	-	50	0
downloads	2026-03-01	legacy	legacy	8	8
downloads	2026-03-01	later	later	12	13
checks	2026-03-02	1.00	-	15	0
checks	2026-03-02	1.10	legacy	8	8
checks	2026-03-02	2.10	later	12	12
checks	2026-03-02	all	-	35	20
downloads	2026-03-02	legacy	legacy	0	0
downloads	2026-03-02	later	later	0	0
checks	2026-03-03	1.10	legacy	8	0
checks	2026-03-03	2.10	later	8	0
checks	2026-03-03	2.20	later	4	4
checks	2026-03-03	all	-	20	4
downloads	2026-03-03	legacy	legacy	0	0
downloads	2026-03-03	later	later	4	4
TSV
diff -u "$work/expected.tsv" "$work/figures.tsv" || fail "the figures differ from the population's"
[ ! -s "$work/stats.err" ] || fail "stats complained: $(cat "$work/stats.err")"

"$pack" stats --chart "$work/adoption.png" "${logs[@]}" >"$work/table.txt" 2>"$work/chart.err" ||
  fail "the chart: $(cat "$work/chart.err")"
grep -q '^2026-03-02  2.10 *later *12 *12$' "$work/table.txt" || fail "the table: $(cat "$work/table.txt")"
# By name only the versions a release named; 1.00, reported by most on the
# first day, is among the other versions.
titles=$(head -n 1 "$work/adoption.png.data")
[ "$titles" = "$(printf 'day\t1.10 (legacy)\t2.10 (later)\t2.20 (later)\tother versions\tcame back on another version\tdownloads DW1006.DL (legacy)\tdownloads DW1007B.DL (later)')" ] ||
  fail "the chart's columns: $titles"
grep -q "^2026-03-01	0	0	0	50	" "$work/adoption.png.data" || fail "the chart's first day: $(sed -n 2p "$work/adoption.png.data")"
format=$(identify -format '%m %w %h' "$work/adoption.png" 2>&1) || fail "not an image: $format"
[ "$format" = "PNG 1100 800" ] || fail "the chart is $format, not a PNG of 1100 x 800"
if [ -n "${QM_KEEP_CHART:-}" ]; then cp "$work/adoption.png" "$QM_KEEP_CHART"; fi
echo "stats of the scripted population: as expected; chart $format"
