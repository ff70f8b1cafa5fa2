# What holds the resident memory of a running program's process, for
# bench/wine_update_run.sh. A process that qemu-i386 runs (the i686 program
# where the kernel runs no 32-bit code) is split three ways:
#   guest         what the emulated program maps: its own code and data,
#                 32-bit Wine and its libraries (below 4 GiB, where qemu
#                 places a 32-bit guest on this host)
#   code_cache    the emulator's cache of translated code (its anonymous
#                 mapping that is writable and executable at once)
#   emulator      the rest: qemu's own code, heap and tables
# Any other process is one figure, its resident size.
#
#   source bench/resident_split.sh
#   resident_split PID     prints "guest_kib=.. code_cache_kib=.. emulator_kib=.."
#                          or "process_kib=.."

resident_split() {
  local pid=$1
  case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in
    */qemu-*)
      awk '
        /^[0-9a-f]+-[0-9a-f]+ / { split($1, range, "-"); below4g = length(range[1]) <= 8; perms = $2; anonymous = NF < 6 }
        /^Rss:/ {
          if (below4g) guest += $2
          else if (perms == "rwxp" && anonymous) cache += $2
          else emulator += $2
        }
        END { printf "guest_kib=%d code_cache_kib=%d emulator_kib=%d\n", guest, cache, emulator }' "/proc/$pid/smaps"
      ;;
    *) awk '/^VmRSS:/ { print "process_kib=" $2 }' "/proc/$pid/status" ;;
  esac
}
