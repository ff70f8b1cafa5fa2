# Squid as a company's proxy for the end-to-end tests, configured as the
# integration tests configure it (tests/integration/squid.conf.in): on
# 127.0.0.1:3128, forwarding only for a user who signed in with Basic
# (basic_ncsa_auth, one user) and, where asked, NTLM first (Squid's test
# helper, ntlm_fake_auth, which takes any NTLM user) or Negotiate first
# (negotiate_kerberos_auth with the service's keytab, against the run's
# KDC: tests/e2e/lib/kdc.sh). Run as the system's proxy user, which owns
# its folder; stopped with the run's background. And the answers a person
# gives the updater's sign-in box when such a proxy asks.

# e2e_start_squid <folder> <user> <password> [ntlm | negotiate <keytab> <principal>]
e2e_start_squid() {
  local dir=$1 user=$2 password=$3 first=${4:-} auth=""
  mkdir -p "$dir"
  htpasswd -b -c -m "$dir/passwd" "$user" "$password" >/dev/null 2>&1 || e2e_fail "htpasswd failed"
  if [ "$first" = ntlm ]; then
    auth="auth_param ntlm program /usr/lib/squid/ntlm_fake_auth
auth_param ntlm children 1
"
  elif [ "$first" = negotiate ]; then
    cp "$5" "$dir/http.keytab"
    auth="auth_param negotiate program /usr/lib/squid/negotiate_kerberos_auth -k $dir/http.keytab -s $6
auth_param negotiate children 1
"
  fi
  chown -R proxy:proxy "$dir" || e2e_fail "no user \"proxy\" for Squid (run scripts/setup.sh)"
  auth+="auth_param basic program /usr/lib/squid/basic_ncsa_auth $dir/passwd
auth_param basic children 1
auth_param basic realm Durvane updates
auth_param basic credentialsttl 1 minute"
  local access="acl authenticated proxy_auth REQUIRED
http_access deny !loopback
http_access allow authenticated
http_access deny all"
  awk -v port=3128 -v dir="$dir" -v user=proxy -v auth="$auth" -v access="$access" '
    { gsub(/@PORT@/, port); gsub(/@DIR@/, dir); gsub(/@USER@/, user); gsub(/@AUTH@/, auth); gsub(/@ACCESS@/, access); print }
  ' "$E2E_ROOT/tests/integration/squid.conf.in" >"$dir/squid.conf"
  squid -N -f "$dir/squid.conf" >"$E2E_OUT/squid-console.log" 2>&1 &
  E2E_BACKGROUND_PIDS+=("$!")
  private_network_wait_listening 3128 "$!" 300 || e2e_fail "Squid does not listen on 127.0.0.1:3128"
}

# Waits up to 10 s for Squid's access log to hold at least `count` lines
# matching the pattern: Squid writes a line some time after its reply.
e2e_wait_squid_log() {
  local dir=$1 pattern=$2 count=$3 _
  for _ in $(seq 1 100); do
    [ "$(grep -c -- "$pattern" "$dir/access.log" 2>/dev/null)" -ge "$count" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits at most `seconds` for the proxy's sign-in box (its caption given)
# and reads it into `file` (the driver's wait-box output); the screenshot is
# named `shot`, or no_<shot> when no box came.
e2e_wait_sign_in_box() {
  local caption=$1 file=$2 seconds=$3 shot=$4
  e2e_driver wait-box "$caption" $((seconds * 1000)) >"$file" ||
    { e2e_screenshot "no_$shot"; e2e_fail "no sign-in box \"$caption\" within $seconds s"; }
  e2e_screenshot "$shot"
}

# Types a name and a password into the sign-in box's two fields.
e2e_type_sign_in() {
  local caption=$1 user=$2 password=$3
  e2e_driver type "$caption" 0 "$user" >/dev/null || e2e_fail "cannot type the name"
  e2e_driver type "$caption" 1 "$password" >/dev/null || e2e_fail "cannot type the password"
}
