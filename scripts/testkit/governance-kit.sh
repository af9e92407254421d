# Governance documents that a verifier must refuse, and two hard ones it must accept.
# Sourced by make-kit.sh once its certificates and signed documents exist: uses its OUT, WORK,
# BASE, issue, fill_template and the kit's keys. Every file is checked here with xmlsec1 or
# openssl: a valid one must verify, and each attack that fools a plain verifier must verify
# with that plain verifier too, so that refusing it is the system's own decision.
#
# XML Signature (the TSL template unless named otherwise):
#   lotl-tampered.xml tsl-tampered.xml manifest-tampered.xml
#                         the signed document with one signed text changed afterwards
#   tsl-evil.xml          signed by evil-signer (under the look-alike "KORV Root CA G3")
#   tsl-expired.xml       signed by expired-signer ("KORV Expired List Signer" under int,
#                         2020-01-01 .. 2023-01-01)
#   tsl-expired-int.xml   signed by expired-int-signer (under the expired "KORV Expired Issuing CA")
#   tsl-kt01.xml          valid, signed by KT01 (which int-revoking.crl lists as revoked)
#   tsl-keyvalue.xml      signed by the forger's RSA key, given as KeyValue only
#   tsl-keyvalue-cert.xml the same, with listsigner's certificate in an X509Data after the KeyValue
#   tsl-byid.xml          valid; its one reference is URI="#tsl" (the root's Id)
#   tsl-wrapped.xml       tsl-byid.xml's signed root moved, without its Signature, into an extension
#                         of a new root with other content, the Signature a child of the new root
#                         (plain xmlsec1 still verifies it)
#   tsl-remote.xml        a second reference to <base>/x (the kit has no file x)
#   tsl-xslt.xml          its reference runs an XSLT transform
#   tsl-xades.xml         valid; XPath Filter 2.0 subtract of every Signature plus a reference to
#                         XAdES SignedProperties by Id, RSA-SHA256 (the form of real national TSLs)
#   tsl-moved.xml         tsl-xades.xml with its Signature moved into SchemeInformation
#   tsl-two.xml           tsl-xades.xml followed by a second valid Signature, by evil-signer
# Detached CAdES (each X.xml signed by X.pkcs7.p7s, which is where the document's address
# leads):
#   manifest-pem.xml          valid, the signature PEM-armoured
#   manifest-selfsigned.xml   signed by the self-signed KTSI, whose certificate alone is carried
#   manifest-evil.xml         signed by evil-signer, carrying evil-root
#   manifest-expired.xml      signed by expired-signer, carrying int
#   manifest-attached.xml     the signature embeds its content instead of being detached
#   manifest-cades-tampered.xml  manifest-detached.xml changed by one byte, with its signature
#   manifest-noext            no extension in the last segment (its signature is never looked for)

DSIG=http://www.w3.org/2000/09/xmldsig#
EXC=http://www.w3.org/2001/10/xml-exc-c14n#
ENVELOPED=http://www.w3.org/2000/09/xmldsig#enveloped-signature
SHA256=http://www.w3.org/2001/04/xmlenc#sha256
RSA_SHA256=http://www.w3.org/2001/04/xmldsig-more#rsa-sha256
ECDSA_SHA256=http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256
XPATH2=http://www.w3.org/2002/06/xmldsig-filter2
XADES=http://uri.etsi.org/01903/v1.3.2#
XSLT=http://www.w3.org/TR/1999/REC-xslt-19991116
TSL_ID="--id-attr:Id TrustServiceStatusList"
XADES_ID="--id-attr:Id $XADES:SignedProperties"

KIT_TRUST="--trusted-pem $OUT/root.pem --untrusted-pem $OUT/int.pem"

fail_kit() { echo "governance kit: $*" >&2; exit 1; }

# A Signature element: SIGNATURE_METHOD REFERENCES KEY_INFO [OBJECT] [SIGNATURE_ID]
signature_xml() {
  printf '<ds:Signature xmlns:ds="%s"%s><ds:SignedInfo><ds:CanonicalizationMethod Algorithm="%s"/>' \
    "$DSIG" "${5:+ Id=\"$5\"}" "$EXC"
  printf '<ds:SignatureMethod Algorithm="%s"/>%s</ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo>%s</ds:KeyInfo>%s</ds:Signature>\n' \
    "$1" "$2" "$3" "${4:-}"
}
# A Reference: URI TRANSFORMS [TYPE]
reference_xml() {
  printf '<ds:Reference%s URI="%s"><ds:Transforms>%s</ds:Transforms><ds:DigestMethod Algorithm="%s"/><ds:DigestValue/></ds:Reference>' \
    "${3:+ Type=\"$3\"}" "$1" "$2" "$SHA256"
}
transform_xml() { printf '<ds:Transform Algorithm="%s"/>' "$1"; }
ENVELOPED_EXC=$(transform_xml $ENVELOPED)$(transform_xml $EXC)
SUBTRACT_SIGNATURES="<ds:Transform Algorithm=\"$XPATH2\"><dsig-xpath:XPath xmlns:dsig-xpath=\"$XPATH2\" Filter=\"subtract\">/descendant::ds:Signature</dsig-xpath:XPath></ds:Transform>$(transform_xml $EXC)"

# Signs TEMPLATE with SIGNATURE_FILE at its marker: TEMPLATE SIGNATURE_FILE KEY_ARGS OUT [xmlsec1 options]
gov_sign() {
  local template=$1 signature=$2 keys=$3 out=$4
  shift 4
  fill_template "$template" "$signature" > "$WORK/gov.tmpl.xml"
  # shellcheck disable=SC2086
  xmlsec1 --sign $keys "$@" --output "$OUT/$out" "$WORK/gov.tmpl.xml" 2>"$WORK/gov.err" ||
    { cat "$WORK/gov.err" >&2; fail_kit "cannot sign $out"; }
}
xml_verifies() { # FILE xmlsec1 options...
  local file=$1
  shift
  xmlsec1 --verify "$@" "$OUT/$file" >/dev/null 2>&1
}
xml_verifies_or_fail() { xml_verifies "$@" || fail_kit "$1 should verify with xmlsec1"; }
xml_fails_or_fail() { ! xml_verifies "$@" || fail_kit "$1 should not verify with xmlsec1"; }
# Checked once the kit is made (xmlsec1 verifies every file of one set of options in one run) or
# beside the rest (kit_check): the file must stay as it is until the kit is made.
expect_xml_verifies() { kit_verify_later "$@"; }
expect_xml_fails() { kit_check xml_fails_or_fail "$@"; }
# Replaces the first FROM by TO in FILE into OUT_FILE (python, so the bytes stay as they are).
replace_once() { # FILE FROM TO OUT_FILE
  kit_python - "$OUT/$1" "$2" "$3" "$OUT/$4" <<'EOF'
import sys
src, old, new, dst = sys.argv[1:]
data = open(src, "rb").read()
if old.encode() not in data:
    sys.exit("text not found in " + src)
open(dst, "wb").write(data.replace(old.encode(), new.encode(), 1))
EOF
}
TSL_TEMPLATE=$HERE/templates/tsl.xml
LISTSIGNER="--privkey-pem $OUT/listsigner.key,$OUT/listsigner.pem"

# Tampered documents.
replace_once lotl.xml "<TSLSequenceNumber>1<" "<TSLSequenceNumber>2<" lotl-tampered.xml
replace_once tsl.xml "<TSLSequenceNumber>1<" "<TSLSequenceNumber>2<" tsl-tampered.xml
replace_once manifest.xml "KORV test manifest" "KORV test manifesT" manifest-tampered.xml
for f in lotl-tampered.xml tsl-tampered.xml manifest-tampered.xml; do
  expect_xml_fails $f $KIT_TRUST
done

# Look-alike and expired signers.
KIT_AIA=$BASE/int.der KIT_CDP=$BASE/int.crl \
  issue expired-signer rsa "$O/OU=Lists/CN=KORV Expired List Signer" int v3_signer 20200101000000Z 20230101000000Z
signature_xml $ECDSA_SHA256 "$(reference_xml "" "$ENVELOPED_EXC")" "<ds:X509Data/>" > "$WORK/sig-ec.xml"
signature_xml $RSA_SHA256 "$(reference_xml "" "$ENVELOPED_EXC")" "<ds:X509Data/>" > "$WORK/sig-rsa.xml"
gov_sign "$TSL_TEMPLATE" "$WORK/sig-ec.xml" "--privkey-pem $OUT/evil-signer.key,$OUT/evil-signer.pem" tsl-evil.xml
expect_xml_verifies tsl-evil.xml --trusted-pem "$OUT/evil-root.pem"
expect_xml_fails tsl-evil.xml $KIT_TRUST
gov_sign "$TSL_TEMPLATE" "$WORK/sig-rsa.xml" "--privkey-pem $OUT/expired-signer.key,$OUT/expired-signer.pem" tsl-expired.xml
expect_xml_verifies tsl-expired.xml $KIT_TRUST --verification-time "2022-01-01 00:00:00"
expect_xml_fails tsl-expired.xml $KIT_TRUST
gov_sign "$TSL_TEMPLATE" "$WORK/sig-ec.xml" \
  "--privkey-pem $OUT/expired-int-signer.key,$OUT/expired-int-signer.pem" tsl-expired-int.xml
expect_xml_verifies tsl-expired-int.xml --insecure
expect_xml_fails tsl-expired-int.xml --trusted-pem "$OUT/root.pem" --untrusted-pem "$OUT/expired-int.pem"

gov_sign "$TSL_TEMPLATE" "$WORK/sig-ec.xml" "--privkey-pem $OUT/KT01.key,$OUT/KT01.pem" tsl-kt01.xml
expect_xml_verifies tsl-kt01.xml $KIT_TRUST

# A key given as KeyValue: plain xmlsec1 trusts it.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$WORK/forger.key" 2>/dev/null
signature_xml $RSA_SHA256 "$(reference_xml "" "$ENVELOPED_EXC")" "<ds:KeyValue/>" > "$WORK/sig-keyvalue.xml"
gov_sign "$TSL_TEMPLATE" "$WORK/sig-keyvalue.xml" "--privkey-pem $WORK/forger.key" tsl-keyvalue.xml
expect_xml_verifies tsl-keyvalue.xml
replace_once tsl-keyvalue.xml "</ds:KeyValue>" \
  "</ds:KeyValue><ds:X509Data><ds:X509Certificate>$(cert_b64 listsigner)</ds:X509Certificate></ds:X509Data>" \
  tsl-keyvalue-cert.xml
expect_xml_verifies tsl-keyvalue-cert.xml $KIT_TRUST

# Reference by the root's Id, and the signed root wrapped into a new one.
signature_xml $RSA_SHA256 "$(reference_xml "#tsl" "$ENVELOPED_EXC")" "<ds:X509Data/>" > "$WORK/sig-byid.xml"
gov_sign "$TSL_TEMPLATE" "$WORK/sig-byid.xml" "$LISTSIGNER" tsl-byid.xml $TSL_ID
expect_xml_verifies tsl-byid.xml $KIT_TRUST $TSL_ID
kit_python - "$OUT/tsl-byid.xml" "$OUT/tsl-wrapped.xml" <<'EOF'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
signature = re.search(r"<ds:Signature .*?</ds:Signature>", text, re.S).group(0)
declaration, _, root = text.replace(signature, "").partition("\n")
evil = ('<TrustServiceStatusList xmlns="http://uri.etsi.org/02231/v2#" Id="evil"><SchemeInformation>'
        '<TSLSequenceNumber>666</TSLSequenceNumber><SchemeExtensions>' + root.strip() + '</SchemeExtensions>'
        '</SchemeInformation>' + signature + '</TrustServiceStatusList>\n')
open(sys.argv[2], "w", encoding="utf-8").write(declaration + "\n" + evil)
EOF
expect_xml_verifies tsl-wrapped.xml $KIT_TRUST $TSL_ID

# A remote reference: signed with the address mapped to a local file; nothing serves it later.
printf 'remote content\n' > "$WORK/remote-x.txt"
signature_xml $RSA_SHA256 "$(reference_xml "" "$ENVELOPED_EXC")$(reference_xml "$BASE/x" "")" "<ds:X509Data/>" \
  | sed 's|<ds:Transforms></ds:Transforms>||' > "$WORK/sig-remote.xml"
gov_sign "$TSL_TEMPLATE" "$WORK/sig-remote.xml" "$LISTSIGNER" tsl-remote.xml "--url-map:$BASE/x" "$WORK/remote-x.txt"
expect_xml_verifies tsl-remote.xml $KIT_TRUST "--url-map:$BASE/x" "$WORK/remote-x.txt"

# An XSLT transform.
STYLESHEET='<xsl:stylesheet xmlns:xsl="http://www.w3.org/1999/XSL/Transform" version="1.0"><xsl:template match="/"><out><xsl:value-of select="."/></out></xsl:template></xsl:stylesheet>'
signature_xml $RSA_SHA256 \
  "$(reference_xml "" "$(transform_xml $ENVELOPED)<ds:Transform Algorithm=\"$XSLT\">$STYLESHEET</ds:Transform>")" \
  "<ds:X509Data/>" > "$WORK/sig-xslt.xml"
gov_sign "$TSL_TEMPLATE" "$WORK/sig-xslt.xml" "$LISTSIGNER" tsl-xslt.xml
expect_xml_verifies tsl-xslt.xml $KIT_TRUST

# XPath Filter 2.0 and XAdES, then the same signature moved, then a second signature.
XADES_OBJECT="<ds:Object><xades:QualifyingProperties xmlns:xades=\"$XADES\" Target=\"#sig\"><xades:SignedProperties Id=\"sig-signedprops\"><xades:SignedSignatureProperties><xades:SigningTime>2024-06-01T00:00:00Z</xades:SigningTime></xades:SignedSignatureProperties></xades:SignedProperties></xades:QualifyingProperties></ds:Object>"
signature_xml $RSA_SHA256 \
  "$(reference_xml "" "$SUBTRACT_SIGNATURES")$(reference_xml "#sig-signedprops" "$(transform_xml $EXC)" http://uri.etsi.org/01903#SignedProperties)" \
  "<ds:X509Data/>" "$XADES_OBJECT" sig > "$WORK/sig-xades.xml"
gov_sign "$TSL_TEMPLATE" "$WORK/sig-xades.xml" "$LISTSIGNER" tsl-xades.xml $XADES_ID
expect_xml_verifies tsl-xades.xml $KIT_TRUST $XADES_ID
kit_python - "$OUT/tsl-xades.xml" "$OUT/tsl-moved.xml" <<'EOF'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
signature = re.search(r"<ds:Signature .*?</ds:Signature>", text, re.S).group(0)
text = text.replace(signature, "").replace("</SchemeInformation>", signature + "</SchemeInformation>", 1)
open(sys.argv[2], "w", encoding="utf-8").write(text)
EOF
expect_xml_verifies tsl-moved.xml $KIT_TRUST $XADES_ID
signature_xml $ECDSA_SHA256 "$(reference_xml "" "$SUBTRACT_SIGNATURES")" "<ds:X509Data/>" > "$WORK/sig-second.xml"
gov_sign "$TSL_TEMPLATE" "$WORK/sig-second.xml" "--privkey-pem $OUT/evil-signer.key,$OUT/evil-signer.pem" \
  tsl-second.xml
xml_verifies_or_fail tsl-second.xml --trusted-pem "$OUT/evil-root.pem"
kit_python - "$OUT/tsl-xades.xml" "$OUT/tsl-second.xml" "$OUT/tsl-two.xml" <<'EOF'
import re, sys
first = open(sys.argv[1], encoding="utf-8").read()
second = open(sys.argv[2], encoding="utf-8").read()
extra = re.search(r"<ds:Signature .*?</ds:Signature>", second, re.S).group(0)
text = first.replace("</ds:Signature>", "</ds:Signature>" + extra, 1)
open(sys.argv[3], "w", encoding="utf-8").write(text)
EOF
rm "$OUT/tsl-second.xml"
expect_xml_verifies tsl-two.xml $KIT_TRUST $XADES_ID

# Detached CAdES.
cades_sign() { # SIGNER CERTFILE OUT_NAME [openssl cms options]
  local signer=$1 certfile=$2 name=$3
  shift 3
  cp "$OUT/manifest-detached.xml" "$OUT/$name.xml"
  openssl cms -sign -binary -cades -in "$OUT/$name.xml" -signer "$OUT/$signer.pem" -inkey "$OUT/$signer.key" \
    ${certfile:+-certfile "$OUT/$certfile.pem"} -md sha256 -outform DER -out "$OUT/$name.pkcs7.p7s" "$@" ||
    fail_kit "cannot sign $name"
}
cms_verifies() { # NAME openssl cms options...
  local name=$1
  shift
  openssl cms -verify -binary -inform DER -in "$OUT/$name.pkcs7.p7s" -content "$OUT/$name.xml" -out /dev/null \
    -purpose any "$@" >/dev/null 2>&1
}
cades_sign manifestsigner int manifest-pem
openssl pkcs7 -inform DER -in "$OUT/manifest-pem.pkcs7.p7s" -outform PEM -out "$WORK/pem.p7s"
mv "$WORK/pem.p7s" "$OUT/manifest-pem.pkcs7.p7s"
openssl cms -verify -binary -inform PEM -in "$OUT/manifest-pem.pkcs7.p7s" -content "$OUT/manifest-pem.xml" \
  -CAfile "$OUT/root.pem" -purpose any -out /dev/null >/dev/null 2>&1 || fail_kit "manifest-pem should verify"
cades_sign self-issued "" manifest-selfsigned
cms_verifies manifest-selfsigned -CAfile "$OUT/self-issued.pem" || fail_kit "manifest-selfsigned should verify"
[ "$(openssl pkcs7 -inform DER -in "$OUT/manifest-selfsigned.pkcs7.p7s" -print_certs | grep -c '^subject')" = 1 ] ||
  fail_kit "manifest-selfsigned should carry one certificate"
cades_sign evil-signer evil-root manifest-evil
cms_verifies manifest-evil -CAfile "$OUT/evil-root.pem" || fail_kit "manifest-evil should verify under evil-root"
! cms_verifies manifest-evil -CAfile "$OUT/root.pem" || fail_kit "manifest-evil should not verify under root"
cades_sign expired-signer int manifest-expired
cms_verifies manifest-expired -CAfile "$OUT/root.pem" -attime 1640995200 || fail_kit "manifest-expired should verify in 2022"
! cms_verifies manifest-expired -CAfile "$OUT/root.pem" || fail_kit "manifest-expired should not verify now"
cades_sign manifestsigner int manifest-attached -nodetach
openssl cms -verify -binary -inform DER -in "$OUT/manifest-attached.pkcs7.p7s" -CAfile "$OUT/root.pem" \
  -purpose any -out /dev/null >/dev/null 2>&1 || fail_kit "manifest-attached should verify"
replace_once manifest-detached.xml "KORV test manifest" "KORV test manifesT" manifest-cades-tampered.xml
cp "$OUT/manifest-detached.pkcs7.p7s" "$OUT/manifest-cades-tampered.pkcs7.p7s"
! cms_verifies manifest-cades-tampered -noverify || fail_kit "manifest-cades-tampered should not verify"
cms_verifies manifest-detached -CAfile "$OUT/root.pem" || fail_kit "manifest-detached should verify"
cp "$OUT/manifest-detached.xml" "$OUT/manifest-noext"

# Manifests, whose loader reads the prefix of type="ext:Name" inside attribute values, one of
# each signing form, and lists bound to their signers and to their next update; made from the seal
# kit's templates (seals/). The seal manifest writes the elements of its document extensions with
# the prefix ext: and its field label without; the tests edit these files after signing.
#   seal/000001.xml (make-kit.sh)    exclusive C14N without PrefixList, the usual way
#   seal-manifest-prefixlist.xml     exclusive C14N naming "ext" in its PrefixList
#   seal-manifest-inclusive.xml      the enveloped-signature transform only (inclusive C14N)
#   seal-manifest-local-exclusive.xml, seal-manifest-local-prefixlist.xml,
#   seal-manifest-local-inclusive.xml
#                                    the same three forms with xmlns:ext declared on each
#                                    Extension element instead of the root
#   seal-manifest-xpath.xml          XPath Filter 2.0, then exclusive C14N naming "ext" (refused)
#   seal-tsl-kt01.xml                the seal TSL signed by the seal signer KT01 (chain to root)
#   seal-tsl-stale.xml               the seal TSL with its next update in 2020 (listsigner)
#   seal-lotl-unnamed.xml            the seal LoTL, its pointers naming no signer (listsigner)
#   seal-lotl-other-signer.xml       the seal LoTL, its pointers naming manifestsigner (listsigner)
#   seal-tsl-cades.xml + .pkcs7.p7s  the seal TSL unsigned, with a detached CAdES by listsigner
#   seal-tsl-cades-kt01.pkcs7.p7s    another valid detached CAdES of the same bytes, by KT01
MANIFESTSIGNER="--privkey-pem $OUT/manifestsigner.key,$OUT/manifestsigner.pem"
EXC_EXT="<ds:Transform Algorithm=\"$EXC\"><ec:InclusiveNamespaces xmlns:ec=\"$EXC\" PrefixList=\"ext\"/></ds:Transform>"
EXT_NS='xmlns:ext="https://trust.korvtavro.org/extensions/"'
sed "s|@USAGE@|$USAGE_A|" "$HERE/seals/manifest.xml" > "$WORK/gov-seal-manifest.xml"
sed -e "s| $EXT_NS||" -e "s|<Extension type=|<Extension $EXT_NS type=|" "$WORK/gov-seal-manifest.xml" \
  > "$WORK/gov-seal-manifest-local.xml"
! grep -q "<Manifest $EXT_NS" "$WORK/gov-seal-manifest-local.xml" || fail_kit "the local manifest's root declares ext"
signature_xml $ECDSA_SHA256 "$(reference_xml "" "$(transform_xml $ENVELOPED)$EXC_EXT")" "<ds:X509Data/>" \
  > "$WORK/sig-prefixlist.xml"
signature_xml $ECDSA_SHA256 "$(reference_xml "" "$(transform_xml $ENVELOPED)")" "<ds:X509Data/>" \
  > "$WORK/sig-inclusive.xml"
for form in prefixlist inclusive; do
  gov_sign "$WORK/gov-seal-manifest.xml" "$WORK/sig-$form.xml" "$MANIFESTSIGNER" seal-manifest-$form.xml
  expect_xml_verifies seal-manifest-$form.xml $KIT_TRUST
done
for form in exclusive:ec prefixlist:prefixlist inclusive:inclusive; do
  gov_sign "$WORK/gov-seal-manifest-local.xml" "$WORK/sig-${form#*:}.xml" "$MANIFESTSIGNER" \
    seal-manifest-local-${form%:*}.xml
  expect_xml_verifies seal-manifest-local-${form%:*}.xml $KIT_TRUST
done
signature_xml $ECDSA_SHA256 \
  "$(reference_xml "" "<ds:Transform Algorithm=\"$XPATH2\"><dsig-xpath:XPath xmlns:dsig-xpath=\"$XPATH2\" Filter=\"subtract\">/descendant::ds:Signature</dsig-xpath:XPath></ds:Transform>$EXC_EXT")" \
  "<ds:X509Data/>" > "$WORK/sig-xpath.xml"
gov_sign "$WORK/gov-seal-manifest.xml" "$WORK/sig-xpath.xml" "$MANIFESTSIGNER" seal-manifest-xpath.xml
expect_xml_verifies seal-manifest-xpath.xml $KIT_TRUST

sed "s|@CA@|root|" "$HERE/seals/tsl.xml" > "$WORK/gov-seal-tsl.xml"
gov_sign "$WORK/gov-seal-tsl.xml" "$WORK/sig-ec.xml" "--privkey-pem $OUT/KT01.key,$OUT/KT01.pem" seal-tsl-kt01.xml
expect_xml_verifies seal-tsl-kt01.xml $KIT_TRUST
sed "s|<dateTime>2099-12-31T00:00:00Z<|<dateTime>2020-01-01T00:00:00Z<|" "$WORK/gov-seal-tsl.xml" > "$WORK/gov-seal-tsl-stale.xml"
grep -q '2020-01-01T00:00:00Z' "$WORK/gov-seal-tsl-stale.xml" || fail_kit "seal-tsl-stale.xml has no next update to change"
gov_sign "$WORK/gov-seal-tsl-stale.xml" "$WORK/sig-rsa.xml" "$LISTSIGNER" seal-tsl-stale.xml
expect_xml_verifies seal-tsl-stale.xml $KIT_TRUST
sed '/ServiceDigitalIdentit/d' "$HERE/seals/lotl.xml" > "$WORK/gov-seal-lotl-unnamed.xml"
gov_sign "$WORK/gov-seal-lotl-unnamed.xml" "$WORK/sig-rsa.xml" "$LISTSIGNER" seal-lotl-unnamed.xml
expect_xml_verifies seal-lotl-unnamed.xml $KIT_TRUST
! grep -q ServiceDigitalIdentit "$OUT/seal-lotl-unnamed.xml" || fail_kit "seal-lotl-unnamed.xml names a signer"
sed 's|@CERT:listsigner@|@CERT:manifestsigner@|g' "$HERE/seals/lotl.xml" > "$WORK/gov-seal-lotl-other.xml"
gov_sign "$WORK/gov-seal-lotl-other.xml" "$WORK/sig-rsa.xml" "$LISTSIGNER" seal-lotl-other-signer.xml
expect_xml_verifies seal-lotl-other-signer.xml $KIT_TRUST
fill_template "$WORK/gov-seal-tsl.xml" | sed '/<!--SIGNATURE-->/d' > "$OUT/seal-tsl-cades.xml"
for signer in listsigner KT01; do
  p7s=seal-tsl-cades.pkcs7.p7s
  [ $signer = listsigner ] || p7s=seal-tsl-cades-kt01.pkcs7.p7s
  openssl cms -sign -binary -cades -in "$OUT/seal-tsl-cades.xml" -signer "$OUT/$signer.pem" -inkey "$OUT/$signer.key" \
    -certfile "$OUT/int.pem" -md sha256 -outform DER -out "$OUT/$p7s" || fail_kit "cannot sign $p7s"
  openssl cms -verify -binary -inform DER -in "$OUT/$p7s" -content "$OUT/seal-tsl-cades.xml" -CAfile "$OUT/root.pem" \
    -purpose any -out /dev/null >/dev/null 2>&1 || fail_kit "$p7s should verify"
done

# Lists that fail their governance check, naming what an attacker wants fetched.
#   seal-lotl-edited.xml        the seal LoTL signed (listsigner), then both TSL addresses changed
#                               to <base>/seal/tsl-attacker.xml
#   seal-tsl-unsigned-evil.xml  the seal TSL without signature, naming evil-root as the CA and
#                               <base>/evil/ as the signer folder, where evil/KT01.cer is
#                               evil-signer (the look-alike "KT01" that signs seal/iso-evil.bin)
gov_sign "$HERE/seals/lotl.xml" "$WORK/sig-rsa.xml" "$LISTSIGNER" seal-lotl-signed.xml
kit_python - "$OUT/seal-lotl-signed.xml" "$OUT/seal-lotl-edited.xml" "$BASE" <<'EOF'
import sys
src, dst, base = sys.argv[1:]
data = open(src).read()
old = "<TSLLocation>%s/seal/tsl.xml<" % base
if data.count(old) != 2:
    sys.exit("governance kit: the seal LoTL does not name the seal TSL twice")
open(dst, "w").write(data.replace(old, "<TSLLocation>%s/seal/tsl-attacker.xml<" % base))
EOF
rm "$OUT/seal-lotl-signed.xml"
expect_xml_fails seal-lotl-edited.xml $KIT_TRUST
mkdir -p "$OUT/evil"
sed -e "s|@CA@|evil-root|" -e "s|<vdsext:VDSCertResource>@BASE@/<|<vdsext:VDSCertResource>@BASE@/evil/<|" \
  "$HERE/seals/tsl.xml" > "$WORK/gov-seal-tsl-unsigned-evil.xml"
fill_template "$WORK/gov-seal-tsl-unsigned-evil.xml" | sed '/<!--SIGNATURE-->/d' > "$OUT/seal-tsl-unsigned-evil.xml"
grep -q "$BASE/evil/<" "$OUT/seal-tsl-unsigned-evil.xml" ||
  fail_kit "seal-tsl-unsigned-evil.xml names no attacker folder"
cp "$OUT/evil-signer.der" "$OUT/evil/KT01.cer"
