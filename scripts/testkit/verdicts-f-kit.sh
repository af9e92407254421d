# Documents for the verdicts of answers read as what they are and never rolled back, sourced by
# make-kit.sh once the rest of the kit is made (uses its OUT, WORK, BASE, HERE, O, usage_ok,
# SIGNER_START, SIGNER_END, CURRENT_LAST, CURRENT_NEXT, ca_dir, issue, gencrl, revoked_copy,
# xml_sign, kit_verify_later and kit_python).
#
# One certs-only PKCS#7 naming the issuers of two chains:
#   KTB2              P-256 signer (OU Seals) under ca-a whose AIA names <base>/int.der (the
#                     address of the list signers' issuer), CDP <base>/ca-a.crl; copy KTB2.cer
#   int-ca-a-bundle.p7c   DER, carrying ca-a then int: served at <base>/int.der it answers both
#   seal/iso-KTB2.bin     ISO 22376 seal of KTB2 signed 2025-01-01
# A look-alike issuer:
#   twin-ca-a         "KORV Issuing CA A" on another key, self-signed
#   twin-ca-a-bundle.p7c  DER, carrying twin-ca-a alone
# Refreshes older than the stale document in hand:
#   seal-tsl-stale-seq5.xml     the seal TSL, sequence number 5, next update 2020 (listsigner);
#                               seal/tsl.xml is sequence number 1
#   2ddoc/tsl-stale-seq5.xml    the national 2D-Doc TSL the same (2ddoc/tsl-signer); 2ddoc/tsl.xml
#                               is sequence number 1
#   2ddoc/fr-ca-issued-2024-06.crl  fr-ca's list issued 2024-06-02, next update 2099, listing
#                               nothing: later than 2ddoc/fr-ca-stale.crl (issued 2024-01-01)
#   2ddoc/fr-ca-issued-2025-03.crl  fr-ca's list issued 2025-03-02 (a higher CRL number), next
#                               update 2025-04-01 (past), listing nothing
# Refreshes that are not later, and one that is, beside a stale list in hand:
#   2ddoc/fr-ca-edition-2025-03.crl  another edition of fr-ca-issued-2025-03.crl (the same this
#                               update, CRL number and next update) listing FK01 revoked at
#                               2025-03-01 12:00:00 UTC for superseded
#   2ddoc/fr-ca-user-only-2024-06.crl  fr-ca's list issued 2024-06-02, next update 2099, issuing
#                               distribution point onlyContainsUserCerts, listing nothing
#   2ddoc/fr-ca-issued-2025-05.crl  fr-ca's list issued 2025-05-01, next update 2099, listing
#                               nothing: later than every other list of fr-ca in the kit
#   int-stale-superseded-edition.crl  int-stale-superseded.crl without its last entry (KT02
#                               alone): the same this update and CRL number, other content
#   int-only-user-2024-06.crl   int's list issued 2024-06-02, next update 2099, issuing
#                               distribution point onlyContainsUserCerts, listing nothing
# Well-formed XML that is no list:
#   login-page.xml              an XHTML login page
#   2ddoc/login-page-signed.xml the same page signed by the national list's signer
# Revocations dated at the signing time of seal/iso-KTA2.bin (2025-01-01 00:00:00 UTC), in
# current lists of ca-a:
#   ca-a-hold-at-signing.crl        KTA2 on certificateHold since 2025-01-01 00:00:00
#   ca-a-hold-after-signing.crl     KTA2 on certificateHold since 2025-01-01 00:00:01
#   ca-a-compromise-at-signing.crl  KTA2 revoked for keyCompromise at 2025-01-01 00:00:00
# A detached signature naming a digest no library knows:
#   manifest-unknown-digest.pkcs7.p7s         manifest-detached.pkcs7.p7s with one bit of the
#                                             SHA-256 identifier of its digest algorithms flipped
#   manifest-unknown-signer-digest.pkcs7.p7s  the same bit flipped in its SignerInfo instead

KIT_AIA=$BASE/int.der KIT_CDP=$BASE/ca-a.crl KIT_USAGE=$usage_ok \
  issue KTB2 P-256 "$O/OU=Seals/CN=KTB2" ca-a v3_signer $SIGNER_START $SIGNER_END
cp "$OUT/KTB2.der" "$OUT/KTB2.cer"
cat "$OUT/ca-a.pem" "$OUT/int.pem" > "$WORK/int-ca-a-bundle.pem"
openssl crl2pkcs7 -nocrl -certfile "$WORK/int-ca-a-bundle.pem" -outform DER -out "$OUT/int-ca-a-bundle.p7c"

ca_dir twin-ca-a 5000
issue twin-ca-a P-256 "$O/CN=KORV Issuing CA A" self v3_root 20200101000000Z 20400101000000Z
openssl crl2pkcs7 -nocrl -certfile "$OUT/twin-ca-a.pem" -outform DER -out "$OUT/twin-ca-a-bundle.p7c"

sed -e 's|@CA@|root|' -e 's|<TSLSequenceNumber>1<|<TSLSequenceNumber>5<|' \
  -e 's|<dateTime>2099-12-31T00:00:00Z<|<dateTime>2020-01-01T00:00:00Z<|' "$HERE/seals/tsl.xml" \
  > "$WORK/seal-tsl-stale-seq5.xml"
sed -e 's|<TSLSequenceNumber>1<|<TSLSequenceNumber>5<|' \
  -e 's|<dateTime>2099-12-31T00:00:00Z<|<dateTime>2020-01-01T00:00:00Z<|' "$WORK/2ddoc/tsl-template.xml" \
  > "$WORK/2ddoc/tsl-stale-seq5.xml"
for doc in seal-tsl-stale-seq5 2ddoc/tsl-stale-seq5; do
  grep -q '<TSLSequenceNumber>5<' "$WORK/$doc.xml" && grep -q '2020-01-01T00:00:00Z' "$WORK/$doc.xml" ||
    { echo "kit: $doc.xml has no sequence number or next update to change" >&2; exit 1; }
done
xml_sign "$WORK/seal-tsl-stale-seq5.xml" listsigner seal-tsl-stale-seq5
xml_sign "$WORK/2ddoc/tsl-stale-seq5.xml" 2ddoc/tsl-signer 2ddoc/tsl-stale-seq5
kit_verify_later seal-tsl-stale-seq5.xml --trusted-pem "$OUT/root.pem" --untrusted-pem "$OUT/int.pem"
kit_verify_later 2ddoc/tsl-stale-seq5.xml --trusted-pem "$OUT/2ddoc/tsl-root.pem"

# The older list first, so that its CRL number is the lower one too.
gencrl 2ddoc/fr-ca 2ddoc/fr-ca 2ddoc/fr-ca-issued-2024-06 20240602000000Z 20990101000000Z
# fr-ca's state copied before the list of 2025-03-02 is issued, so that its own list of that date
# has the same CRL number.
revoked_copy 2ddoc/fr-ca 2ddoc/fr-ca-edition-2025-03 FK01 250301120000Z superseded
gencrl 2ddoc/fr-ca 2ddoc/fr-ca 2ddoc/fr-ca-issued-2025-03 20250302000000Z 20250401000000Z
gencrl 2ddoc/fr-ca-edition-2025-03 2ddoc/fr-ca 2ddoc/fr-ca-edition-2025-03 20250302000000Z 20250401000000Z
gencrl 2ddoc/fr-ca 2ddoc/fr-ca 2ddoc/fr-ca-user-only-2024-06 20240602000000Z 20990101000000Z crl_only_user
gencrl 2ddoc/fr-ca 2ddoc/fr-ca 2ddoc/fr-ca-issued-2025-05 20250501000000Z 20990101000000Z
gencrl int int int-only-user-2024-06 20240602000000Z 20990101000000Z crl_only_user
kit_python "$HERE/craft-crl.py" "$OUT/int-stale-superseded.crl" "$OUT/int.key" \
  "$OUT/int-stale-superseded-edition.crl" drop-last
crl_number() { openssl crl -inform DER -in "$OUT/$1.crl" -noout -crlnumber; }
for pair in 2ddoc/fr-ca-issued-2025-03:2ddoc/fr-ca-edition-2025-03 int-stale-superseded:int-stale-superseded-edition; do
  [ "$(crl_number "${pair%%:*}")" = "$(crl_number "${pair#*:}")" ] &&
    ! cmp -s "$OUT/${pair%%:*}.crl" "$OUT/${pair#*:}.crl" ||
    { echo "kit: ${pair#*:}.crl is not another edition of ${pair%%:*}.crl" >&2; exit 1; }
done
crl_signed_by "$OUT/int-stale-superseded-edition.crl" "$OUT/int.pem" ||
  { echo "kit: int-stale-superseded-edition.crl does not verify under int" >&2; exit 1; }

cat > "$WORK/login-page.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml">
  <head><title>Sign in</title></head>
  <body>
    <form action="/login" method="post"><input name="user"/><input name="password" type="password"/></form>
    <!--SIGNATURE-->
  </body>
</html>
XML
sed '/<!--SIGNATURE-->/d' "$WORK/login-page.xml" > "$OUT/login-page.xml"
xml_sign "$WORK/login-page.xml" 2ddoc/tsl-signer 2ddoc/login-page-signed
kit_verify_later 2ddoc/login-page-signed.xml --trusted-pem "$OUT/2ddoc/tsl-root.pem"

for revocation in hold-at-signing:250101000000Z,certificateHold,holdInstructionReject \
                  hold-after-signing:250101000001Z,certificateHold,holdInstructionReject \
                  compromise-at-signing:250101000000Z,keyCompromise; do
  name=ca-a-${revocation%%:*} when=${revocation#*:}
  revoked_copy ca-a "$name" KTA2 "${when%%,*}" "${when#*,}"
  gencrl "$name" ca-a "$name" $CURRENT_LAST $CURRENT_NEXT
  openssl crl -inform DER -in "$OUT/$name.crl" -noout -text | grep -q 'Serial Number' ||
    { echo "kit: $name.crl lists nothing" >&2; exit 1; }
done

kit_python - "$OUT" "$HERE/make-seals.py" <<'PY'
import os
import runpy
import sys

kit, iso_script = sys.argv[1:]
sys.argv = [iso_script, kit]
iso = runpy.run_path(iso_script, run_name="make_seals")
iso["SIGNERS"]["KTB2"] = 64
head, body, sig = iso["seal_bytes"](3, "KTB2")
with open(os.path.join(iso["OUT"], "iso-KTB2.bin"), "wb") as f:
    f.write(head + body + sig)
with open(os.path.join(iso["OUT"], "seals.txt"), "a") as listing:
    listing.write("%-32s %s\n" % ("iso-KTB2.bin", "KTB2 of ca-a, its issuer named at int's address"))

# One bit of the SHA-256 identifier (2.16.840.1.101.3.4.2.1) flipped: the first occurrence is in
# the digest algorithms, the second in the SignerInfo.
sha256 = bytes.fromhex("0609608648016503040201")
signature = open(os.path.join(kit, "manifest-detached.pkcs7.p7s"), "rb").read()
first = signature.find(sha256)
second = signature.find(sha256, first + 1)
if first < 0 or second < 0:
    sys.exit("kit: manifest-detached.pkcs7.p7s names SHA-256 fewer than twice")
for name, at in (("manifest-unknown-digest", first), ("manifest-unknown-signer-digest", second)):
    flipped = bytearray(signature)
    flipped[at + len(sha256) - 1] ^= 0x40
    with open(os.path.join(kit, name + ".pkcs7.p7s"), "wb") as f:
        f.write(bytes(flipped))
PY
