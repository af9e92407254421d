# Seals that are not valid for their dates, sourced by make-kit.sh after make-seals.py (uses its
# OUT, WORK, HERE, xml_sign). Lying under seals/, it is part of the kit's stamp.
#   seal/000003.xml        manifest 000003 (manifestsigner): seal/000001.xml with a validity
#                          period of one day
#   seal/iso-KT01-expired.bin   ISO 22376 seal of KT01 naming manifest 000003, signed
#                          2025-01-01: expired since 2025-01-02
sed -e "s|@USAGE@|$USAGE_A|" -e 's|<Id>000001</Id>|<Id>000003</Id>|' \
  -e 's|<ext:Unit>YEARS</ext:Unit><ext:Value>10</ext:Value>|<ext:Unit>DAYS</ext:Unit><ext:Value>1</ext:Value>|' \
  "$HERE/seals/manifest.xml" > "$WORK/seal-manifest-one-day.xml"
grep -q '<ext:Unit>DAYS</ext:Unit><ext:Value>1</ext:Value></ext:VDSValidityPeriod>' "$WORK/seal-manifest-one-day.xml" ||
  { echo "kit: the one-day manifest has no one-day validity period" >&2; exit 1; }
xml_sign "$WORK/seal-manifest-one-day.xml" manifestsigner seal/000003

kit_python - "$OUT" "$HERE/make-seals.py" <<'PY'
import os
import runpy
import sys

# make-seals.py's helpers, without running its main (it reads the kit folder from argv).
kit, script = sys.argv[1], sys.argv[2]
sys.argv = [script, kit]
seals = runpy.run_path(script, run_name="make_seals")
head, body, sig = seals["seal_bytes"](3, "KT01", manifest_id=3)
with open(os.path.join(seals["OUT"], "iso-KT01-expired.bin"), "wb") as f:
    f.write(head + body + sig)
with open(os.path.join(seals["OUT"], "seals.txt"), "a") as f:
    f.write("%-32s %s\n" % ("iso-KT01-expired.bin", "names manifest 000003 (one day): expired since 2025-01-02"))
PY
