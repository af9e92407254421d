#!/usr/bin/env bash
# Measures two builds side by side in one run, for what reading pictures in a process of their
# own costs and saves: the command line's start, its runs on a seal's bytes and on a seal
# picture, a seal picture verified in a long-running process, the peak memory, and pictures read
# on 8 threads at once.
#
#   bench-reader.sh OLD NEW
#
# OLD and NEW are each a Release build folder of this project configured with -DKORV_BENCH=ON
# (its targets are brought up to date), or a git revision, exported with `git archive` and built
# in Release in the output folder. Output folder: KORV_BENCH_READER_DIR (default
# build-bench-reader; relative to the project's root, as the folders of scripts/bench.sh).
#
# Each build gets its tree's own offline demonstration (its scripts/demo.sh, run with the build
# as KORV_DEMO_BUILD_DIR: the kit in <build>/demo/testkit, the cache folder, seal.png; it
# configures the folder with -DKORV_BUILD_TESTS=OFF) and the test kit its benchmark reads
# (<build>/testkit). Then, old and new alternating run by run:
#
#   1. korvTavroVerifCLI -h, median of CLI_RUNS runs each (default 10)
#   2. the command line on the demo kit's ISO seal file (-f seal/iso-KT01.bin, the demo's cache
#      and LoTL), median of CLI_RUNS                             target: new at most 0.5 x old
#   3. the same on the demo's seal.png, median of PICTURE_RUNS (default 30)
#                                                                target: new at most 1.25 x old
#   4. Picture/Verify of korvTavroBench, the kit seal verified from a PNG in a long-running
#      process, wall time: each build's korvTavroBench run BENCH_REPETITIONS times (default 5),
#      BENCH_MIN_TIME seconds a row (default 1), the median taken
#                                                                target: new at most 1.05 x old
#   5. peak memory of the command line on seal.png under GNU time (/usr/bin/time -f %M): the
#      larger of the program's peak and that of its reaped reader process, not their sum;
#      median of 3
#   6. Picture/Threads of korvTavroBench: pictures per second on 8 threads against 1
#                                                                target: new at least 6 x
#      (a benchmark without that row shows "-")
# Under the table: rows 1 to 3 in CPU time (the program and its reaped children: less noisy on a
# busy machine, but it leaves out waiting, e.g. for a reader to start); the shared libraries the
# command line loads (ldd) and the dynamic loader's own start-up time for -h (LD_DEBUG=statistics;
# the libraries' constructors not included); the libraries of the reader process where the build
# has one (korvTavroPictureReader).
#
# Every run is checked: the seal's nine checks Ok on the first run of each, exit status 0 on
# every run. KORVTAVRO_READER and KORVTAVRO_READER_LIMITS are removed from the environment, so
# that each build runs its own reader with its defaults.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 OLD NEW   (each a Release build folder or a git revision)" >&2; exit 2; }
# A build folder named relative to where the script was started from.
given=()
for what in "$@"; do
  if [ -d "$what" ]; then given+=("$(cd "$what" && pwd)"); else given+=("$what"); fi
done
cd "$(dirname "$0")/.."

out=$(mkdir -p "${KORV_BENCH_READER_DIR:-build-bench-reader}" && cd "${KORV_BENCH_READER_DIR:-build-bench-reader}" && pwd)
jobs=${BENCH_JOBS:-$(nproc)}
unset KORVTAVRO_READER KORVTAVRO_READER_LIMITS KORV_KIT_BASE_URL

bash scripts/install-deps.sh

cache_value() {  # cache_value BUILD NAME: a value of BUILD's CMakeCache.txt
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# Prints the absolute build folder of OLD or NEW, building it from a revision when it is one.
build_folder() {
  local what=$1 label=$2
  if [ -f "$what/CMakeCache.txt" ]; then
    (cd "$what" && pwd)
    return
  fi
  local commit
  commit=$(git rev-parse --verify -q "$what^{commit}") ||
    { echo "$label: $what is neither a build folder nor a git revision" >&2; exit 2; }
  local source=$out/source-$label build=$out/build-$label
  if [ "$(cat "$source/.revision" 2>/dev/null)" != "$commit" ]; then
    echo "Exporting $what ($commit) into $source ..." >&2
    rm -rf "$source"
    mkdir -p "$source"
    git archive --format=tar "$commit" | tar -x -C "$source"
    echo "$commit" >"$source/.revision"
  fi
  echo "Configuring $label in $build ..." >&2
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORV_BUILD_TESTS=OFF -DKORV_BENCH=ON \
    >"$out/$label-configure.log" 2>&1 || { tail -n 40 "$out/$label-configure.log" >&2; exit 1; }
  echo "$build"
}

old=$(build_folder "${given[0]}" old)
new=$(build_folder "${given[1]}" new)

# Brings a build's programs up to date, then makes its demonstration and its benchmark's kit.
prepare() {
  local build=$1 label=$2 source
  source=$(cache_value "$build" CMAKE_HOME_DIRECTORY)
  [ "$(cache_value "$build" CMAKE_BUILD_TYPE)" = Release ] || { echo "$label: $build is not a Release build" >&2; exit 1; }
  [ "$(cache_value "$build" KORV_BENCH)" = ON ] || { echo "$label: $build is not configured with -DKORV_BENCH=ON" >&2; exit 1; }
  local targets=(korvTavroVerifCLI korvTavroBench)
  # The reader process, in a build that has one (Makefile and Ninja list targets differently).
  if grep -qE '(^|[. ])korvTavroPictureReader(:|$)' <<<"$(cmake --build "$build" --target help 2>/dev/null || true)"; then
    targets+=(korvTavroPictureReader)
  fi
  echo "Building ${targets[*]} of $label in $build ..." >&2
  cmake --build "$build" -j"$jobs" --target "${targets[@]}" >"$out/$label-build.log" 2>&1 ||
    { tail -n 40 "$out/$label-build.log" >&2; echo "build failed, see $out/$label-build.log" >&2; exit 1; }
  echo "Running the demonstration of $label ($source/scripts/demo.sh) ..." >&2
  KORV_DEMO_BUILD_DIR=$build bash "$source/scripts/demo.sh" >"$out/$label-demo.txt" 2>&1 ||
    { tail -n 40 "$out/$label-demo.txt" >&2; echo "the demonstration of $label failed" >&2; exit 1; }
  echo "Making the benchmark's kit of $label in $build/testkit ..." >&2
  bash "$source/scripts/testkit/make-kit.sh" "$build/testkit" >"$out/$label-kit.log" 2>&1 ||
    { tail -n 40 "$out/$label-kit.log" >&2; exit 1; }
}

prepare "$old" old
if [ "$new" = "$old" ]; then
  cp "$out/old-demo.txt" "$out/new-demo.txt"
else
  prepare "$new" new
fi

echo "Measuring ..." >&2
python3 - "$out" "$old" "$new" <<'PY'
import json, os, re, resource, shlex, statistics, subprocess, sys, time

out, builds = sys.argv[1], {"old": sys.argv[2], "new": sys.argv[3]}
sides = ("old", "new")
cli_runs = int(os.environ.get("CLI_RUNS", "10"))
picture_runs = int(os.environ.get("PICTURE_RUNS", "30"))
bench_rounds = int(os.environ.get("BENCH_REPETITIONS", "5"))
min_time = os.environ.get("BENCH_MIN_TIME", "1")
env = {k: v for k, v in os.environ.items() if not k.startswith("KORVTAVRO_READER")}

def fail(what):
    sys.exit("bench-reader: " + what)

# The demonstration's command line: "$ <program> -f <seal.png> -c <cache> -l <lotl> ...".
def demo(side):
    text = open(os.path.join(out, side + "-demo.txt")).read()
    line = next((l[2:] for l in text.splitlines() if l.startswith("$ ")), None)
    if line is None:
        fail("the demonstration of %s printed no program line" % side)
    words = shlex.split(line)
    option = lambda name: words[words.index(name) + 1]
    picture = option("-f")
    seal_bytes = os.path.join(os.path.dirname(picture), "testkit", "seal", "iso-KT01.bin")
    base = [words[0], "-c", option("-c"), "-l", option("-l")]
    return {"cli": words[0], "help": [words[0], "-h"], "bytes": base[:1] + ["-f", seal_bytes] + base[1:],
            "picture": base[:1] + ["-f", picture] + base[1:]}

commands = {side: demo(side) for side in sides}

def nine_checks_ok(report):
    tail = report.split("\nVerification Result:\n", 1)
    checks = re.findall(r"^  [A-Za-z ]+(?:valid|verified|authorized|expired) ?: (.*)$",
                        tail[1] if len(tail) == 2 else "", re.M)
    return len(checks) == 9 and all(c == "Ok" for c in checks)

for side in sides:
    for kind in ("bytes", "picture"):
        run = subprocess.run(commands[side][kind], env=env, capture_output=True, text=True)
        if run.returncode != 0 or not nine_checks_ok(run.stdout):
            fail("%s: %s does not pass every check:\n%s%s" % (side, " ".join(commands[side][kind]), run.stdout, run.stderr))

def children_cpu():
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime

# Wall time of one run, and the CPU time of the program and the children it reaped.
def timed(command):
    cpu, start = children_cpu(), time.perf_counter()
    code = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    took = time.perf_counter() - start
    if code != 0:
        fail("%s exited %d" % (" ".join(command), code))
    return took, children_cpu() - cpu

# Old and new alternate run by run, so that a slow phase of the machine weighs on both alike.
# For each figure that measure returns, its list of runs by side.
def interleaved(kind, runs, measure):
    taken = {side: [] for side in sides}
    for _ in range(runs):
        for side in sides:
            taken[side].append(measure(commands[side][kind]))
    return [{side: [run[i] for run in taken[side]] for side in sides} for i in range(len(taken["old"][0]))]

def median(figures):
    return {side: statistics.median(figures[side]) for side in sides}

# The median of the ratios of runs taken one after the other, new over old: what a slow phase
# that outlasts a pair of runs does not move.
def paired(figures):
    return statistics.median(n / o for o, n in zip(figures["old"], figures["new"]))

def peak_kb(command):
    record = os.path.join(out, "peak.txt")
    code = subprocess.run(["/usr/bin/time", "-o", record, "-f", "%M"] + command, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    if code != 0:
        fail("%s exited %d under /usr/bin/time" % (" ".join(command), code))
    return int(open(record).read().split()[-1])

mhz = next((float(l.split(":")[1]) for l in open("/proc/cpuinfo") if l.startswith("cpu MHz")), None)

def loader_ms(command):
    run = subprocess.run(command, env=dict(env, LD_DEBUG="statistics"), capture_output=True, text=True)
    found = re.search(r"total startup time in dynamic loader: (\d+) cycles", run.stderr)
    if not found or not mhz:
        fail("no dynamic loader statistics for " + " ".join(command))
    return int(found.group(1)) / mhz / 1e3

def libraries(program):
    listed = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    return len([l for l in listed.splitlines() if l.strip()])

def reader_of(build):
    for folder, subfolders, files in os.walk(build):
        subfolders[:] = [f for f in subfolders if f not in ("CMakeFiles", "testkit", "demo")]
        if "korvTavroPictureReader" in files:
            return os.path.join(folder, "korvTavroPictureReader")
    return None

load_before = os.getloadavg()[0]
help_runs, help_cpu_runs = interleaved("help", cli_runs, timed)
bytes_runs, bytes_cpu_runs = interleaved("bytes", cli_runs, timed)
picture_runs_taken, picture_cpu_runs = interleaved("picture", picture_runs, timed)
help_time, bytes_time, picture_time = median(help_runs), median(bytes_runs), median(picture_runs_taken)
help_cpu, bytes_cpu, picture_cpu = median(help_cpu_runs), median(bytes_cpu_runs), median(picture_cpu_runs)
peak = median(interleaved("picture", 3, lambda c: (peak_kb(c),))[0])
loader = median(interleaved("help", cli_runs, lambda c: (loader_ms(c),))[0])

bench_results = {side: [] for side in sides}
for round in range(bench_rounds):
    for side in sides:
        record = os.path.join(out, "bench-%s-%d.json" % (side, round))
        with open(os.path.join(out, "bench-%s-%d.log" % (side, round)), "w") as log:
            run = subprocess.run([os.path.join(builds[side], "bench", "korvTavroBench"),
                                  "--benchmark_filter=^Picture/(Verify|Threads)",
                                  "--benchmark_min_time=" + min_time, "--benchmark_out=" + record,
                                  "--benchmark_out_format=json"], env=env, stdout=log, stderr=log)
        if run.returncode != 0:
            fail("korvTavroBench of %s exited %d, see %s" % (side, run.returncode, log.name))
        bench_results[side].append({b["name"]: b for b in json.load(open(record))["benchmarks"]})

def bench_figures(side, name, value):
    """One figure of a benchmark in each round, None when the build has no such row."""
    figures = []
    for runs in bench_results[side]:
        b = runs.get(name + "/real_time", runs.get(name))
        if b is None:
            return None
        if b.get("error_occurred"):
            fail("%s: %s: %s" % (side, name, b.get("error_message", "failed")))
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]] if value == "real_time" else 1.0
        figures.append(b[value] * scale)
    return figures

def bench_median(side, name, value):
    figures = bench_figures(side, name, value)
    return None if figures is None else statistics.median(figures)

in_process_runs = {side: bench_figures(side, "Picture/Verify", "real_time") for side in sides}
in_process = median(in_process_runs)
threads = {}
for side in sides:
    one = bench_median(side, "Picture/Threads/real_time/threads:1", "items_per_second")
    eight = bench_median(side, "Picture/Threads/real_time/threads:8", "items_per_second")
    threads[side] = None if one is None or eight is None else (one, eight)

def ms(seconds):
    return "%.1f ms" % (seconds * 1e3)

rows = [
    ("1 CLI -h, median of %d" % cli_runs, ms(help_time["old"]), ms(help_time["new"]),
     help_time["new"] / help_time["old"], "-", None),
    ("2 CLI seal bytes, median of %d" % cli_runs, ms(bytes_time["old"]), ms(bytes_time["new"]),
     bytes_time["new"] / bytes_time["old"], "<= 0.5 x", bytes_time["new"] <= 0.5 * bytes_time["old"]),
    ("3 CLI seal picture, median of %d" % picture_runs, ms(picture_time["old"]), ms(picture_time["new"]),
     picture_time["new"] / picture_time["old"], "<= 1.25 x", picture_time["new"] <= 1.25 * picture_time["old"]),
    ("4 ISO seal from PNG, one process, wall", "%.0f us" % in_process["old"], "%.0f us" % in_process["new"],
     in_process["new"] / in_process["old"], "<= 1.05 x", in_process["new"] <= 1.05 * in_process["old"]),
    ("5 CLI peak memory, seal picture *", "%.1f MB" % (peak["old"] / 1024.0), "%.1f MB" % (peak["new"] / 1024.0),
     peak["new"] / peak["old"], "-", None),
]
ratio = {side: None if threads[side] is None else threads[side][1] / threads[side][0] for side in sides}
rows.append(("6 pictures/s, 8 threads / 1", "-" if ratio["old"] is None else "%.2f x" % ratio["old"],
             "-" if ratio["new"] is None else "%.2f x" % ratio["new"], None, "new >= 6 x",
             None if ratio["new"] is None else ratio["new"] >= 6))

head = ("Measure", "Old", "New", "New / old", "Target", "Result")
table = [head] + [(r[0], r[1], r[2], "-" if r[3] is None else "%.2f" % r[3], r[4],
                   "-" if r[5] is None else "met" if r[5] else "missed") for r in rows]
widths = [max(len(row[i]) for row in table) for i in range(len(head))]
print()
print("old: " + builds["old"])
print("new: " + builds["new"])
print("load average (1 minute) %.1f at the start, %.1f at the end, on %d CPUs" %
      (load_before, os.getloadavg()[0], os.cpu_count()))
print()
for i, row in enumerate(table):
    print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
    if i == 0:
        print("  ".join("-" * w for w in widths))
print()
print("* what GNU time sees (/usr/bin/time -f %M, median of 3): the larger of the command line's peak and")
print("  that of its reaped reader process, not their sum.")
print("Rows 1 to 3 in CPU time, user and system, the reaped reader's included (medians, old then new):")
print("  -h %s, %s; seal bytes %s, %s; seal picture %s, %s."
      % (ms(help_cpu["old"]), ms(help_cpu["new"]), ms(bytes_cpu["old"]), ms(bytes_cpu["new"]),
         ms(picture_cpu["old"]), ms(picture_cpu["new"])))
print("Medians of the ratios of runs taken one after the other (new over old): rows 1 to 4")
print("  %.2f, %.2f, %.2f, %.2f." % (paired(help_runs), paired(bytes_runs), paired(picture_runs_taken),
                                     paired(in_process_runs)))
for side in sides:
    if threads[side] is not None:
        print("Row 6, %s: %.0f pictures/s on 1 thread, %.0f on 8." % (side, threads[side][0], threads[side][1]))
print()
for side in sides:
    print("%s: the command line loads %d shared libraries (ldd); the dynamic loader's start-up for -h takes %.1f ms"
          % (side, libraries(commands[side]["cli"]), loader[side]))
    print("     (LD_DEBUG=statistics, median of %d, at %.0f MHz; the libraries' constructors not included)."
          % (cli_runs, mhz))
    reader = reader_of(builds[side])
    if reader:
        print("     Its reader %s loads %d (ldd)." % (reader, libraries(reader)))
PY
