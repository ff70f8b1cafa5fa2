#!/usr/bin/env bash
# Every origin of deploy/cluster gives a package the validators of the
# maker's own file. nginx makes a static file's ETag ("<mtime hex>-<size
# hex>") and Last-Modified from the file's modification time and size, and a
# resumed download (Range with If-Range) is continued only when the validator
# it sends is the one the answering origin has. The balancer sends each
# attempt to any origin: an origin whose copy got another time would make
# every resume landing on it start over.
#
# A staged rollout is published into a server folder as a maker does; its
# packages are given a time in the past (published earlier, copied to the
# origins now), so that a copy that takes the time of copying cannot match by
# landing in the same second. start-cluster.sh then copies the folder to three
# origins behind HAProxy, in the test's private network namespace.
#   cluster_validators.sh <quillmoor-pack> <deploy folder> <tests' private key>
set -euo pipefail
pack=$1 deploy=$2 key=$3
for tool in nginx haproxy curl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed (scripts/setup.sh installs it)"; exit 1; }
done
export LC_ALL=C
origins=3
work=$(mktemp -d "${TMPDIR:-/tmp}/qm-validators-XXXXXX")
chmod 755 "$work"
server=$work/server cluster=$work/cluster
trap '"$deploy/cluster/stop-cluster.sh" "$cluster" >/dev/null 2>&1; rm -rf "$work"' EXIT

problems=0
problem() { echo "FAIL: $*"; problems=$((problems + 1)); }

install -m 600 "$key" "$work/key.pem"
for name in legacy-1.10 later-2.10 legacy-1.20 later-2.20; do head -c 70000 /dev/urandom >"$work/$name.DL"; done
"$pack" reply --key "$work/key.pem" --status 0 --legacy "1.10=$work/legacy-1.10.DL" \
  --later "2.10=$work/later-2.10.DL" --nginx -o "$work/reply.conf" 2>/dev/null
sh "$deploy/nginx/prepare-prefix.sh" "$server" --reply "$work/reply.conf" >/dev/null
"$pack" rollout publish --key "$work/key.pem" --status 0 --current-legacy "1.10=$work/legacy-1.10.DL" \
  --current-later "2.10=$work/later-2.10.DL" --new-legacy "1.20=$work/legacy-1.20.DL" \
  --new-later "2.20=$work/later-2.20.DL" --share 100 "$server" >/dev/null 2>&1 || { echo "FAIL: rollout publish"; exit 1; }

# At 100 % every download is served from the new release's folder.
published=$(ls -d "$server"/www/releases/1.20+2.20+*/download/c007/DW1007B.DL)
cmp -s "$published" "$work/later-2.20.DL" || { echo "FAIL: publish wrote no 2.20 package at $published"; exit 1; }
touch -d '2026-01-02 03:04:05 UTC' "$server"/www/releases/*/download/c007/*.DL
mtime=$(stat -c %Y "$published") size=$(stat -c %s "$published")
want_etag=$(printf '"%x-%x"' "$mtime" "$size")
want_modified=$(date -u -d "@$mtime" '+%a, %d %b %Y %H:%M:%S GMT')

"$deploy/cluster/start-cluster.sh" "$server" "$cluster" "$origins" >/dev/null

url_path=/download/c007/DW1007B.DL
# One header of a reply saved by curl -D, without its CR.
header() {  # FILE NAME
  tr -d '\r' <"$1" | awk -v name="$2" 'BEGIN { name = tolower(name) ":" }
    tolower($1) == name { sub(/^[^:]*: */, ""); print; exit }'
}
status() { tr -d '\r' <"$1" | awk 'NR == 1 { print $2 }'; }
# HEAD of the package from ADDRESS: "<status> <ETag> | <Last-Modified>".
validators() {  # ADDRESS [QUERY]
  curl -s -I -o "$work/head" "http://$1$url_path${2:-}" || { echo "unreachable"; return 0; }
  echo "$(status "$work/head") $(header "$work/head" ETag) | $(header "$work/head" Last-Modified)"
}
want="200 $want_etag | $want_modified"

# Each origin asked directly.
i=1
while [ "$i" -le "$origins" ]; do
  got=$(validators "127.0.1.$i")
  [ "$got" = "$want" ] || problem "origin $i answers $got, the maker's file is $want"
  i=$((i + 1))
done

# Through the balancer, once its health checks have put every origin in
# service (two passed checks each, as haproxy.cfg.in asks).
for _ in $(seq 100); do
  checked=0
  for log in "$cluster"/origin-*/logs/access.log; do
    [ "$(grep -c '"HEAD /download/c007/DW1007B.DL HTTP/1.0"' "$log" 2>/dev/null || true)" -ge 2 ] && checked=$((checked + 1))
  done
  [ "$checked" -eq "$origins" ] && break
  sleep 0.1
done
[ "$checked" -eq "$origins" ] || { echo "FAIL: HAProxy's health checks did not reach every origin"; exit 1; }
asks=$((2 * origins))
for n in $(seq "$asks"); do
  got=$(validators 127.0.0.1 "?balanced=$n")
  [ "$got" = "$want" ] || problem "through the balancer (ask $n) the answer is $got, the maker's file is $want"
done
# Round robin spreads the asks over every origin; nginx logs each once its
# connection has ended, so wait until all are logged.
for _ in $(seq 100); do
  [ "$(cat "$cluster"/origin-*/logs/access.log | grep -c "?balanced=" || true)" -ge "$asks" ] && break
  sleep 0.05
done
i=1
while [ "$i" -le "$origins" ]; do
  [ "$(grep -c '?balanced=' "$cluster/origin-$i/logs/access.log" || true)" -ge 1 ] ||
    problem "the balancer sent none of the $asks asks to origin $i"
  i=$((i + 1))
done

# A download cut at byte 100 on origin 1 and resumed on another origin with
# origin 1's validator is continued there (206, the rest of the file); a
# validator of another file is not (200, the whole file), which tells that
# the origin does judge If-Range.
curl -s -I -o "$work/head-1" "http://127.0.1.1$url_path"
etag_1=$(header "$work/head-1" ETag) modified_1=$(header "$work/head-1" Last-Modified)
tail -c +101 "$published" >"$work/rest"
rest_range="bytes 100-$((size - 1))/$size"
while read -r origin kind validator want_status; do
  case $validator in
    etag-1) validator=$etag_1 ;;
    modified-1) validator=$modified_1 ;;
    other-etag) validator=$(printf '"%x-%x"' $((mtime + 1)) "$size") ;;
  esac
  curl -s -D "$work/resume-head" -o "$work/resume-body" \
    -H 'Range: bytes=100-' -H "If-Range: $validator" "http://127.0.1.$origin$url_path" || true
  got=$(status "$work/resume-head")
  case "$want_status" in
    206)
      [ "$got" = 206 ] && [ "$(header "$work/resume-head" Content-Range)" = "$rest_range" ] &&
        cmp -s "$work/resume-body" "$work/rest" ||
        problem "origin $origin resumed with origin 1's $kind ($validator): $got" \
                "$(header "$work/resume-head" Content-Range), want 206 $rest_range and the rest of the file" ;;
    200)
      [ "$got" = 200 ] && cmp -s "$work/resume-body" "$published" ||
        problem "origin $origin asked with $kind ($validator): $got, want 200 and the whole file" ;;
  esac
done <<'EOF'
2 ETag etag-1 206
3 ETag etag-1 206
2 Last-Modified modified-1 206
3 Last-Modified modified-1 206
2 another-ETag other-etag 200
EOF

[ "$problems" -eq 0 ] || exit 1
echo "every origin, directly and through the balancer, gives $want; resumes across origins continue"
