# Documents for the verdicts that dates and a missing issuer decide, sourced by make-kit.sh after
# twoddoc-kit.sh (uses its functions and variables).
#   ca-a         "KORV Issuing CA A" under root (AIA <base>/root.der, CDP <base>/root.crl), a
#                chain of its own beside int's, so that its CRL can be withheld alone
#   ca-a-signer  "KTA1" (OU Seals) on P-256 under ca-a, AIA <base>/ca-a.der, CDP <base>/ca-a.crl,
#                authorized usage as KT01's; copy KTA1.cer
#   ca-a-listsigner   "KORV List Signer A" (OU Lists) on P-256 under ca-a, same addresses
#   ca-a.crl     current, empty
#   seal/tsl-a.xml    seal/tsl.xml (CA certificate root) signed by ca-a-listsigner
#   seal/iso-KTA1-expired.bin   ISO 22376 seal of KTA1 naming manifest 000003 (one day), signed
#                2025-01-01: expired since 2025-01-02
#   seal/iso-KT01-krz.bin       ISO 22376 seal of KT01 of the issuing agency KRZ, which the
#                LoTL does not list
#   root-frca-compromise.crl    root's current CRL listing fr-ca revoked for cACompromise at
#                2025-03-01 12:00:00 UTC
#   2ddoc/fr-ca-revoking.crl    fr-ca's current CRL listing FK01 revoked for superseded at
#                2025-03-01 12:00:00 UTC
#   2ddoc/seal-v4-early.txt     French seal of FK01 signed 2023-06-01, before its Not Before
#   2ddoc/seal-v4-late.txt      French seal of FK01 signed 2025-06-01, after that revocation
#   2ddoc/seal-v4-ahead.txt     French seal of FK01 signed 2034-01-01, ahead of now
# A French signing day, 2025-07-15: in Paris (CEST) it runs from 2025-07-14 22:00:00 UTC to
# 2025-07-15 22:00:00 UTC.
#   2ddoc/seal-v4-day.txt       French seal of FK01 signed 2025-07-15
#   2ddoc/fr-ca-day-REASON-WHEN.crl   fr-ca's list issued 2025-07-16 01:00:00 UTC, next update
#                2099, listing FK01 revoked at WHEN for REASON (hold: certificateHold, superseded):
#                before 2025-07-14 23:59:59, start 2025-07-15 00:00:00, noon 12:00:00, last
#                21:59:59, end 22:00:00, utc-last 23:59:59, after 2025-07-16 00:00:00 (UTC)
#   2ddoc/fr-ca-day-hold-released-in.crl, 2ddoc/fr-ca-day-hold-released-before.crl   fr-ca's
#                lists issued 2025-07-14 23:00:00 and 21:00:00 UTC (next update 2025-07-20, past),
#                listing FK01 on certificateHold since 2025-07-14 10:00:00 UTC
#   2ddoc/fr-ca-day-later.crl   fr-ca's list issued 2025-08-01, next update 2099, listing nothing
#   2ddoc/FK01-DATES.cer         FK01's key and subject under fr-ca (serials from 3F00) with
#                the validity DATES: starts-21h from 2025-07-15 21:00:00, starts-22h from 22:00:00,
#                ends-22h30 up to 2025-07-14 22:30:00, ends-21h59 up to 2025-07-14 21:59:59 (UTC)
ca_dir ca-a 5000
KIT_AIA=$BASE/root.der KIT_CDP=$BASE/root.crl \
  issue ca-a P-256 "$O/CN=KORV Issuing CA A" root v3_intermediate 20200101000000Z 20400101000000Z
KIT_AIA=$BASE/ca-a.der KIT_CDP=$BASE/ca-a.crl KIT_USAGE=$usage_ok \
  issue ca-a-signer P-256 "$O/OU=Seals/CN=KTA1" ca-a v3_signer $SIGNER_START $SIGNER_END
KIT_AIA=$BASE/ca-a.der KIT_CDP=$BASE/ca-a.crl KIT_USAGE=$usage_ok \
  issue ca-a-listsigner P-256 "$O/OU=Lists/CN=KORV List Signer A" ca-a v3_signer $SIGNER_START $SIGNER_END
cp "$OUT/ca-a-signer.der" "$OUT/KTA1.cer"
gencrl ca-a ca-a ca-a $CURRENT_LAST $CURRENT_NEXT
sed "s|@CA@|root|" "$HERE/seals/tsl.xml" > "$WORK/seal-tsl-a.xml"
xml_sign "$WORK/seal-tsl-a.xml" ca-a-listsigner seal/tsl-a
kit_verify_later seal/tsl-a.xml --trusted-pem "$OUT/root.pem" --untrusted-pem "$OUT/ca-a.pem"

revoked_copy root root-frca-compromise "KORV 2D-Doc CA FRKT" 250301120000Z CACompromise
gencrl root-frca-compromise root root-frca-compromise $CURRENT_LAST $CURRENT_NEXT
revoked_copy 2ddoc/fr-ca 2ddoc/fr-ca-revoking FK01 250301120000Z superseded
gencrl 2ddoc/fr-ca-revoking 2ddoc/fr-ca 2ddoc/fr-ca-revoking $CURRENT_LAST $CURRENT_NEXT
for reason in hold:certificateHold,holdInstructionReject superseded:superseded; do
  for when in before:250714235959Z start:250715000000Z noon:250715120000Z last:250715215959Z \
      end:250715220000Z utc-last:250715235959Z after:250716000000Z; do
    name=2ddoc/fr-ca-day-${reason%%:*}-${when%%:*}
    revoked_copy 2ddoc/fr-ca "$name" FK01 "${when#*:}" "${reason#*:}"
    gencrl "$name" 2ddoc/fr-ca "$name" 20250716010000Z 20990101000000Z
  done
done
for issued in in:20250714230000Z before:20250714210000Z; do
  name=2ddoc/fr-ca-day-hold-released-${issued%%:*}
  revoked_copy 2ddoc/fr-ca "$name" FK01 250714100000Z certificateHold,holdInstructionReject
  gencrl "$name" 2ddoc/fr-ca "$name" "${issued#*:}" 20250720000000Z
done
# A state of its own, so that fr-ca's list numbers stay as the other lists expect them.
kit_pki copy_ca 2ddoc/fr-ca 2ddoc/fr-ca-day-later
gencrl 2ddoc/fr-ca-day-later 2ddoc/fr-ca 2ddoc/fr-ca-day-later 20250801000000Z 20990101000000Z
# FK01's key under a state of its own, so that no list of fr-ca's names these certificates.
kit_pki copy_ca 2ddoc/fr-ca 2ddoc/fr-ca-dates
echo 3F00 > "$WORK/2ddoc/fr-ca-dates/serial"
cp "$OUT/2ddoc/fr-ca.key" "$OUT/2ddoc/fr-ca-dates.key"
cp "$OUT/2ddoc/fr-ca.pem" "$OUT/2ddoc/fr-ca-dates.pem"
for dates in starts-21h:20250715210000Z:$SIGNER_END starts-22h:20250715220000Z:$SIGNER_END \
    ends-22h30:$SIGNER_START:20250714223000Z ends-21h59:$SIGNER_START:20250714215959Z; do
  IFS=: read -r tag start end <<<"$dates"
  KIT_KEY=2ddoc/FK01 KIT_AIA=$BASE/2ddoc/fr-ca.der KIT_CDP=$BASE/2ddoc/fr-ca.crl KIT_USAGE=$usage_ok \
    issue "2ddoc/FK01-$tag" P-256 "$O/OU=2D-Doc/CN=FK01" 2ddoc/fr-ca-dates v3_signer "$start" "$end"
  mv "$OUT/2ddoc/FK01-$tag.der" "$OUT/2ddoc/FK01-$tag.cer"
  rm "$OUT/2ddoc/FK01-$tag.key" "$OUT/2ddoc/FK01-$tag.pem"
done
rm "$OUT/2ddoc/fr-ca-dates.key" "$OUT/2ddoc/fr-ca-dates.pem"
for crl in root-frca-compromise:root 2ddoc/fr-ca-revoking:2ddoc/fr-ca 2ddoc/fr-ca-day-hold-noon:2ddoc/fr-ca \
    2ddoc/fr-ca-day-superseded-noon:2ddoc/fr-ca 2ddoc/fr-ca-day-hold-released-in:2ddoc/fr-ca; do
  openssl crl -inform DER -in "$OUT/${crl%%:*}.crl" -noout -text | grep -q 'Serial Number' ||
    { echo "kit: ${crl%%:*}.crl lists nothing" >&2; exit 1; }
done

kit_python - "$OUT" "$HERE/make-seals.py" "$HERE/twoddoc/make-seals.py" <<'PY'
import datetime
import os
import runpy
import sys

# The seal makers' helpers, without running their main (each reads the kit folder from argv).
kit, iso_script, twoddoc_script = sys.argv[1:]
sys.argv = [iso_script, kit]
iso = runpy.run_path(iso_script, run_name="make_seals")
iso["SIGNERS"]["KTA1"] = 64
head, body, sig = iso["seal_bytes"](3, "KTA1", key="ca-a-signer", cert="ca-a-signer", manifest_id=3)
with open(os.path.join(iso["OUT"], "iso-KTA1-expired.bin"), "wb") as f:
    f.write(head + body + sig)
head, body, sig = iso["seal_bytes"](3, "KT01", agency="KRZ")
with open(os.path.join(iso["OUT"], "iso-KT01-krz.bin"), "wb") as f:
    f.write(head + body + sig)
with open(os.path.join(iso["OUT"], "seals.txt"), "a") as f:
    f.write("%-32s %s\n" % ("iso-KTA1-expired.bin", "KTA1 of ca-a, names manifest 000003 (one day): expired"))
    f.write("%-32s %s\n" % ("iso-KT01-krz.bin", "issuing agency KRZ, which the LoTL does not list"))

sys.argv = [twoddoc_script, kit]
fr = runpy.run_path(twoddoc_script, run_name="make_seals")
GS = fr["GS"]
listing = []
for name, signed, what in (("seal-v4-early.txt", datetime.date(2023, 6, 1), "signed before FK01's Not Before"),
                           ("seal-v4-late.txt", datetime.date(2025, 6, 1), "signed after fr-ca-revoking.crl revokes FK01"),
                           ("seal-v4-ahead.txt", datetime.date(2034, 1, 1), "signed ahead of now"),
                           ("seal-v4-day.txt", datetime.date(2025, 7, 15), "signed 2025-07-15, a summer day")):
    text = fr["french"](fr["header"](4, "FRKT", "FK01", "L1", signed, signed) + "L0MARTIN" + GS + "L1ALICE", "FK01")
    with open(os.path.join(fr["OUT"], name), "w", newline="") as f:
        f.write(text)
    listing.append("%-28s %s" % (name, "version 4, " + what))
with open(os.path.join(fr["OUT"], "seals.txt"), "a") as f:
    f.write("\n".join(listing) + "\n")
PY
