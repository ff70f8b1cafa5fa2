# The table of bench/wine_update_bench.sh from its samples, one line each
# of key=value (bench/wine_update_run.sh): per program the median, minimum
# and maximum of each figure, then the ratios i686/x86_64 pair by pair (the
# two samples of one repetition). `large` names the size of the added
# sample file in MiB (0: none).

function field(line, key,   pairs, kv, count, i) {
  count = split(line, pairs, " ")
  for (i = 1; i <= count; i++) { split(pairs[i], kv, "="); if (kv[1] == key) return kv[2] }
  return ""
}

# The median, "min" or "max" of values[1..count].
function figure(values, count, which,   v, i, j, t) {
  for (i = 1; i <= count; i++) v[i] = values[i]
  for (i = 2; i <= count; i++)
    for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
  if (which == "min") return v[1]
  if (which == "max") return v[count]
  return count % 2 ? v[(count + 1) / 2] : (v[count / 2] + v[count / 2 + 1]) / 2
}

function row(name, values, count, unit, format) {
  printf "  %-12s " format " " format " " format " %s\n", name, figure(values, count, "median"),
         figure(values, count, "min"), figure(values, count, "max"), unit
}

# The figures of sample k of a program, by name.
function take(arch, k) {
  figures[arch, k, "check"] = check_s[arch, k]
  figures[arch, k, "update"] = update_s[arch, k]
  figures[arch, k, "less 10 s"] = update_s[arch, k] - 10
  figures[arch, k, "less pauses"] = update_s[arch, k] - pauses[arch, k]
  figures[arch, k, "work"] = update_s[arch, k] - pauses[arch, k] - check_s[arch, k]
  figures[arch, k, "peak check"] = check_kib[arch, k] / 1024
  figures[arch, k, "peak update"] = update_kib[arch, k] / 1024
}

# The resident memory during the pause, when the sample read it: the whole
# process, or under qemu-i386 its parts and their sum.
function take_pause(line, arch, k,   guest, cache, emulator) {
  if (field(line, "process_kib") != "") {
    figures[arch, k, "pause whole"] = field(line, "process_kib") / 1024
    pause_rows[arch] = "pause whole"
  } else if (field(line, "guest_kib") != "") {
    guest = field(line, "guest_kib"); cache = field(line, "code_cache_kib"); emulator = field(line, "emulator_kib")
    figures[arch, k, "pause whole"] = (guest + cache + emulator) / 1024
    figures[arch, k, "pause guest"] = guest / 1024
    figures[arch, k, "pause code"] = cache / 1024
    figures[arch, k, "pause qemu"] = emulator / 1024
    pause_rows[arch] = "pause whole|pause guest|pause code|pause qemu"
  }
}

{
  arch = field($0, "arch")
  k = ++count[arch]
  check_s[arch, k] = field($0, "check_s")
  update_s[arch, k] = field($0, "update_s")
  check_kib[arch, k] = field($0, "check_kib")
  update_kib[arch, k] = field($0, "update_kib")
  pauses[arch, k] = 10 + field($0, "short_pauses") / 10
  gap[arch, k] = field($0, "pause_gap_s")
  bytes = field($0, "package_bytes")
  take(arch, k)
  take_pause($0, arch, k)
}

END {
  base = "check|update|less 10 s|less pauses|work|peak check|peak update"
  units["peak check"] = units["peak update"] = "MiB"
  units["pause whole"] = units["pause guest"] = units["pause code"] = units["pause qemu"] = "MiB"
  printf "package %d bytes (%s); median, min, max of %d runs of each program\n", bytes,
         (large > 0 ? "the sample update and a file of " large " MiB of random bytes" : "the sample update"),
         count["x86_64"]
  split("x86_64 i686", archs, " ")
  for (a = 1; a <= 2; a++) {
    arch = archs[a]
    n = count[arch]
    for (k = 1; k <= n; k++) gaps[k] = gap[arch, k]
    printf "%s (fixed pauses %.1f s; the log shows %d to %d s at the 10 s pause)\n", arch, pauses[arch, 1],
           figure(gaps, n, "min"), figure(gaps, n, "max")
    rows = split(base ((arch in pause_rows) ? "|" pause_rows[arch] : ""), names, "|")
    for (f = 1; f <= rows; f++) {
      for (k = 1; k <= n; k++) values[k] = figures[arch, k, names[f]]
      medians[arch, names[f]] = figure(values, n, "median")
      row(names[f], values, n, (names[f] in units) ? units[names[f]] : "s", (names[f] in units) ? "%8.1f" : "%8.2f")
    }
  }
  n = count["x86_64"] < count["i686"] ? count["x86_64"] : count["i686"]
  print "i686 / x86_64, pair by pair (work: the ratio of the medians, as its pairs can be near zero)"
  rows = split(base (("x86_64" in pause_rows && "i686" in pause_rows) ? "|pause whole" : ""), names, "|")
  for (f = 1; f <= rows; f++) {
    if (names[f] == "work") {
      printf "  %-12s %8.2f\n", "work", medians["i686", "work"] / medians["x86_64", "work"]
      continue
    }
    for (k = 1; k <= n; k++) values[k] = figures["i686", k, names[f]] / figures["x86_64", k, names[f]]
    row(names[f], values, n, "", "%8.2f")
  }
}
