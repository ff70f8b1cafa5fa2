#!/bin/sh
# Prepares a folder from which nginx serves the updates (its prefix), with
# this folder's configuration in conf/, the packages' folder, logs and
# temporary files. Run it once per server, then copy the packages in and
# start nginx as the line printed at the end says.
#
#   prepare-prefix.sh PREFIX [options]
#     --listen WHAT     the listen parameter (default: 80), e.g. 127.0.0.1:8080
#     --status N        the status of the version check (default: as shipped)
#     --legacy V        latest version for legacy systems (default: as shipped)
#     --later V         latest version for later systems (default: as shipped)
#
# An existing prefix is updated: its conf/ is rewritten, packages stay.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 PREFIX [--listen WHAT] [--status N] [--legacy V] [--later V]" >&2; exit 2; }
prefix=$1
shift
listen=80
status="" legacy="" later=""
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; exit 2; }
  case $1 in
    --listen) listen=$2 ;;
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
printf '# Written by prepare-prefix.sh.\nlisten %s;\n' "$listen" > "$prefix/conf/listen.conf"

# versions.conf as shipped, with the values given replaced in place.
set_value() {  # name value
  sed -i "s|^\(set \$$1 *\).*;|\1\"$2\";|" "$prefix/conf/versions.conf"
}
cp "$here/versions.conf" "$prefix/conf/versions.conf"
[ -z "$status" ] || set_value quillmoor_status "$status"
[ -z "$legacy" ] || set_value quillmoor_legacy_latest "$legacy"
[ -z "$later" ] || set_value quillmoor_later_latest "$later"

echo "nginx -p $prefix/ -c conf/nginx.conf -e logs/error.log"
