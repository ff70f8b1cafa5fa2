#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only the loopback
# interface up (scripts/lib/private_network.sh), so that a test can serve
# port 80 on 127.0.0.1 and pick fixed ports without meeting anything else on
# the machine. Every process the test starts lives and dies in that
# namespace.
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib/private_network.sh"
private_network_exec "$@"
