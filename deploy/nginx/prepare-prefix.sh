#!/bin/sh
# Prepares a folder from which nginx serves the updates (its prefix), with
# this folder's configuration in conf/, the packages' folder, logs and
# temporary files. Run it once per server, then copy the packages in and
# start nginx as the line printed at the end says.
#
#   prepare-prefix.sh PREFIX [options]
#     --listen WHAT     the listen parameter (default: 80), e.g. 127.0.0.1:8080
#     --reply FILE      the reply of the version check, as written by
#                       `quillmoor-pack reply ... --nginx` (a signed release)
#     --status N        for an updater built without a key only: an unsigned
#     --legacy V        reply with this status and latest versions (each
#     --later V         default: as in the shipped reply.conf)
#
# An existing prefix is updated: its conf/ is rewritten (a staged rollout in
# it ends), packages stay.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 PREFIX [--listen WHAT] [--reply FILE | --status N --legacy V --later V]" >&2; exit 2; }
prefix=$1
shift
listen=80
reply="" status="" legacy="" later=""
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; exit 2; }
  case $1 in
    --listen) listen=$2 ;;
    --reply) reply=$2 ;;
    --status) status=$2 ;;
    --legacy) legacy=$2 ;;
    --later) later=$2 ;;
    *) echo "$0: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

# Values end up inside nginx strings: refuse what would break them.
for value in "$listen" "$status" "$legacy" "$later"; do
  case $value in
    *'"'*|*';'*|*'\'*|*'$'*|*'{'*|*'}'*|*'|'*|*'&'*|*'#'*|*'%'*|*'!'*|*' '*)
      echo "$0: value not allowed: $value" >&2; exit 2 ;;
  esac
done

mkdir -p "$prefix/conf" "$prefix/logs" "$prefix/tmp" "$prefix/www/download/c007"
# nginx's workers run as an unprivileged user when started by root.
chmod 755 "$prefix" "$prefix/www" "$prefix/www/download" "$prefix/www/download/c007"

cp "$here/nginx.conf" "$prefix/conf/nginx.conf"
# No staged rollout until quillmoor-pack rollout publishes one; a rollout in
# an existing prefix ends here, as the reply written below answers everyone.
cp "$here/rollout.conf" "$prefix/conf/rollout.conf"
rm -f "$prefix/conf/rollout-releases.conf"
printf '# Written by prepare-prefix.sh.\nlisten %s;\n' "$listen" > "$prefix/conf/listen.conf"

if [ -n "$reply" ]; then
  [ -z "$status$legacy$later" ] || { echo "$0: --reply is signed; --status, --legacy and --later are not" >&2; exit 2; }
  grep -q '^return 200 "ret=' "$reply" || { echo "$0: $reply was not written by quillmoor-pack reply --nginx" >&2; exit 2; }
  cp "$reply" "$prefix/conf/reply.conf.new" && mv "$prefix/conf/reply.conf.new" "$prefix/conf/reply.conf"
else
  # The shipped unsigned reply, with the values given in place.
  shipped=$(sed -n 's/^return 200 "ret=\(.*\)####\(.*\)%%%%\(.*\)!!!!";$/\1 \2 \3/p' "$here/reply.conf")
  set -- $shipped
  printf '# Written by prepare-prefix.sh: an unsigned reply.\nreturn 200 "ret=%s####%s%%%%%%%%%s!!!!";\n' \
    "${status:-$1}" "${legacy:-$2}" "${later:-$3}" > "$prefix/conf/reply.conf"
fi

echo "nginx -p $prefix/ -c conf/nginx.conf -e logs/error.log"
