#!/usr/bin/env bash
# The adoption figures of a scripted population from a log the real nginx
# wrote: the shipped configuration on 127.0.0.1:80 (run inside a private
# network namespace), on four simulated days (faketime starts nginx's clock
# on each day), answering a signed release and then a staged rollout, with
# the updaters' reports of their updates. The log is rotated by logrotate
# with the shipped rotation after each day, so the stats read the current
# log, a rotated plain one and rotated gzip ones, in the wrong order. The figures must be exactly those the population below
# makes; the chart must be a valid PNG.
#   stats_population.sh <quillmoor-pack> <deploy folder> <tests' private key>
set -euo pipefail
pack=$1 deploy=$2 key=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/qm-stats-XXXXXX")
chmod 755 "$work"
server=$work/server
MASTER=off
source "$(dirname "$0")/population_support.sh"
trap 'stop_nginx; rm -rf "$work"' EXIT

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

start_day() { start_nginx "$1 10:00:00"; }
end_day() {
  wait_logged
  stop_nginx
  logrotate -f -s "$work/logrotate.state" "$work/logrotate.conf" || fail "logrotate failed"
}

# Day 1: the release 1.10 (legacy) / 2.10 (later). 20 legacy (L001-L020) and
# 30 later (T001-T030) installations on 1.00 check, L001-L005 twice;
# L001-L008 and T001-T012 download their package and report their update:
# installed, but T011's failed (42) and T012's is reported through a proxy; one
# more download of the later package is stopped after a second; one check
# without SID, one other request.
start_day 2026-03-01
for sid in $(range L 1 20) $(range T 1 30) $(range L 1 5); do check "$sid" 1.00; done
for _ in $(range x 1 8); do download DW1006.DL; done
for _ in $(range x 1 12); do download DW1007B.DL; done
for sid in $(range L 1 8); do report "$sid" 1.00 1.10 legacy 11; done
for sid in $(range T 1 10); do report "$sid" 1.00 2.10 later 12; done
report T011 1.00 2.10 later 42
PROXY_FORM=1 report T012 1.00 2.10 later 13
curl -s -0 -H 'Range: bytes=0-' --limit-rate 64k --max-time 1 -o /dev/null \
  http://127.0.0.1/download/c007/DW1007B.DL || true
expected_lines=$((expected_lines + 1))
curl -s -0 -X POST -o /dev/null http://127.0.0.1/download/sno/; expected_lines=$((expected_lines + 1))
curl -s -0 -o /dev/null http://127.0.0.1/favicon.ico; expected_lines=$((expected_lines + 1))
end_day

# Day 2: T011 finishes its update at its next start; those that downloaded
# come back updated (L001-L008 on 1.10, T001-T012 on 2.10); T013 downloads,
# its update is undone (45); L009-L015 and T013-T020 check on 1.00; the rest
# do not check.
start_day 2026-03-02
report T011 1.00 2.10 later 12 resumed
for sid in $(range L 1 8); do check "$sid" 1.10; done
for sid in $(range T 1 12); do check "$sid" 2.10; done
download DW1007B.DL
report T013 1.00 2.10 later 45
for sid in $(range L 9 15) $(range T 13 20); do check "$sid" 1.00; done
end_day

# Day 3: a staged rollout of 1.20 / 2.20 to every installation. T001-T012
# check on 2.10; T001-T005 download, T001-T004 install and check again on
# 2.20 that day, T005's package is damaged (40); L001-L008 check on 1.10.
"$pack" rollout publish --key "$work/key.pem" --status 0 --current-legacy "1.10=$work/legacy-1.10.DL" \
  --current-later "2.10=$work/later-2.10.DL" --new-legacy "1.20=$work/legacy-1.20.DL" \
  --new-later "2.20=$work/later-2.20.DL" --share 100 "$server" >/dev/null 2>&1 || fail "rollout publish"
start_day 2026-03-03
for sid in $(range T 1 12); do check "$sid" 2.10; done
for _ in $(range x 1 5); do download DW1007B.DL; done
for sid in $(range T 1 4); do report "$sid" 2.10 2.20 later 12; done
report T005 2.10 2.20 later 40
for sid in $(range T 1 4); do check "$sid" 2.20; done
for sid in $(range L 1 8); do check "$sid" 1.10; done
end_day

# Day 4: T005-T024 (on 2.10 or 1.00) and L001-L010 (on 1.10 or 1.00) check,
# download, install the new release and check again on it.
start_day 2026-03-04
for sid in $(range T 5 24); do
  case $sid in T00[5-9]|T01[0-2]) check "$sid" 2.10 ;; *) check "$sid" 1.00 ;; esac
  download DW1007B.DL
  report "$sid" 2.10 2.20 later 12
  check "$sid" 2.20
done
for sid in $(range L 1 10); do
  case $sid in L009|L010) check "$sid" 1.00 ;; *) check "$sid" 1.10 ;; esac
  download DW1006.DL
  report "$sid" 1.10 1.20 legacy 11
  check "$sid" 1.20
done
wait_logged
stop_nginx

logs=("$server/logs/access.log" "$server/logs/access.log.3.gz" "$server/logs/access.log.1" "$server/logs/access.log.2.gz")
for log in "${logs[@]}"; do [ -f "$log" ] || fail "logrotate left no $log: $(ls "$server/logs")"; done
for log in "$server/logs/access.log.2.gz" "$server/logs/access.log.3.gz"; do gzip -t "$log" || fail "$log is not gzip"; done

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
downloads	2026-03-02	later	later	1	1
checks	2026-03-03	1.10	legacy	8	0
checks	2026-03-03	2.10	later	8	0
checks	2026-03-03	2.20	later	4	4
checks	2026-03-03	all	-	20	4
downloads	2026-03-03	legacy	legacy	0	0
downloads	2026-03-03	later	later	5	5
checks	2026-03-04	1.20	legacy	10	10
checks	2026-03-04	2.20	later	20	20
checks	2026-03-04	all	-	30	30
downloads	2026-03-04	legacy	legacy	10	10
downloads	2026-03-04	later	later	20	20
table	day	version	group	installed	failed	undone	failed_40	failed_41	failed_42	failed_43	failed_44	failed_50	failed_other
outcomes	2026-03-01	1.10	legacy	8	0	0	0	0	0	0	0	0	0
outcomes	2026-03-01	2.10	later	11	1	0	0	0	1	0	0	0	0
outcomes	2026-03-02	2.10	later	1	0	1	0	0	0	0	0	0	0
outcomes	2026-03-03	2.20	later	4	1	0	1	0	0	0	0	0	0
outcomes	2026-03-04	1.20	legacy	10	0	0	0	0	0	0	0	0	0
outcomes	2026-03-04	2.20	later	20	0	0	0	0	0	0	0	0	0
table	release	published	day	active	on_release	share_percent
adoption	1.10 2.10	2026-03-01	0	50	0	0.0
adoption	1.10 2.10	2026-03-01	1	50	20	40.0
adoption	1.10 2.10	2026-03-01	2	50	16	32.0
adoption	1.10 2.10	2026-03-01	3	50	0	0.0
adoption	1.20 2.20	2026-03-03	0	50	4	8.0
adoption	1.20 2.20	2026-03-03	1	50	34	68.0
table	release	published	days_to_50	days_to_90
adoption_reached	1.10 2.10	2026-03-01	-	-
adoption_reached	1.20 2.20	2026-03-03	1	-
TSV
diff -u "$work/expected.tsv" "$work/figures.tsv" || fail "the figures differ from the population's"
[ ! -s "$work/stats.err" ] || fail "stats complained: $(cat "$work/stats.err")"

"$pack" stats --chart "$work/adoption.png" "${logs[@]}" >"$work/table.txt" 2>"$work/chart.err" ||
  fail "the chart: $(cat "$work/chart.err")"
grep -q '^2026-03-02  2.10 *later *12 *12$' "$work/table.txt" || fail "the table: $(cat "$work/table.txt")"
# By name only the versions a release named; 1.00, reported by most on the
# first day, is among the other versions.
titles=$(head -n 1 "$work/adoption.png.data")
versions=$(printf '1.10 (legacy)\t1.20 (legacy)\t2.10 (later)\t2.20 (later)\tother versions')
[ "$titles" = "$(printf 'day\t%s\tcame back on another version\tdownloads DW1006.DL (legacy)\tdownloads DW1007B.DL (later)\t%s' "$versions" "$versions")" ] ||
  fail "the chart's columns: $titles"
# The first day: checks by version, came back, downloads, failed or undone by version.
[ "$(sed -n 2p "$work/adoption.png.data")" = "$(printf '2026-03-01\t0\t0\t0\t0\t50\t0\t8\t12\t0\t0\t1\t0\t0')" ] ||
  fail "the chart's first day: $(sed -n 2p "$work/adoption.png.data")"
[ "$(cat "$work/adoption.png.adoption.data")" = "$(printf 'days since publish\t1.10 2.10 (2026-03-01)\t1.20 2.20 (2026-03-03)\n0\t0.0\t8.0\n1\t40.0\t68.0\n2\t32.0\t-\n3\t0.0\t-')" ] ||
  fail "the chart's adoption curves: $(cat "$work/adoption.png.adoption.data")"
format=$(identify -format '%m %w %h' "$work/adoption.png" 2>&1) || fail "not an image: $format"
[ "$format" = "PNG 1400 1000" ] || fail "the chart is $format, not a PNG of 1400 x 1000"
if [ -n "${QM_KEEP_CHART:-}" ]; then cp "$work/adoption.png" "$QM_KEEP_CHART"; fi
echo "stats of the scripted population: as expected; chart $format"
