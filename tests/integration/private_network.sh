#!/bin/sh
# Runs a command in a network namespace of its own with only the loopback
# interface up, so that a test can serve port 80 on 127.0.0.1 and pick fixed
# ports without meeting anything else on the machine. Needs root (or a user
# namespace that allows it). Every process the test starts lives and dies in
# that namespace.
exec unshare --net sh -c 'ip link set lo up && exec "$@"' private-network "$@"
