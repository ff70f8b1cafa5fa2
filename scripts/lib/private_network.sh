# A network namespace of its own, with only the loopback interface, brought
# up: port 80 of 127.0.0.1 is free there whatever the machine runs, fixed
# ports meet nothing else, and nothing outside can answer or be reached.
# Every process started inside lives and dies in that namespace.
#
#   source scripts/lib/private_network.sh
#   private_network_exec COMMAND...      runs COMMAND inside (exec: never returns)
#   private_network_enter SCRIPT ARGS... runs the calling script again inside,
#                                        with a mount namespace of its own too;
#                                        returns at once when already inside
#   private_network_map_host HOST        inside: HOST answers as 127.0.0.1
#
# Needs root, or unprivileged user namespaces as the fallback (the calling
# user is then root of the namespaces only).

# The namespaces a run can make here: as root, or else through a user
# namespace of its own, which maps the user to root inside it.
private_network_unshare_options() {
  local extra=("$@")
  if unshare --net "${extra[@]}" true 2>/dev/null; then
    printf '%s\n' --net "${extra[@]}"
  else
    printf '%s\n' --user --map-root-user --net "${extra[@]}"
  fi
}

private_network_exec() {
  command -v unshare >/dev/null || { echo "unshare not found (util-linux)" >&2; exit 1; }
  local options
  mapfile -t options < <(private_network_unshare_options)
  exec unshare "${options[@]}" -- sh -c 'ip link set lo up && exec "$@"' private-network "$@"
}

# The marker QM_PRIVATE_NETWORK holds the process id of the script that
# entered: unshare execs in place, so the script keeps its id, and a child
# started inside with the marker inherited does not take itself for the
# script. Processes of one run carry the marker, which tells them apart
# from any other run's.
private_network_enter() {
  local script=$1
  shift
  if [ "${QM_PRIVATE_NETWORK:-}" != "$$" ]; then
    command -v unshare >/dev/null || { echo "unshare not found (util-linux)" >&2; exit 1; }
    local options
    mapfile -t options < <(private_network_unshare_options --mount)
    QM_PRIVATE_NETWORK=$$ exec unshare "${options[@]}" -- bash "$script" "$@"
  fi
  ip link set lo up 2>/dev/null || { echo "cannot bring up the loopback interface (iproute2)" >&2; return 1; }
}

# Inside the namespaces: HOST resolves to 127.0.0.1 (an address needs
# nothing). A hosts file is bind-mounted over /etc/hosts of this mount
# namespace only; programs that resolve through the host's resolver, Wine
# among them, read it unchanged.
private_network_map_host() {
  local host=$1 hosts
  [[ "$host" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] && return 0
  hosts=$(mktemp) || { echo "cannot make a hosts file" >&2; return 1; }
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost\n127.0.0.1\t%s\n' "$host" >"$hosts"
  chmod 644 "$hosts"
  if ! mount --bind "$hosts" /etc/hosts; then
    rm -f "$hosts"
    echo "cannot bind-mount a hosts file over /etc/hosts" >&2
    return 1
  fi
  rm -f "$hosts"
  [ "$(getent hosts "$host" | awk '{ print $1; exit }')" = 127.0.0.1 ] ||
    { echo "$host does not resolve to 127.0.0.1 inside the private namespace" >&2; return 1; }
}

# Waits at most `tenths` tenths of a second for a TCP port of 127.0.0.1 to
# accept connections, while the process `pid` that should open it lives.
private_network_wait_listening() {
  local port=$1 pid=$2 tenths=$3 _
  for _ in $(seq 1 "$tenths"); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}
