# A Kerberos realm of the run's own (MIT krb5's KDC from krb5-kdc), on
# 127.0.0.1:88 of the private network: a user with a password, a service
# principal for the proxy with its keytab, and the user's tickets in a
# credentials cache of the run, as a domain logon would leave them. Nothing
# of it reads or writes the machine's own Kerberos files: KRB5_CONFIG,
# KRB5_KDC_PROFILE and KRB5CCNAME point into the folder, and are exported
# so that Squid's helper and Wine's Kerberos find them.

E2E_REALM=QUILLMOOR.TEST

# e2e_start_kdc <folder> <user> <password> <service principal>
e2e_start_kdc() {
  local dir=$1 user=$2 password=$3 service=$4
  mkdir -p "$dir"
  cat >"$dir/krb5.conf" <<CONF
[libdefaults]
  default_realm = $E2E_REALM
  dns_lookup_kdc = false
  dns_lookup_realm = false
  rdns = false
  dns_canonicalize_hostname = false
[realms]
  $E2E_REALM = {
    kdc = 127.0.0.1:88
  }
[domain_realm]
  127.0.0.1 = $E2E_REALM
CONF
  cat >"$dir/kdc.conf" <<CONF
[kdcdefaults]
  kdc_ports = 88
  kdc_tcp_ports = 88
[realms]
  $E2E_REALM = {
    database_name = $dir/principal
    key_stash_file = $dir/stash
    acl_file = $dir/kadm5.acl
  }
[logging]
  kdc = FILE:$dir/kdc.log
CONF
  : >"$dir/kadm5.acl"
  export KRB5_CONFIG="$dir/krb5.conf" KRB5_KDC_PROFILE="$dir/kdc.conf" KRB5CCNAME="FILE:$dir/ccache"
  command -v krb5kdc >/dev/null || e2e_fail "krb5kdc not found (run scripts/setup.sh)"
  kdb5_util -r "$E2E_REALM" create -s -P "master-$RANDOM$RANDOM" >"$E2E_OUT/kdc-setup.log" 2>&1 ||
    e2e_fail "kdb5_util could not make the realm (see $E2E_OUT/kdc-setup.log)"
  {
    kadmin.local -r "$E2E_REALM" -q "addprinc -pw $password $user" &&
      kadmin.local -r "$E2E_REALM" -q "addprinc -randkey $service" &&
      kadmin.local -r "$E2E_REALM" -q "ktadd -k $dir/service.keytab $service"
  } >>"$E2E_OUT/kdc-setup.log" 2>&1 || e2e_fail "kadmin.local failed (see $E2E_OUT/kdc-setup.log)"
  krb5kdc -n >"$E2E_OUT/kdc-console.log" 2>&1 &
  E2E_BACKGROUND_PIDS+=("$!")
  private_network_wait_listening 88 "$!" 100 || e2e_fail "the KDC does not listen on 127.0.0.1:88"
  printf '%s\n' "$password" | kinit "$user@$E2E_REALM" >>"$E2E_OUT/kdc-setup.log" 2>&1 ||
    e2e_fail "kinit failed (see $E2E_OUT/kdc-setup.log)"
}
