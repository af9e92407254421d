# Documents for the verdicts of seals whose signer is proven or not while a document is missing,
# sourced by make-kit.sh at its end (uses its OUT, WORK, BASE, O, usage_ok, ca_dir, issue and cert_field).
#
#   2ddoc/seal-v4-tampered.txt   2ddoc/seal-v4.txt with one signed byte changed (ALICE -> ALICF)
#   2ddoc/seal-tn-tampered.txt   2ddoc/seal-tn.txt with one signed byte changed (ABC -> ABD)
#                                (the ISO one is seal/iso-KT01-tampered-payload.bin)
#   self-KT01.der    a self-made "KT01" (OU Seals) on a key of its own, self-signed, AIA
#                    <base>/int.der, CDP <base>/int.crl: what a forger serves at KT01.cer
#   2ddoc/self-FK01.der  the same for FK01 (OU 2D-Doc), AIA <base>/2ddoc/fr-ca.der, CDP
#                    <base>/2ddoc/fr-ca.crl: what a forger serves at the French signer's address

kit_python - "$OUT" <<'PY'
import os
import sys

out = sys.argv[1]
# One byte of the signed part (before the US that opens the signature) changed, once.
for source, target, old, new in (("2ddoc/seal-v4.txt", "2ddoc/seal-v4-tampered.txt", "L1ALICE", "L1ALICF"),
                                 ("2ddoc/seal-tn.txt", "2ddoc/seal-tn-tampered.txt", "414243", "414244")):
    with open(os.path.join(out, source), "rb") as f:
        text = f.read()
    cut = text.index(b"\x1f")
    signed = text[:cut]
    if signed.count(old.encode()) != 1:
        sys.exit("kit: %s does not hold %s once in its signed part" % (source, old))
    with open(os.path.join(out, target), "wb") as f:
        f.write(signed.replace(old.encode(), new.encode()) + text[cut:])
PY

ca_dir self-KT01 7000
KIT_AIA=$BASE/int.der KIT_CDP=$BASE/int.crl KIT_USAGE=$usage_ok \
  issue self-KT01 P-256 "$O/OU=Seals/CN=KT01" self v3_signer $SIGNER_START $SIGNER_END
ca_dir 2ddoc/self-FK01 7100
KIT_AIA=$BASE/2ddoc/fr-ca.der KIT_CDP=$BASE/2ddoc/fr-ca.crl KIT_USAGE=$usage_ok \
  issue 2ddoc/self-FK01 P-256 "$O/OU=2D-Doc/CN=FK01" self v3_signer $SIGNER_START $SIGNER_END
for pair in self-KT01:KT01 2ddoc/self-FK01:2ddoc/FK01; do
  cert_field subject "$OUT/${pair%%:*}.pem"
  subject=$KIT_REPLY
  cert_field subject "$OUT/${pair#*:}.pem"
  [ "$subject" = "$KIT_REPLY" ] ||
    { echo "kit: ${pair%%:*} does not bear ${pair#*:}'s name" >&2; exit 1; }
done
