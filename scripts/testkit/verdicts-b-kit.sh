# Documents for the verdicts of chains that lose a document, sourced by make-kit.sh once the rest
# of the kit is made (uses its OUT, WORK, BASE, O, usage_ok, ca_dir, issue, gencrl, revoked_copy,
# fill_template, xml_sign and crl_signed_by).
#
#   captive-portal.html      an HTML login page, what a captive portal answers for any address
#   certs-only.p7s           a PKCS#7 that carries int and has no signer
#   int-superseded-listsigner.crl, int-superseded-manifestsigner.crl
#                            int's current list naming listsigner (manifestsigner) revoked at
#                            2025-03-01 12:00:00 UTC for superseded
#   int-stale-compromise-kt01.crl   int's list issued 2025-03-02, next update 2025-04-01 (past),
#                            naming KT01 revoked at 2025-03-01 12:00:00 UTC for keyCompromise
#   seal/000001-cades.xml + seal/000001-cades.pkcs7.p7s
#                            the seal manifest unsigned, with a detached CAdES by manifestsigner
#                            (served as seal/000001.xml and seal/000001.pkcs7.p7s)
# A national 2D-Doc TSL on a three-level chain:
#   2ddoc/tsl-int            "KORV National 2D-Doc Issuing CA" under 2ddoc/tsl-root, AIA
#                            <base>/2ddoc/tsl-root.der, CDP <base>/2ddoc/tsl-root.crl
#   2ddoc/tsl-signer3        "KORV 2D-Doc List Signer 3" under 2ddoc/tsl-int, AIA
#                            <base>/2ddoc/tsl-int.der, CDP <base>/2ddoc/tsl-int.crl
#   2ddoc/tsl-int.crl        current, empty
#   2ddoc/tsl-int-superseded.crl    current, naming tsl-signer3 revoked for superseded
#   2ddoc/tsl-3level.xml     2ddoc/tsl.xml's content signed by tsl-signer3 (served in its place)

cat > "$OUT/captive-portal.html" <<'HTML'
<!DOCTYPE html>
<html><head><title>Wi-Fi login</title></head>
<body><form method="post" action="/login"><p>Sign in to use the network.</p>
<input name="user"><input name="password" type="password"><button>Sign in</button></form></body></html>
HTML

openssl crl2pkcs7 -nocrl -certfile "$OUT/int.pem" -outform DER -out "$OUT/certs-only.p7s"

for name in "listsigner:KORV List Signer" "manifestsigner:KORV Manifest Signer"; do
  revoked_copy int "int-superseded-${name%%:*}" "${name#*:}" 250301120000Z superseded
  gencrl "int-superseded-${name%%:*}" int "int-superseded-${name%%:*}" $CURRENT_LAST $CURRENT_NEXT
done
revoked_copy int int-stale-compromise-kt01 KT01 250301120000Z
gencrl int-stale-compromise-kt01 int int-stale-compromise-kt01 20250302000000Z 20250401000000Z

cades_beside "$WORK/seal-manifest.xml" manifestsigner seal/000001-cades

ca_dir 2ddoc/tsl-int 3300
KIT_AIA=$BASE/2ddoc/tsl-root.der KIT_CDP=$BASE/2ddoc/tsl-root.crl \
  issue 2ddoc/tsl-int P-256 "$O/CN=KORV National 2D-Doc Issuing CA" 2ddoc/tsl-root v3_intermediate \
  20200101000000Z 20400101000000Z
KIT_AIA=$BASE/2ddoc/tsl-int.der KIT_CDP=$BASE/2ddoc/tsl-int.crl KIT_USAGE=$usage_ok \
  issue 2ddoc/tsl-signer3 P-256 "$O/OU=Lists/CN=KORV 2D-Doc List Signer 3" 2ddoc/tsl-int v3_signer \
  $SIGNER_START $SIGNER_END
gencrl 2ddoc/tsl-int 2ddoc/tsl-int 2ddoc/tsl-int $CURRENT_LAST $CURRENT_NEXT
revoked_copy 2ddoc/tsl-int 2ddoc/tsl-int-superseded "KORV 2D-Doc List Signer 3" 250301120000Z superseded
gencrl 2ddoc/tsl-int-superseded 2ddoc/tsl-int 2ddoc/tsl-int-superseded $CURRENT_LAST $CURRENT_NEXT
xml_sign "$WORK/2ddoc/tsl-template.xml" 2ddoc/tsl-signer3 2ddoc/tsl-3level
kit_verify_later 2ddoc/tsl-3level.xml --trusted-pem "$OUT/2ddoc/tsl-root.pem" --untrusted-pem "$OUT/2ddoc/tsl-int.pem"

for crl in int-superseded-listsigner int-superseded-manifestsigner int-stale-compromise-kt01 2ddoc/tsl-int-superseded; do
  issuer=int
  [ "$crl" = 2ddoc/tsl-int-superseded ] && issuer=2ddoc/tsl-int
  crl_signed_by "$OUT/$crl.crl" "$OUT/$issuer.pem" ||
    { echo "kit: $crl.crl does not verify under $issuer" >&2; exit 1; }
done
