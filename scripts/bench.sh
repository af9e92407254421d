#!/usr/bin/env bash
# Builds korvTavroBench and prints one table: each cost measured in one run, on the same inputs,
# against the third-party work it cannot avoid, with its target.
#
#   1. a kit ISO 22376 seal verified from its bytes, every check on, against OpenSSL's checks of
#      the seal and certificate signatures, xmlsec1's checks of the LoTL, TSL and manifest and
#      libxml2's parsing of them                                           target: at most 1.5 x
#   2. the same seal from a PNG picture, against zxing-cpp reading the picture plus the floor of 1
#                                                                          target: at most 1.1 x
#   3. French 2D-Doc texts decoded without signature, seals per second on one core
#                                                                          target: at least 100,000
#  3b. the same on the six published texts of ../shared/realdata/2ddoc-text (the row says
#      skipped when the folder is absent)                                 target: at least 120,000
#   4. peak resident memory of korvTavroVerifCLI verifying the demo seal (scripts/demo.sh): what
#      GNU time sees, the larger of the program's peak and that of a reaped child (the picture
#      reader process), not their sum                                     target: at most 50 MB
#   5. a stream of 1,000 kit ISO seals of one signer, each with its own payload, every check on,
#      one seal object reused: time per seal against OpenSSL's check of the seal signature plus
#      one X509_verify_cert of its path                                   target: at most 1.5 x
#   6. the same for a stream of kit 2D-Doc texts, signature and national TSL on
#                                                                          target: at most 1.5 x
#   7. rows 5 and 6 on 8 threads against 1 thread, seals per second of wall time
#                                                                          target: at least 6 x
#      (under the table: CPU time per seal on 8 threads against 1, which shows waiting on locks
#      apart from a machine that has other work to do, and how far the floor alone scales)
#   8. peak heap growth while the payload decoder refuses a hostile 5 MB payload (five million
#      one-byte items against a manifest of a few fields), against the input's size
#                                                                          target: at most 10 x
#  8b. the same for a 5 MB payload whose top-level item count matches the manifest, its last item
#      an array holding an array that announces four billion elements    target: at most 10 x
#   9. pictures at the largest size the picture check lets through, read as the barcode reader
#      reads them (korvImageCpp::readFirstBarcode): each costly form (JPEG 2000 in precincts of one
#      pixel, in code-blocks of 4 x 4, in four components, through 56 palette columns; a
#      progressive JPEG of 50 scans without data, and a small one of 32000; an OpenEXR of 4700
#      FLOAT channels) made as
#      large as the check still lets it through, against a plain 8-bit grey PNG of 7000 x 7000:
#      wall time, and resident memory above that of loading the file (korvTavroPictureMemory
#      under /usr/bin/time)                                               target: at most 3 x
#  10. the seal picture of row 2 read (korvImageCpp::readFirstBarcode) on 8 threads at once
#      against 1 thread, pictures per second of wall time                target: at least 6 x
# Under the table, row 2 taken apart: the library's picture path alone against zxing-cpp alone,
# what the rest of row 2 cost against row 1, and row 2 against its floor's two parts done one
# after the other in one thread (each runs slower after the other than on its own).
# Times are CPU times of one thread, but for what reads a picture (rows 2, 9 and 10, row 2's floor):
# wall time, since the picture may be read by another process, whose work the caller's CPU time
# does not hold. Absolute figures vary by machine, the ratios are the point.
# The build goes to KORV_BENCH_BUILD_DIR (default build-bench); BENCH_MIN_TIME sets Google
# Benchmark's minimum time per measurement (default 2 seconds), BENCH_REPETITIONS how many times
# each is taken, interleaved, for the median (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KORV_BENCH_BUILD_DIR:-build-bench}
min_time=${BENCH_MIN_TIME:-2}
repetitions=${BENCH_REPETITIONS:-3}

bash scripts/install-deps.sh

echo "Building korvTavroBench (Release) in $build ..."
mkdir -p "$build"
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORV_BUILD_TESTS=OFF -DKORV_BENCH=ON &&
    cmake --build "$build" -j"$(nproc)" --target korvTavroBench korvTavroPayloadMemory korvTavroPictureMemory
} >"$build/bench-build.log" 2>&1 || { tail -n 40 "$build/bench-build.log" >&2; echo "build failed, see $build/bench-build.log" >&2; exit 1; }

echo "Making the test kit in $build/testkit ..."
bash scripts/testkit/make-kit.sh "$build/testkit" >/dev/null

echo "Measuring ..."
# Each measurement is repeated, the repetitions of all of them interleaved in a random order, and
# the median taken: this machine class runs the same code up to 40 % slower for minutes at a time,
# and a ratio of two measurements taken minutes apart would show that instead of the code.
"$build/bench/korvTavroBench" --benchmark_min_time="$min_time" \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_out="$build/bench.json" --benchmark_out_format=json >&2

echo "Running the demo for the peak memory of one verification ..."
demo_output=$(bash scripts/demo.sh)
program=$(sed -n 's/^\$ //p' <<<"$demo_output" | head -n 1)
[ -n "$program" ] || { echo "scripts/demo.sh printed no program line" >&2; exit 1; }
read -r -a program_words <<<"$program"
/usr/bin/time -v "${program_words[@]}" >/dev/null 2>"$build/bench-time.txt" ||
  { cat "$build/bench-time.txt" >&2; echo "the demo verification failed" >&2; exit 1; }
peak_kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$build/bench-time.txt")

echo "Decoding hostile payloads for the peak heap growth ..."
hostile=$("$build/bench/korvTavroPayloadMemory" iso22376/tests/data/manifest_iso22376_default_namespace.xml)

echo "Reading the largest pictures for their resident memory ..."
pictures="$build/largest"
mkdir -p "$pictures"
peak_of() {  # resident peak in kB of korvTavroPictureMemory MODE FILE
  /usr/bin/time -v "$build/bench/korvTavroPictureMemory" "$1" "$2" >/dev/null 2>"$build/bench-time.txt" ||
    { cat "$build/bench-time.txt" >&2; echo "korvTavroPictureMemory $1 $2 failed" >&2; exit 1; }
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$build/bench-time.txt"
}
largest=""
while read -r n name; do
  loaded=$(peak_of load "$pictures/$n.picture")
  read_kb=$(peak_of read "$pictures/$n.picture")
  largest+="$n $read_kb $loaded $name"$'\n'
done < <("$build/bench/korvTavroPictureMemory" write "$pictures")

python3 - "$build/bench.json" "$peak_kb" "$hostile" "$largest" <<'PY'
import json, sys

measured = json.load(open(sys.argv[1]))["benchmarks"]
# The median of the repetitions where there are several; a single run as it is.
runs = {b["name"]: b for b in measured if b.get("run_type", "iteration") == "iteration"}
runs.update({b["run_name"]: b for b in measured if b.get("aggregate_name") == "median"})
peak_mb = int(sys.argv[2]) / 1024.0
# One line per hostile payload: "<name> <input bytes> <peak heap growth> <status>".
hostile = {line.split()[0]: [int(v) for v in line.split()[1:3]] for line in sys.argv[3].splitlines() if line.strip()}

def time_us(name, kind):
    b = runs.get(name + "/real_time", runs.get(name))
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
    return b[kind] * scale

def cpu_us(name):
    return time_us(name, "cpu_time")

def wall_us(name):
    return time_us(name, "real_time")

verify, floor = cpu_us("IsoSeal/Verify"), cpu_us("IsoSeal/Floor")
picture, zxing, picture_floor = wall_us("Picture/Verify"), wall_us("Picture/ZXing"), wall_us("IsoSeal/Floor")
rate = runs["TwoDDoc/Decode"]["items_per_second"]
real = runs["TwoDDoc/DecodeReal"]

def threaded(name, threads):
    return runs["%s/real_time/threads:%d" % (name, threads)]

rows = [
    ("1 ISO seal from bytes", "%.0f us" % verify, "%.0f us" % floor, verify / floor, "<= 1.5 x", verify / floor <= 1.5),
    ("2 ISO seal from PNG, wall", "%.0f us" % picture, "%.0f us" % (zxing + picture_floor),
     picture / (zxing + picture_floor), "<= 1.1 x", picture / (zxing + picture_floor) <= 1.1),
    ("3 2D-Doc text, no signature", "%.0f seals/s" % rate, "-", None, ">= 100000/s", rate >= 100000),
]
if real.get("error_occurred"):
    rows.append(("3b 2D-Doc real texts, no signature", "skipped: " + real.get("error_message", ""), "-", None,
                 ">= 120000/s", None))
else:
    real_rate = real["items_per_second"]
    rows.append(("3b 2D-Doc real texts, no signature", "%.0f seals/s" % real_rate, "-", None, ">= 120000/s",
                 real_rate >= 120000))
rows.append(("4 CLI peak memory (larger of CLI, reader)", "%.1f MB" % peak_mb, "-", None, "<= 50 MB", peak_mb <= 50))
streams = [("5 ISO stream, per seal", "Stream/IsoSeal"), ("6 2D-Doc stream, per seal", "Stream/TwoDDoc")]
for label, name in streams:
    seal, stream_floor = cpu_us(name + "/real_time/threads:1"), cpu_us(name + "Floor")
    rows.append((label, "%.0f us" % seal, "%.0f us" % stream_floor, seal / stream_floor, "<= 1.5 x",
                 seal / stream_floor <= 1.5))
for label, name in [("7 ISO stream, 8 threads / 1", "Stream/IsoSeal"), ("7 2D-Doc stream, 8 threads / 1", "Stream/TwoDDoc")]:
    one, eight = threaded(name, 1)["items_per_second"], threaded(name, 8)["items_per_second"]
    rows.append((label, "%.0f seals/s" % eight, "%.0f seals/s" % one, eight / one, ">= 6 x", eight / one >= 6))
for label, name in [("8 hostile payload heap", "flat"), ("8b hostile nested count heap", "nested")]:
    hostile_input, hostile_heap = hostile[name]
    rows.append((label, "%.2f MB" % (hostile_heap / 1e6), "%.1f MB in" % (hostile_input / 1e6),
                 hostile_heap / hostile_input, "<= 10 x", hostile_heap <= 10 * hostile_input))
# One line per largest picture: "<n> <peak kB reading> <peak kB loading> <name>"; picture 0 is the
# plain one. Memory is the process's resident peak, as the command line shows it.
largest = [line.split(None, 3) for line in sys.argv[4].splitlines() if line.strip()]
plain_ms, plain_kb, plain_load = wall_us("Largest/0") / 1e3, int(largest[0][1]), int(largest[0][2])
rows.append(("9 %s" % largest[0][3], "%.0f ms, %.0f MB" % (plain_ms, plain_kb / 1024.0), "-", None, "reference", None))
for n, kb, _, name in largest[1:]:
    ms, kb = wall_us("Largest/" + n) / 1e3, int(kb)
    rows.append(("9 %s, time" % name, "%.0f ms" % ms, "%.0f ms" % plain_ms, ms / plain_ms, "<= 3 x", ms <= 3 * plain_ms))
    rows.append(("9 %s, memory" % name, "%.0f MB" % (kb / 1024.0), "%.0f MB" % (plain_kb / 1024.0), kb / plain_kb,
                 "<= 3 x", kb <= 3 * plain_kb))
one, eight = threaded("Picture/Threads", 1), threaded("Picture/Threads", 8)
if one.get("error_occurred") or eight.get("error_occurred"):
    rows.append(("10 pictures, 8 threads / 1", "failed: " + (one.get("error_message") or eight.get("error_message")),
                 "-", None, ">= 6 x", False))
else:
    one, eight = one["items_per_second"], eight["items_per_second"]
    rows.append(("10 pictures, 8 threads / 1", "%.0f pictures/s" % eight, "%.0f pictures/s" % one, eight / one, ">= 6 x",
                 eight / one >= 6))
head = ("Measure", "Value", "Floor", "Ratio", "Target", "Result")
table = [head] + [(r[0], r[1], r[2], "-" if r[3] is None else "%.2f" % r[3], r[4],
                   "-" if r[5] is None else "met" if r[5] else "missed") for r in rows]
widths = [max(len(row[i]) for row in table) for i in range(len(head))]
print()
for i, row in enumerate(table):
    print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
    if i == 0:
        print("  ".join("-" * w for w in widths))
read = wall_us("Picture/Read")
print()
print("Row 2 apart: the library's picture path alone %.0f us (zxing-cpp alone %.0f us, %.2f x);" % (read, zxing, read / zxing))
print("the rest of row 2 against row 1: %.0f us against %.0f us." % (picture - read, verify))
sequence = wall_us("Picture/FloorInSequence")
print("Row 2's floor done in one sequence, as a verification does it: %.0f us (%.2f x the sum of its parts);"
      % (sequence, sequence / (zxing + picture_floor)))
print("row 2 against it: %.2f x." % (picture / sequence))
print()
print("Row 9 above the process that only loads the file: the plain picture %.0f MB;" % ((plain_kb - plain_load) / 1024.0))
for n, kb, load, name in largest[1:]:
    grown = int(kb) - int(load)
    print("  %s %.0f MB (%.2f x)" % (name, grown / 1024.0, grown / float(plain_kb - plain_load)))
print()
if not real.get("error_occurred"):
    eight = runs["TwoDDoc/DecodeRealThreads/real_time/threads:8"]["items_per_second"]
    print("Row 3b on 8 threads: %.0f seals/s, %.2f x one thread." % (eight, eight / real["items_per_second"]))
for label, name in [("ISO", "Stream/IsoSeal"), ("2D-Doc", "Stream/TwoDDoc")]:
    one, eight = threaded(name, 1), threaded(name, 8)
    print("Row 7, %s stream: CPU time per seal %.0f us on 8 threads against %.0f us on 1 (%.2f x)." %
          (label, eight["cpu_time"], one["cpu_time"], eight["cpu_time"] / one["cpu_time"]))
    alone, together = runs[name + "Floor"], runs[name + "FloorThreads/real_time/threads:8"]
    print("Row 7, %s floor alone (OpenSSL's checks only): %.2f x the throughput on 8 threads." %
          (label, alone["real_time"] / together["real_time"]))
PY
