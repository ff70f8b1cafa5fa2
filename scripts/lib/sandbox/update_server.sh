# The update server of the sandbox: nginx with the maker's configuration
# (scripts/lib/nginx_server.sh) on 127.0.0.1:80 inside a private network
# (scripts/lib/private_network.sh), answering the version check with a
# release signed as the maker signs one (scripts/lib/release_signing.sh).

source "$E2E_ROOT/scripts/lib/private_network.sh"
source "$E2E_ROOT/scripts/lib/nginx_server.sh"
source "$E2E_ROOT/scripts/lib/release_signing.sh"

# The program reaches its update server on port 80 of the host it was built
# for: 127.0.0.1 in the test builds, the maker's host name in the shipped
# one. A run that serves updates runs whole (X server, Wine, nginx) in a
# network namespace of its own: port 80 is free there, and nothing else on
# the machine can answer or be reached. A mount namespace of its own lets it
# name the host in its own /etc/hosts as 127.0.0.1, so the shipped program
# runs exactly as built: Wine resolves names through the host's resolver,
# which reads that file. Call it first, with the script's arguments: the
# script runs again inside the namespaces. Needs root, or user namespaces
# as the fallback.
e2e_enter_private_network() {
  private_network_enter "$0" "$@" || e2e_fail "cannot enter a private network"
  E2E_UPDATE_HOST=$(e2e_program_update_host)
  [ -n "$E2E_UPDATE_HOST" ] ||
    e2e_fail "cannot tell which host $QM_EXE aims at (no QUILLMOOR_UPDATE_HOST in its build's CMakeCache.txt)"
  e2e_map_update_host "$E2E_UPDATE_HOST"
}

# Inside the private namespaces: the host name answers as 127.0.0.1.
e2e_map_update_host() {
  private_network_map_host "$1" || e2e_fail "cannot name $1 as 127.0.0.1 in the private network"
}

# The update server host the program under test was built for, from its
# build's settings; empty when they cannot be found.
e2e_program_update_host() {
  sed -n 's/^QUILLMOOR_UPDATE_HOST:[A-Z]*=//p' "$(dirname "$QM_EXE")/../CMakeCache.txt" 2>/dev/null |
    head -n 1
}

# The key the test builds require (QUILLMOOR_UPDATE_KEY of the presets), and
# the serial of every release a run signs.
E2E_SIGNING_KEY=${E2E_SIGNING_KEY:-$RELEASE_TESTS_KEY}
E2E_SERIAL=1000
# The fingerprint that key's updaters record beside the serial they accepted.
E2E_SIGNING_FINGERPRINT=$(release_key_fingerprint "$RELEASE_TESTS_PUBLIC_KEY")

# The version reply of a release signed as a maker signs it, in the form
# conf/reply.conf takes: these latest versions and the packages given (files
# named as the server names them); a group without a package in this run is
# signed over a placeholder that is never served. Sets E2E_REPLY_BYTES.
e2e_sign_release() {
  local legacy=$1 later=$2 out=$3 package
  shift 3
  local legacy_file="$E2E_TEST_WORK/no-package" later_file="$E2E_TEST_WORK/no-package"
  printf 'no package of this group in this test\n' >"$E2E_TEST_WORK/no-package"
  for package in "$@"; do
    case ${package##*/} in
      DW1006.DL) legacy_file=$package ;;
      DW1007B.DL) later_file=$package ;;
    esac
  done
  release_sign "$E2E_SIGNING_KEY" "$E2E_OUT/signing" "$out" --status 0 --legacy "$legacy=$legacy_file" \
    --later "$later=$later_file" --serial "$E2E_SERIAL" --nginx >>"$E2E_OUT/pack.log" 2>&1 ||
    e2e_fail "quillmoor-pack could not sign the release; see $E2E_OUT/pack.log"
  E2E_REPLY_BYTES=$(release_reply_body "$out" | wc -c)
}

# nginx with the maker's configuration on 127.0.0.1:80, answering the version
# check with a signed release of these latest versions and serving the
# packages given (files named as the server names them: DW1006.DL,
# DW1007B.DL). It runs in the foreground as one process, so the run owns it
# by its id.
E2E_SERVER=""
e2e_start_update_server() {
  local legacy=$1 later=$2 package
  shift 2
  command -v nginx >/dev/null || e2e_fail "nginx not found (run scripts/setup.sh)"
  E2E_SERVER="$E2E_TEST_WORK/server"
  e2e_sign_release "$legacy" "$later" "$E2E_TEST_WORK/reply.conf" "$@"
  # A run may change the signed reply on its way (a sed script).
  if [ -n "${E2E_REPLY_EDIT:-}" ]; then sed -i -e "$E2E_REPLY_EDIT" "$E2E_TEST_WORK/reply.conf"; fi
  nginx_prepare "$E2E_SERVER" --reply "$E2E_TEST_WORK/reply.conf" >"$E2E_OUT/server-prepare.log" 2>&1 ||
    e2e_fail "prepare-prefix.sh failed; see $E2E_OUT/server-prepare.log"
  for package in "$@"; do
    install -m 644 "$package" "$E2E_SERVER/www/download/c007/" || e2e_fail "cannot publish $package"
  done
  # Loopback delivers a package in a blink; a bounded rate keeps the
  # progress window up for about two seconds, so that it can be seen and
  # photographed (nginx lets the first second's share go at once). Everything
  # else is the maker's configuration as shipped. A run that times the
  # download leaves the rate as shipped (E2E_FULL_SPEED_DOWNLOAD=1).
  if [ $# -gt 0 ] && [ "${E2E_FULL_SPEED_DOWNLOAD:-0}" != 1 ]; then
    local largest
    largest=$(stat -c %s "$@" | sort -n | tail -n 1)
    printf '# Added for the end-to-end runs: a download of about two seconds.\nlimit_rate %s;\n' \
      "$((largest / 3 + 1))" >>"$E2E_SERVER/conf/listen.conf"
  fi
  nginx_start "$E2E_SERVER" "$E2E_OUT/nginx-console.log" one-process || e2e_fail "nginx did not start"
  nginx_wait_listening 100 || e2e_fail "nginx does not listen on 127.0.0.1:80; see $E2E_OUT/nginx-console.log"
}

# Stops nginx; its logs stay with the artifacts, its folder goes with the work.
e2e_stop_update_server() {
  nginx_stop
  if [ -n "$E2E_SERVER" ] && [ -d "$E2E_SERVER/logs" ] && [ -n "$E2E_OUT" ]; then
    cp "$E2E_SERVER"/logs/*.log "$E2E_OUT/" 2>/dev/null
  fi
  return 0
}

# The update of `version` for a legacy or later system: the release folder
# ($E2E_TEST_WORK/release) from the newer sample content, its package built
# by quillmoor-pack under the server's name, and nginx serving it with the
# latest versions 1.10 (legacy) and 2.10 (later).
e2e_serve_update() {
  local system=$1 version=$2 package=DW1006.DL
  [ "$system" = later ] && package=DW1007B.DL
  e2e_release_folder "$E2E_SAMPLES/newer" "$system" "$version" "$E2E_TEST_WORK/release"
  e2e_build_package "$system" "$E2E_TEST_WORK/release" "$E2E_TEST_WORK/$package"
  e2e_start_update_server 1.10 2.10 "$E2E_TEST_WORK/$package"
}

# Requests the server has answered, as "request status bytes" lines.
e2e_server_requests() {
  sed -n 's/^[^"]*"\([^"]*\)" \([0-9]*\) \([0-9]*\).*/\1 \2 \3/p' "$E2E_SERVER/logs/access.log" 2>/dev/null
}
