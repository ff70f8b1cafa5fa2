#!/usr/bin/env bash
# The cluster of deploy/cluster under load while it loses an origin: three
# nginx origins serving one signed release (a package of BENCH_PACKAGE_MIB,
# default 4 MiB) behind HAProxy with health checks, in a private network
# namespace of its own, measured with ab speaking HTTP/1.0 as the updater does:
#   1. BENCH_CHECKS (10,000) version checks at a concurrency of 100; origin 2
#      is killed (SIGKILL to its master and workers) while they run;
#   2. BENCH_DOWNLOADS (1,000) downloads at 100; origin 2 is started again
#      while they run, and must serve again before they end;
#   3. unless BENCH_LOSS_DURING_DOWNLOADS=0, the same downloads again while
#      origin 1 is killed: a download in flight on a lost origin is cut, which
#      no balancer can mend; this phase reports how many, outside the aim.
# Throughout, a client fetches version replies and the package through the
# balancer: every reply must be the signed one and verify with the public key
# (openssl), every package must have the signed digest.
# Aim: no failed, non-2xx or short reply in phases 1 and 2, every fetched
# reply and package verified. Prints the figures and the verdict.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/private_network.sh"
source "$root/scripts/lib/release_signing.sh"
for tool in ab haproxy nginx curl openssl; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh installs it)" >&2; exit 2; }
done
pack=${QM_PACK:-$root/build/native/tools/pack/quillmoor-pack}
[ -x "$pack" ] || { echo "build first: $pack is missing" >&2; exit 2; }
if [ "${QM_BENCH_IN_NAMESPACE:-}" != 1 ]; then
  export QM_BENCH_IN_NAMESPACE=1
  private_network_exec bash "$0" "$@"
fi

checks=${BENCH_CHECKS:-10000}
downloads=${BENCH_DOWNLOADS:-1000}
concurrency=${BENCH_CONCURRENCY:-100}
mib=${BENCH_PACKAGE_MIB:-4}
limit=${BENCH_LIMIT_S:-300}
cluster=$root/deploy/cluster

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-cluster-XXXXXX")
chmod 755 "$work"
trap '"$cluster/stop-cluster.sh" "$work/cluster" >/dev/null 2>&1; [ -n "${QM_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# One signed release, published into a server folder as a maker does.
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/package"
QM_PACK=$pack release_sign "$RELEASE_TESTS_KEY" "$work/key" "$work/reply.conf" --status 0 \
  --legacy "1.10=$work/package" --later "2.10=$work/package" --nginx 2>/dev/null
sh "$root/deploy/nginx/prepare-prefix.sh" "$work/server" --reply "$work/reply.conf" >/dev/null
install -m 644 "$work/package" "$work/server/www/download/c007/DW1007B.DL"
install -m 644 "$work/package" "$work/server/www/download/c007/DW1006.DL"
"$cluster/start-cluster.sh" "$work/server" "$work/cluster" 3 >/dev/null

# HAProxy's first health checks have passed once every origin answers through it.
for _ in $(seq 100); do
  served=$(cat "$work"/cluster/origin-*/logs/access.log 2>/dev/null | grep -c HEAD || true)
  [ "$served" -ge 6 ] && break
  sleep 0.1
done

# The statement of a reply body: its signed part and the SHA-256 signature.
verify_reply() {
  local body=$1
  sed -n '/^quillmoor-statement 1$/,/^expires /p' "$body" >"$body.signed"
  printf "$(sed -n 's/^signature-sha256 //p' "$body" | sed 's/../\\x&/g')" >"$body.sig"
  openssl dgst -sha256 -verify "$RELEASE_TESTS_PUBLIC_KEY" -signature "$body.sig" "$body.signed" >/dev/null 2>&1
}
# The reply as one origin serves it: signed by the key, for this package.
curl -s -0 -X POST -o "$work/body" "http://127.0.1.1/download/sno/?SID=HB-0001&Ver=1.00"
verify_reply "$work/body" || { echo "the published reply does not verify" >&2; exit 1; }
signed_digest=$(sed -n 's/^later [^ ]* [^ ]* [0-9]* \([0-9a-f]*\) .*/\1/p' "$work/body")
[ "$signed_digest" = "$(sha256sum <"$work/package" | cut -d' ' -f1)" ] || { echo "the reply names another package" >&2; exit 1; }

# Fetches replies and the package through the balancer until told to stop;
# counts what came back whole and verified, and what did not.
watch_replies() {
  local ok=0 bad=0 i=0
  while [ ! -f "$work/stop-watch" ]; do
    i=$((i + 1))
    if curl -s -0 -X POST -o "$work/watched" "http://127.0.0.1/download/sno/?SID=HB-W$i&Ver=1.00" &&
       cmp -s "$work/watched" "$work/body" && verify_reply "$work/watched"; then
      ok=$((ok + 1))
    else
      bad=$((bad + 1)); cp "$work/watched" "$work/bad-reply-$bad" 2>/dev/null || true
    fi
    if [ $((i % 10)) -eq 0 ]; then
      if [ "$(curl -s -0 -H 'Range: bytes=0-' http://127.0.0.1/download/c007/DW1007B.DL | sha256sum | cut -d' ' -f1)" = "$signed_digest" ]; then
        ok=$((ok + 1))
      else
        bad=$((bad + 1))
      fi
    fi
  done
  echo "$ok $bad" >"$work/watch-result"
}

verdict=met
# ab's figures as one line; the aim is missed on any failed, non-2xx or short reply.
measure() {
  local name=$1 expect_length=$2 aim=$3
  shift 3
  local out=$work/$name.txt
  if ! timeout "$limit" ab -s 30 -r "$@" >"$out" 2>&1; then
    echo "$name: ab did not finish"; cat "$out"; [ "$aim" = aim ] && verdict=missed; return 0
  fi
  awk -v name="$name" -v expect="$expect_length" '
    /^Complete requests:/ { complete = $3 }
    /^Failed requests:/ { failed = $3 }
    /^Non-2xx responses:/ { non2xx = $3 }
    /^Document Length:/ { length_ = $3 }
    /^Requests per second:/ { rate = $4 }
    /^ +100%/ { slowest = $2 }
    END {
      printf "%-26s %6d done %4d failed or short %4d non-2xx  length %8d (want %d)  %8.1f req/s  slowest %5d ms\n",
             name, complete, failed, non2xx, length_, expect, rate, slowest
      exit (failed == 0 && non2xx == 0 && length_ == expect) ? 0 : 1
    }' "$out" || { [ "$aim" = aim ] && verdict=missed; }
  return 0
}
reply_bytes=$(wc -c <"$work/body")
: >"$work/empty"

watch_replies &
watcher=$!

measure checks-origin-2-killed "$reply_bytes" aim -n "$checks" -c "$concurrency" -p "$work/empty" -T text/plain \
  "http://127.0.0.1/download/sno/?SID=HB-0042&Ver=1.00" &
load=$!
sleep 0.2
"$cluster/origin.sh" kill "$work/cluster" 2
wait "$load"

before=$(grep -c 'GET /download' "$work/cluster/origin-2/logs/access.log" || true)
measure downloads-origin-2-back $((mib * 1024 * 1024)) aim -n "$downloads" -c "$concurrency" \
  -H 'Range: bytes=0-' "http://127.0.0.1/download/c007/DW1007B.DL" &
load=$!
sleep 0.2
"$cluster/origin.sh" start "$work/cluster" 2
wait "$load"
after=$(grep -c 'GET /download' "$work/cluster/origin-2/logs/access.log" || true)
echo "origin 2 served $((after - before)) downloads after its restart"
[ "$after" -gt "$before" ] || { echo "origin 2 was not back in service before the downloads ended"; verdict=missed; }

touch "$work/stop-watch"
wait "$watcher"
read -r watched_ok watched_bad <"$work/watch-result"
echo "fetched through the balancer meanwhile: $watched_ok verified (signed reply or package), $watched_bad not"
[ "$watched_bad" -eq 0 ] && [ "$watched_ok" -gt 0 ] || verdict=missed

if [ "${BENCH_LOSS_DURING_DOWNLOADS:-1}" != 0 ]; then
  measure downloads-origin-1-killed $((mib * 1024 * 1024)) report -n "$downloads" -c "$concurrency" \
    -H 'Range: bytes=0-' "http://127.0.0.1/download/c007/DW1007B.DL" &
  load=$!
  sleep 0.5
  "$cluster/origin.sh" kill "$work/cluster" 1
  wait "$load"
  echo "(a download in flight on a lost origin is cut: the updater reports the network error and downloads again at the next Update)"
fi
echo "aim (no failed or short reply while origin 2 is lost and back, every reply verified): $verdict"
[ "$verdict" = met ]
