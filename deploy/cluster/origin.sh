#!/bin/sh
# Stops or starts one origin of a cluster that start-cluster.sh made.
#   origin.sh start WORK_FOLDER I    start origin I (its nginx, daemonised)
#   origin.sh kill  WORK_FOLDER I    end it at once, as a machine that is
#                                    lost: SIGKILL to its master and workers
#   origin.sh stop  WORK_FOLDER I    end it as a maker would (nginx -s stop)
set -eu
[ $# -eq 3 ] || { echo "usage: $0 start|kill|stop WORK_FOLDER I" >&2; exit 2; }
action=$1 prefix=$2/origin-$3
[ -d "$prefix/conf" ] || { echo "$0: no origin $3 in $2" >&2; exit 2; }
pidfile=$prefix/logs/nginx.pid
case $action in
  start)
    nginx -p "$prefix/" -c conf/nginx.conf -e logs/error.log
    ;;
  kill)
    [ -f "$pidfile" ] || { echo "$0: origin $3 is not running" >&2; exit 1; }
    master=$(cat "$pidfile")
    workers=$(cat "/proc/$master/task/$master/children" 2>/dev/null || true)
    kill -KILL "$master" $workers
    # A killed nginx leaves its pid file; the next start writes a new one.
    rm -f "$pidfile"
    ;;
  stop)
    [ ! -f "$pidfile" ] || nginx -p "$prefix/" -c conf/nginx.conf -e logs/error.log -s stop
    ;;
  *) echo "$0: unknown action $action" >&2; exit 2 ;;
esac
