# Releases signed as the maker signs them, with quillmoor-pack and a key of
# tests/keys: the test, benchmark and demo builds carry the public half of
# tests/keys/private.pem and install only what it signed.
#
#   source scripts/lib/release_signing.sh
#   release_sign KEY KEY_FOLDER OUT [quillmoor-pack reply options]
#   release_reply_body REPLY_CONF      the body nginx sends for a reply.conf
#   release_key_fingerprint PUBLIC_PEM what an updater records beside a serial
#
# QM_PACK names the tool (default: build/native/tools/pack/quillmoor-pack).

release_lib_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
RELEASE_TESTS_KEY=$release_lib_root/tests/keys/private.pem
RELEASE_TESTS_PUBLIC_KEY=$release_lib_root/tests/keys/public.pem

release_pack_tool() { printf '%s' "${QM_PACK:-$release_lib_root/build/native/tools/pack/quillmoor-pack}"; }

# Signs with a copy of KEY in KEY_FOLDER: the tool records the last serial a
# key signed beside the key, and that record belongs to the run, not to the
# sources. The options are those of `quillmoor-pack reply` (--status,
# --legacy, --later, --serial, --nginx); OUT is what it writes.
release_sign() {
  local key=$1 folder=$2 out=$3 pack
  shift 3
  pack=$(release_pack_tool)
  [ -x "$pack" ] || { echo "missing $pack (build the native preset first)" >&2; return 1; }
  local copy="$folder/${key##*/}"
  if [ ! -f "$copy" ]; then
    mkdir -p "$folder" && install -m 600 "$key" "$copy" || return 1
  fi
  "$pack" reply --key "$copy" "$@" -o "$out"
}

# The reply's body as the server sends it, from the nginx form of a reply
# (`return 200 "...";`, with the body's line ends escaped).
release_reply_body() {
  local conf=$1
  printf '%b' "$(sed -n 's/^return 200 "\(.*\)";$/\1/p' "$conf")"
}

release_key_fingerprint() {
  python3 "$release_lib_root/cmake/embed_update_key.py" --fingerprint "$1"
}
