# Documents for the verdicts of revocation holds, CRLs proven wrong below an issuer that could not
# be had, and issuers published as certs-only PKCS#7, sourced by make-kit.sh at its end (uses its
# OUT, WORK, BASE, HERE, O, usage_ok, ca_dir, issue, gencrl, revoke, revoked_copy and crl_signed_by).
#
# Holds (KT02 names int.crl, then int-backup.crl):
#   int-hold-kt02.crl     int's list issued 2024-06-10, next update 2024-07-01 (past), listing
#                         KT02 on certificateHold since 2024-06-01 00:00:00 UTC
#   int-later.crl         int's list issued 2025-05-01, next update 2099, listing nothing: later
#                         than every other list of int in the kit
#   seal/iso-KT02-held.bin   ISO 22376 seal of KT02 signed 2024-06-05, while that hold was in force
# The same for a signer whose lists no governance document's signer shares:
#   ca-a-signer2   "KTA2" (OU Seals) on P-256 under ca-a, AIA <base>/ca-a.der, CDP <base>/ca-a.crl
#                  then <base>/ca-a-backup.crl, authorized usage as KT01's; copy KTA2.cer
#   ca-a-backup.crl               ca-a.crl's content
#   ca-a-hold-kta2.crl, ca-a-later.crl   as int-hold-kt02.crl and int-later.crl, for KTA2
#   ca-a-stale-compromise-kta2.crl  ca-a's list issued 2025-03-02, next update 2025-04-01 (past),
#                  listing KTA2 revoked at 2025-03-01 12:00:00 UTC for keyCompromise
#   seal/iso-KTA2.bin, seal/iso-KTA2-held.bin   seals of KTA2 signed 2025-01-01 and 2024-06-05
# CRLs proven wrong (each lists nothing):
#   2ddoc/fr-ca-forged.crl, 2ddoc/fr-ca-stale.crl     fr-ca's issuer name on another key; fr-ca's
#                         list with its next update 2024-02-01 (past)
#   2ddoc/tsl-int-forged.crl, 2ddoc/tsl-int-stale.crl the same for 2ddoc/tsl-int
# A three-level ISO chain, so that the CA above the signer's CA can be withheld while the TSL's
# CA (root) is in hand:
#   ca-3       "KORV Policy CA 3" under root (path length 1), AIA <base>/root.der, CDP <base>/root.crl
#   ca-3-sub   "KORV Issuing CA 3L" under ca-3, AIA <base>/ca-3.der, CDP <base>/ca-3.crl
#   KT3L       P-256 signer under ca-3-sub, AIA <base>/ca-3-sub.der, CDP <base>/ca-3-sub.crl; copy KT3L.cer
#   ca-3.crl, ca-3-sub.crl   current, empty; ca-3-sub-forged.crl, ca-3-sub-stale.crl as above
#   seal/iso-KT3L.bin        ISO 22376 seal of KT3L signed 2025-01-01
# Issuers as certs-only PKCS#7 (RFC 5280 4.2.2.1), to serve at <base>/int.der:
#   int-bundle.p7c        DER, carrying root, KT03 and int in this order
#   int-bundle-pem.p7c    the same as PEM (-----BEGIN PKCS7-----)
#   other-bundle.p7c      DER, carrying root and KT03 only

revoked_copy int int-hold-kt02 KT02 240601000000Z certificateHold,holdInstructionReject
gencrl int-hold-kt02 int int-hold-kt02 20240610000000Z 20240701000000Z
gencrl int int int-later 20250501000000Z 20990101000000Z
KIT_AIA=$BASE/ca-a.der KIT_CDP=$BASE/ca-a.crl KIT_CDP2=$BASE/ca-a-backup.crl KIT_USAGE=$usage_ok \
  issue ca-a-signer2 P-256 "$O/OU=Seals/CN=KTA2" ca-a v3_signer_two_cdp $SIGNER_START $SIGNER_END
cp "$OUT/ca-a-signer2.der" "$OUT/KTA2.cer"
cp "$OUT/ca-a.crl" "$OUT/ca-a-backup.crl"
revoked_copy ca-a ca-a-hold-kta2 KTA2 240601000000Z certificateHold,holdInstructionReject
gencrl ca-a-hold-kta2 ca-a ca-a-hold-kta2 20240610000000Z 20240701000000Z
gencrl ca-a ca-a ca-a-later 20250501000000Z 20990101000000Z
revoked_copy ca-a ca-a-stale-compromise-kta2 KTA2 250301120000Z
gencrl ca-a-stale-compromise-kta2 ca-a ca-a-stale-compromise-kta2 20250302000000Z 20250401000000Z
for crl in int-hold-kt02 ca-a-hold-kta2; do
  openssl crl -inform DER -in "$OUT/$crl.crl" -noout -text | grep -q 'Certificate Hold' ||
    { echo "kit: $crl.crl lists no hold" >&2; exit 1; }
done

for ca in 2ddoc/fr-ca:"$O/OU=2D-Doc/CN=KORV 2D-Doc CA FRKT" "2ddoc/tsl-int:$O/CN=KORV National 2D-Doc Issuing CA"; do
  name=${ca%%:*} subject=${ca#*:}
  gencrl "$name" "$name" "$name-stale" 20240101000000Z 20240201000000Z
  ca_dir "$name-forger" 2000
  issue "$name-forger" P-256 "$subject" self v3_root 20200101000000Z 20400101000000Z
  gencrl "$name-forger" "$name-forger" "$name-forged" $CURRENT_LAST $CURRENT_NEXT
  rm "$OUT/$name-forger".*
done

ca_dir ca-3 5100
KIT_AIA=$BASE/root.der KIT_CDP=$BASE/root.crl \
  issue ca-3 P-256 "$O/CN=KORV Policy CA 3" root v3_intermediate_upper 20200101000000Z 20400101000000Z
ca_dir ca-3-sub 5200
KIT_AIA=$BASE/ca-3.der KIT_CDP=$BASE/ca-3.crl \
  issue ca-3-sub P-256 "$O/CN=KORV Issuing CA 3L" ca-3 v3_intermediate 20200101000000Z 20400101000000Z
KIT_AIA=$BASE/ca-3-sub.der KIT_CDP=$BASE/ca-3-sub.crl KIT_USAGE=$usage_ok \
  issue KT3L P-256 "$O/OU=Seals/CN=KT3L" ca-3-sub v3_signer $SIGNER_START $SIGNER_END
cp "$OUT/KT3L.der" "$OUT/KT3L.cer"
gencrl ca-3 ca-3 ca-3 $CURRENT_LAST $CURRENT_NEXT
gencrl ca-3-sub ca-3-sub ca-3-sub $CURRENT_LAST $CURRENT_NEXT
gencrl ca-3-sub ca-3-sub ca-3-sub-stale 20240101000000Z 20240201000000Z
ca_dir ca-3-sub-forger 2000
issue ca-3-sub-forger P-256 "$O/CN=KORV Issuing CA 3L" self v3_root 20200101000000Z 20400101000000Z
gencrl ca-3-sub-forger ca-3-sub-forger ca-3-sub-forged $CURRENT_LAST $CURRENT_NEXT
rm "$OUT"/ca-3-sub-forger.*
cat "$OUT/root.pem" "$OUT/ca-3.pem" > "$WORK/ca-3-anchors.pem"
openssl verify -CAfile "$WORK/ca-3-anchors.pem" -untrusted "$OUT/ca-3-sub.pem" "$OUT/KT3L.pem" >/dev/null ||
  { echo "kit: KT3L does not verify" >&2; exit 1; }
for crl in 2ddoc/fr-ca-forged:2ddoc/fr-ca 2ddoc/tsl-int-forged:2ddoc/tsl-int ca-3-sub-forged:ca-3-sub; do
  ! crl_signed_by "$OUT/${crl%%:*}.crl" "$OUT/${crl#*:}.pem" ||
    { echo "kit: ${crl%%:*}.crl verifies under ${crl#*:}" >&2; exit 1; }
done

cat "$OUT/root.pem" "$OUT/KT03.pem" "$OUT/int.pem" > "$WORK/int-bundle.pem"
openssl crl2pkcs7 -nocrl -certfile "$WORK/int-bundle.pem" -outform DER -out "$OUT/int-bundle.p7c"
openssl crl2pkcs7 -nocrl -certfile "$WORK/int-bundle.pem" -out "$OUT/int-bundle-pem.p7c"
cat "$OUT/root.pem" "$OUT/KT03.pem" > "$WORK/other-bundle.pem"
openssl crl2pkcs7 -nocrl -certfile "$WORK/other-bundle.pem" -outform DER -out "$OUT/other-bundle.p7c"

kit_python - "$OUT" "$HERE/make-seals.py" <<'PY'
import datetime
import os
import runpy
import sys

kit, iso_script = sys.argv[1:]
sys.argv = [iso_script, kit]
iso = runpy.run_path(iso_script, run_name="make_seals")
iso["SIGNERS"]["KT3L"] = iso["SIGNERS"]["KTA2"] = 64
seals = (("iso-KT02-held.bin", "KT02", "KT02", datetime.datetime(2024, 6, 5), "KT02, signed 2024-06-05 while on hold"),
         ("iso-KT3L.bin", "KT3L", "KT3L", datetime.datetime(2025, 1, 1), "KT3L of the three-level chain ca-3, ca-3-sub"),
         ("iso-KTA2.bin", "KTA2", "ca-a-signer2", datetime.datetime(2025, 1, 1), "KTA2 of ca-a, two CRL points"),
         ("iso-KTA2-held.bin", "KTA2", "ca-a-signer2", datetime.datetime(2024, 6, 5),
          "KTA2, signed 2024-06-05 while on hold"))
with open(os.path.join(iso["OUT"], "seals.txt"), "a") as listing:
    for name, signer, key, when, what in seals:
        head, body, sig = iso["seal_bytes"](3, signer, key=key, cert=key, when=when)
        with open(os.path.join(iso["OUT"], name), "wb") as f:
            f.write(head + body + sig)
        listing.write("%-32s %s\n" % (name, what))
PY
