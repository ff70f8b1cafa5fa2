#!/usr/bin/env bash
# rollout watch on a scripted population, from the log the real nginx
# writes: the shipped configuration on 127.0.0.1:80 (inside a private
# network namespace), its clock on 2026-03-03 by libfaketime, a staged
# rollout of 1.20 / 2.20 over 1.10 / 2.10. Installations check in batches;
# those answered with the new release report their update (every FAIL_EVERY-th
# of them a failure or an undo), and the watch runs after each batch, as cron
# runs it, with --reload. Two populations:
#   - failing 10 % (share 50): halted by the first run at which 50 later
#     installations have reported, no earlier; the halt is the state
#     `rollout halt` makes from the same folder, and once nginx is reloaded
#     the installations still on 2.10 are answered with 2.10;
#   - failing 0.5 % (share 100): never halted.
# Both begin with 30 failure reports sent before the new release was first
# offered, which the watch must not count (they alone would pass the bound).
#   watch_population.sh <quillmoor-pack> <deploy folder> <tests' private key>
set -euo pipefail
pack=$1 deploy=$2 key=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/qm-watch-XXXXXX")
chmod 755 "$work"
server=
source "$(dirname "$0")/population_support.sh"
trap 'stop_nginx; rm -rf "$work"' EXIT

install -m 600 "$key" "$work/key.pem"
for name in legacy-1.10 later-2.10 legacy-1.20 later-2.20; do head -c 4000 /dev/urandom >"$work/$name.DL"; done
"$pack" reply --key "$work/key.pem" --status 0 --legacy "1.10=$work/legacy-1.10.DL" \
  --later "2.10=$work/later-2.10.DL" --nginx -o "$work/reply.conf" 2>/dev/null

# The master's workers, which a reload replaces.
workers() { cat "/proc/$nginx_pid/task/$nginx_pid/children" 2>/dev/null || true; }
# Whether a worker of the list given is still among the master's: nginx forks
# the new workers first and tells the old ones to stop only after, so until
# they have ended both kinds accept checks, the old ones answering with the
# configuration before the reload.
old_workers_left() {  # WORKERS
  local old now
  for old in $1; do
    for now in $(workers); do [ "$now" != "$old" ] || return 0; done
  done
  return 1
}
percent() { awk -v part="$1" -v whole="$2" 'BEGIN { printf "%.1f", whole ? 100 * part / whole : 0 }'; }
# "5 failed (40:1 42:2 50:1)" from the counts by code.
failed_text() {  # F40 F42 F50
  local text="" total=$(($1 + $2 + $3))
  [ "$1" -eq 0 ] || text="$text 40:$1"
  [ "$2" -eq 0 ] || text="$text 42:$2"
  [ "$3" -eq 0 ] || text="$text 50:$3"
  echo "$total failed${text:+ (${text# })}"
}

population() {  # NAME SHARE FAIL_EVERY BATCHES
  local name=$1 share=$2 fail_every=$3 batches=$4
  server=$work/$name
  sh "$deploy/nginx/prepare-prefix.sh" "$server" --listen 127.0.0.1:80 --reply "$work/reply.conf" >/dev/null
  "$pack" rollout publish --key "$work/key.pem" --status 0 --current-legacy "1.10=$work/legacy-1.10.DL" \
    --current-later "2.10=$work/later-2.10.DL" --new-legacy "1.20=$work/legacy-1.20.DL" \
    --new-later "2.20=$work/later-2.20.DL" --share "$share" "$server" >/dev/null 2>&1 || fail "$name: rollout publish"
  expected_lines=0
  start_nginx "2026-03-03 10:00:00"

  # Failures reported before any check was answered with 2.20.
  for sid in $(range F 1 30); do report "$sid" 2.10 2.20 later 42; done

  local updated=0 installed=0 f40=0 f42=0 f50=0 undone=0 legacy=0 halted_at=0 batch sid reply outcome
  local codes=(42 45 40 50)
  for batch in $(seq "$batches"); do
    for sid in $(range "T$batch-" 1 40); do
      reply=$(answered "$sid" 2.10); expected_lines=$((expected_lines + 1))
      case $reply in
        *'####1.20%%%%2.20!!!!') ;;
        *'####1.10%%%%2.10!!!!') continue ;;
        *) fail "$name: $sid was answered with $reply" ;;
      esac
      [ "$halted_at" -eq 0 ] || fail "$name: $sid on 2.10 was offered 2.20 after the halt"
      updated=$((updated + 1))
      outcome=12
      [ $((updated % fail_every)) -ne 0 ] || outcome=${codes[$(( (updated / fail_every - 1) % 4 ))]}
      case $outcome in
        12) installed=$((installed + 1)) ;; 45) undone=$((undone + 1)) ;;
        40) f40=$((f40 + 1)) ;; 42) f42=$((f42 + 1)) ;; 50) f50=$((f50 + 1)) ;;
      esac
      PROXY_FORM=$((updated % 3 == 0 ? 1 : 0)); [ "$PROXY_FORM" = 1 ] || PROXY_FORM=
      report "$sid" 2.10 2.20 later "$outcome"
      PROXY_FORM=
      # It checks again on the release it installed, or on the one it kept.
      [ "$outcome" = 12 ] && reply=$(answered "$sid" 2.20) || reply=$(answered "$sid" 2.10)
      expected_lines=$((expected_lines + 1))
    done
    for sid in $(range "L$batch-" 1 10); do
      reply=$(answered "$sid" 1.10); expected_lines=$((expected_lines + 1))
      case $reply in *'####1.20%%%%2.20!!!!') ;; *) continue ;; esac
      legacy=$((legacy + 1))
      report "$sid" 1.10 1.20 legacy 11
    done
    wait_logged

    rm -rf "$work/before"
    mkdir "$work/before"
    cp -a "$server/conf" "$server/www" "$work/before/"
    local before_workers
    before_workers=$(workers)
    "$pack" rollout watch --max-failed 5 --min-reports 50 --reload "$server" >"$work/watch.out" 2>"$work/watch.err" ||
      fail "$name: watch failed after batch $batch: $(cat "$work/watch.err")"
    [ ! -s "$work/watch.err" ] || fail "$name: the watch complained: $(cat "$work/watch.err")"
    if [ "$halted_at" -ne 0 ]; then
      grep -qx 'rollout watch: halted: only installations that took the new release get it; nothing to watch' \
        "$work/watch.out" || fail "$name: after the halt: $(cat "$work/watch.out")"
      continue
    fi
    local failed=$((f40 + f42 + f50))
    local later_line="  later 2.20: $updated installations reported: $installed installed, $(failed_text $f40 $f42 $f50), $undone undone: $(percent $((failed + undone)) $updated) % failed or undone"
    local legacy_line="  legacy 1.20: $legacy installations reported: $legacy installed, 0 failed, 0 undone: 0.0 % failed or undone"
    grep -qxF "$later_line" "$work/watch.out" || fail "$name, batch $batch: not \"$later_line\" in: $(cat "$work/watch.out")"
    grep -qxF "$legacy_line" "$work/watch.out" || fail "$name, batch $batch: not \"$legacy_line\" in: $(cat "$work/watch.out")"
    echo "$name, batch $batch: later $updated reported, $((failed + undone)) failed or undone; legacy $legacy reported"
    if [ "$updated" -ge 50 ] && [ $(( (failed + undone) * 100 )) -ge $((5 * updated)) ]; then
      grep -q '^rollout watch: halted by rollout watch at ' "$work/watch.out" ||
        fail "$name, batch $batch: the bound is reached, but: $(cat "$work/watch.out")"
      halted_at=$batch
      # What rollout halt makes of the same folder: the same state, but the note.
      "$pack" rollout halt "$work/before" >/dev/null || fail "$name: rollout halt on the copy"
      [ "$(readlink "$work/before/conf/live")" = "$(readlink "$server/conf/live")" ] || fail "$name: another state"
      diff -r "$work/before/conf/live/" "$server/conf/live/" >"$work/halt.diff" || true
      [ "$(cat "$work/halt.diff")" = "Only in $server/conf/live/: rollout-watch-halt.txt" ] ||
        fail "$name: the watch's halt differs from rollout halt's: $(cat "$work/halt.diff")"
      "$pack" rollout status "$server" >"$work/status.out"
      grep -qF "${later_line#  }" "$work/status.out" || fail "$name: the status: $(cat "$work/status.out")"
      grep -qx 'rollout watch: nginx reloaded' "$work/watch.out" || fail "$name: not reloaded: $(cat "$work/watch.out")"
      # The reload has taken effect once every worker from before it has
      # ended: a new worker beside them is not enough.
      for _ in $(seq 200); do old_workers_left "$before_workers" || break; sleep 0.05; done
      ! old_workers_left "$before_workers" || fail "$name: nginx kept its old workers after the reload"
      [ -n "$(workers)" ] || fail "$name: nginx has no worker after the reload"
      echo "$name: halted after batch $batch: $(sed -n 's/^rollout watch: halted by rollout watch at [^:]*:[^:]*:[^:]*: //p' "$work/watch.out")"
    else
      grep -qx 'rollout watch: within the bound; nothing changed' "$work/watch.out" ||
        fail "$name, batch $batch: within the bound, but: $(cat "$work/watch.out")"
    fi
  done
  stop_nginx
  echo "$halted_at" >"$work/$name.halted_at"
}

population failing-10-percent 50 10 6
[ "$(cat "$work/failing-10-percent.halted_at")" -ne 0 ] || fail "the release failing 10 % was not halted"
population failing-half-a-percent 100 200 10
[ "$(cat "$work/failing-half-a-percent.halted_at")" -eq 0 ] || fail "the release failing 0.5 % was halted"
grep -q '^# quillmoor-rollout: rolling 100%$' "$work/failing-half-a-percent/conf/live/rollout.conf" ||
  fail "the release failing 0.5 % is not rolling out to all any more"
echo "rollout watch on the scripted populations: as expected"
