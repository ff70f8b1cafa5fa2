#!/bin/sh
# Prepares a folder from which nginx serves the updates (its prefix), with
# this folder's configuration, the packages' folder, logs and temporary
# files. Run it once per server, then copy the packages in and start nginx
# as the line printed at the end says; run it again with a new --reply to
# publish a release.
#
#   prepare-prefix.sh PREFIX [options]
#     --listen WHAT     the listen parameter, e.g. 127.0.0.1:8080 (default:
#                       the folder's listen.conf as it is, else 80)
#     --reply FILE      the reply of the version check, as written by
#                       `quillmoor-pack reply ... --nginx` (a signed release)
#     --status N        for an updater built without a key only: an unsigned
#     --legacy V        reply with this status and latest versions (each
#     --later V         default: as in the shipped reply.conf)
#
# The configuration is a state in conf/states/<N>/, made whole beside the
# live one and switched to with one rename of the link conf/live (README.md,
# "The server folder"): whenever this stops, nginx finds the folder as it
# was or as it is meant to be, never between. An existing prefix is updated:
# it gets a new state (a staged rollout in it ends), packages stay; one laid
# out before states takes this layout, conf/nginx.conf becoming a link last.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 PREFIX [--listen WHAT] [--reply FILE | --status N --legacy V --later V]" >&2; exit 2; }
prefix=$1
shift
listen="" reply="" status="" legacy="" later=""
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
if [ -n "$reply" ]; then
  [ -z "$status$legacy$later" ] || { echo "$0: --reply is signed; --status, --legacy and --later are not" >&2; exit 2; }
  grep -q '^return 200 "ret=' "$reply" || { echo "$0: $reply was not written by quillmoor-pack reply --nginx" >&2; exit 2; }
fi

conf=$prefix/conf
mkdir -p "$conf/states" "$prefix/logs" "$prefix/tmp" "$prefix/www/download/c007"
# nginx's workers run as an unprivileged user when started by root.
chmod 755 "$prefix" "$conf" "$conf/states" "$prefix/www" "$prefix/www/download" "$prefix/www/download/c007"

# One change at a time: quillmoor-pack rollout takes the same lock.
exec 9>>"$conf/.lock"
flock -n 9 || { echo "$0: another prepare-prefix.sh or quillmoor-pack rollout is changing $prefix; nothing was changed: run this again once it has ended" >&2; exit 1; }

# The live state: conf/live's, or conf/ itself in a folder laid out before
# states (conf/nginx.conf a plain file).
previous=""
live=$conf
if [ -L "$conf/nginx.conf" ]; then
  previous=$(readlink "$conf/live")
  live=$conf/$previous
  previous=${previous#states/}
fi

n=$(($(ls "$conf/states" | grep -E '^[1-9][0-9]{0,8}$' | sort -n | tail -n 1) + 1))
state=$conf/states/$n
# A state left half made by a run that was stopped is this script's own.
rm -rf "$state.new"
mkdir "$state.new"

# The shipped nginx.conf, including this state's files by their path.
sed -E "s#^([[:space:]]*include[[:space:]]+)(rollout|listen|reply)\.conf;#\1states/$n/\2.conf;#" \
  "$here/nginx.conf" >"$state.new/nginx.conf"
[ "$(grep -cE "^[[:space:]]*include[[:space:]]+states/$n/(rollout|listen|reply)\.conf;" "$state.new/nginx.conf")" = 3 ] ||
  { echo "$0: $here/nginx.conf does not include rollout.conf, listen.conf and reply.conf once each" >&2; exit 1; }
# No staged rollout until quillmoor-pack rollout publishes one; a rollout in
# an existing prefix ends here, as the reply written below answers everyone.
cp "$here/rollout.conf" "$state.new/rollout.conf"
if [ -n "$listen" ] || [ ! -f "$live/listen.conf" ]; then
  printf '# Written by prepare-prefix.sh.\nlisten %s;\n' "${listen:-80}" >"$state.new/listen.conf"
else
  cp "$live/listen.conf" "$state.new/listen.conf"
fi
if [ -n "$reply" ]; then
  cp "$reply" "$state.new/reply.conf"
else
  # The shipped unsigned reply, with the values given in place.
  shipped=$(sed -n 's/^return 200 "ret=\(.*\)####\(.*\)%%%%\(.*\)!!!!";$/\1 \2 \3/p' "$here/reply.conf")
  set -- $shipped
  printf '# Written by prepare-prefix.sh: an unsigned reply.\nreturn 200 "ret=%s####%s%%%%%%%%%s!!!!";\n' \
    "${status:-$1}" "${legacy:-$2}" "${later:-$3}" >"$state.new/reply.conf"
fi
chmod 755 "$state.new"
chmod 644 "$state.new"/*
sync "$state.new"/* "$state.new"
mv "$state.new" "$state"

# The switch: a new link renamed over conf/live. In a folder laid out before
# states, conf/live is read by nobody yet, conf/listen.conf turns to the same
# listen directives, and the rename of conf/nginx.conf is the switch.
relink() {  # NAME TARGET
  [ "$(readlink "$conf/$1" 2>/dev/null)" = "$2" ] && return
  rm -f "$conf/$1.new"
  ln -s "$2" "$conf/$1.new"
  mv -T "$conf/$1.new" "$conf/$1"
}
relink live "states/$n"
relink listen.conf live/listen.conf
relink nginx.conf live/nginx.conf

# What serves no more: states but this one and the one before (for an nginx
# not yet reloaded), and the release folders they do not name.
for old in "$conf/states"/*; do
  case ${old##*/} in "$n"|"$previous") ;; *) rm -rf "$old" ;; esac
done
named=$(cat "$conf/states"/*/rollout-releases.conf "$conf/rollout-releases.conf" 2>/dev/null |
  sed -n 's#^.*www/releases/\([^;]*\);.*$#\1#p')
for folder in "$prefix/www/releases"/* "$prefix/www/releases"/.new-*; do
  [ -e "$folder" ] || continue
  printf '%s\n' "$named" | grep -qxF "${folder##*/}" || rm -rf "$folder"
done
# The files of a folder laid out before states are read by nobody now.
rm -f "$conf/reply.conf" "$conf/rollout.conf" "$conf/rollout-releases.conf"

echo "nginx -p $prefix/ -c conf/nginx.conf -e logs/error.log"
