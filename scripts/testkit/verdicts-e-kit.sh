# Documents for the verdicts of stale lists whose refresh cannot be used, sourced by make-kit.sh
# once the rest of the kit is made (uses its OUT, WORK, HERE and xml_sign). The seal TSL past its
# next update is governance-kit.sh's seal-tsl-stale.xml; an HTML answer is verdicts-b-kit.sh's
# captive-portal.html.
#
#   seal/lotl-stale.xml   the seal LoTL with its next update in 2020 (listsigner)

sed 's|<dateTime>2099-12-31T00:00:00Z<|<dateTime>2020-01-01T00:00:00Z<|' "$HERE/seals/lotl.xml" \
  > "$WORK/seal-lotl-stale.xml"
grep -q '2020-01-01T00:00:00Z' "$WORK/seal-lotl-stale.xml" ||
  { echo "kit: the seal LoTL has no next update to change" >&2; exit 1; }
xml_sign "$WORK/seal-lotl-stale.xml" listsigner seal/lotl-stale
kit_verify_later seal/lotl-stale.xml --trusted-pem "$OUT/root.pem" --untrusted-pem "$OUT/int.pem"
