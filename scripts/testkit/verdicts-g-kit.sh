# Genuine documents in the forms other publishers give them, which every check must accept;
# sourced by make-kit.sh once the rest of the kit is made (uses its OUT, WORK, HERE, xml_sign,
# kit_verify_later and kit_python).
#
# Lists whose elements carry a namespace prefix (<tsl:TrustServiceStatusList xmlns:tsl=...>):
#   seal/tsl-prefixed.xml    seal/tsl.xml so written (listsigner)
#   2ddoc/tsl-prefixed.xml   2ddoc/tsl.xml so written (2ddoc/tsl-signer)
# Lists that give their issue date (ListIssueDateTime), all of sequence number 1, as the seal TSL
# (listsigner) and as the national 2D-Doc TSL (2ddoc/tsl-signer, under 2ddoc/):
#   seal-tsl-stale-issued.xml     issued 2019-12-01, next update 2020-01-01 (past)
#   seal-tsl-issued-2019-06.xml   issued 2019-06-01, next update 2099: older than the stale one
#   seal-tsl-issued-2024-06.xml   issued 2024-06-01, next update 2099: later than the stale one
#   2ddoc/tsl-stale-issued.xml, 2ddoc/tsl-issued-2019-06.xml, 2ddoc/tsl-issued-2024-06.xml
# A renewed CA's bundle, its former certificate of the same name first:
#   twin-ca-a-then-ca-a-bundle.p7c   DER, carrying twin-ca-a then ca-a
#   wrong-int-then-int-bundle.p7c    DER, carrying wrong-int then int
# Detached signatures of manifest-detached.xml (manifestsigner) with other digest forms:
#   manifest-detached-sha384.pkcs7.p7s, manifest-detached-sha512.pkcs7.p7s   SHA-384, SHA-512
#   manifest-detached-sha256-null.pkcs7.p7s   manifest-detached.pkcs7.p7s with NULL parameters
#                                             on its SHA-256 identifiers (digest algorithms and
#                                             SignerInfo, which the signature does not cover)

# The list template IN with every element of the default namespace under the prefix tsl.
prefix_list() { # IN OUT
  kit_python - "$1" "$2" <<'PY'
import re
import sys

src, dst = sys.argv[1:]
text = open(src, encoding="utf-8").read()
declaration = 'xmlns="http://uri.etsi.org/02231/v2#"'
if text.count(declaration) != 1:
    sys.exit("kit: %s does not declare the list namespace once as its default" % src)
text = text.replace(declaration, 'xmlns:tsl="http://uri.etsi.org/02231/v2#"')
text, count = re.subn(r"<(/?)([A-Za-z_][\w.-]*)(?=[\s/>])", r"<\1tsl:\2", text)
if "<tsl:TrustServiceStatusList " not in text or count < 20:
    sys.exit("kit: %s was not prefixed" % src)
open(dst, "w", encoding="utf-8").write(text)
PY
}
sed "s|@CA@|root|" "$HERE/seals/tsl.xml" > "$WORK/seal-tsl-root.xml"
prefix_list "$WORK/seal-tsl-root.xml" "$WORK/seal-tsl-prefixed.xml"
xml_sign "$WORK/seal-tsl-prefixed.xml" listsigner seal/tsl-prefixed
prefix_list "$WORK/2ddoc/tsl-template.xml" "$WORK/2ddoc/tsl-prefixed.xml"
xml_sign "$WORK/2ddoc/tsl-prefixed.xml" 2ddoc/tsl-signer 2ddoc/tsl-prefixed

# ISSUED NEXT: the issue date and next update written into the list template IN.
dated_list() { # IN OUT ISSUED NEXT
  sed -e "s|<NextUpdate><dateTime>2099-12-31T00:00:00Z<|<ListIssueDateTime>$3</ListIssueDateTime>&|" \
    -e "s|<dateTime>2099-12-31T00:00:00Z<|<dateTime>$4<|" "$1" > "$2"
  grep -q "<ListIssueDateTime>$3<" "$2" && grep -q "<dateTime>$4<" "$2" && grep -q '<TSLSequenceNumber>1<' "$2" ||
    { echo "kit: $2 has no sequence number 1, issue date or next update" >&2; exit 1; }
}
for dated in stale-issued:2019-12-01:2020-01-01 issued-2019-06:2019-06-01:2099-12-31 \
             issued-2024-06:2024-06-01:2099-12-31; do
  IFS=: read -r name issued next <<<"$dated"
  dated_list "$WORK/seal-tsl-root.xml" "$WORK/seal-tsl-$name.xml" "${issued}T00:00:00Z" "${next}T00:00:00Z"
  xml_sign "$WORK/seal-tsl-$name.xml" listsigner "seal-tsl-$name"
  kit_verify_later "seal-tsl-$name.xml" --trusted-pem "$OUT/root.pem" --untrusted-pem "$OUT/int.pem"
  dated_list "$WORK/2ddoc/tsl-template.xml" "$WORK/2ddoc/tsl-$name.xml" "${issued}T00:00:00Z" "${next}T00:00:00Z"
  xml_sign "$WORK/2ddoc/tsl-$name.xml" 2ddoc/tsl-signer "2ddoc/tsl-$name"
  kit_verify_later "2ddoc/tsl-$name.xml" --trusted-pem "$OUT/2ddoc/tsl-root.pem"
done
kit_verify_later seal/tsl-prefixed.xml --trusted-pem "$OUT/root.pem" --untrusted-pem "$OUT/int.pem"
kit_verify_later 2ddoc/tsl-prefixed.xml --trusted-pem "$OUT/2ddoc/tsl-root.pem"

for bundle in twin-ca-a:ca-a wrong-int:int; do
  first=${bundle%%:*} issuer=${bundle#*:}
  cat "$OUT/$first.pem" "$OUT/$issuer.pem" > "$WORK/$first-then-$issuer-bundle.pem"
  openssl crl2pkcs7 -nocrl -certfile "$WORK/$first-then-$issuer-bundle.pem" -outform DER \
    -out "$OUT/$first-then-$issuer-bundle.p7c"
done

for md in sha384 sha512; do
  openssl cms -sign -binary -cades -in "$OUT/manifest-detached.xml" -signer "$OUT/manifestsigner.pem" \
    -inkey "$OUT/manifestsigner.key" -certfile "$OUT/int.pem" -md $md -outform DER \
    -out "$OUT/manifest-detached-$md.pkcs7.p7s"
done
kit_python - "$OUT" <<'PY'
import os
import sys

from kit_der import elements, read, seq, tlv

kit = sys.argv[1]
signature = open(os.path.join(kit, "manifest-detached.pkcs7.p7s"), "rb").read()
sha256 = bytes.fromhex("0609608648016503040201")


def with_null(algorithm):
    """The AlgorithmIdentifier algorithm (whole encoding) of SHA-256 with NULL parameters."""
    if algorithm != seq(sha256):
        sys.exit("kit: manifest-detached.pkcs7.p7s names SHA-256 in another form")
    return seq(sha256, b"\x05\x00")


# ContentInfo { contentType, [0] SignedData { version, digestAlgorithms, encapContentInfo,
# [0] certificates, signerInfos { SignerInfo { version, sid, digestAlgorithm, ... } } } }
tag, info, _ = read(signature)
content_type, explicit = elements(info)
_, signed_data, _ = read(explicit)
_, fields, _ = read(signed_data)
fields = elements(fields)
_, algorithms, _ = read(fields[1])
fields[1] = tlv(0x31, b"".join(with_null(a) for a in elements(algorithms)))
_, signer_infos, _ = read(fields[-1])
rebuilt = []
for signer_info in elements(signer_infos):
    _, items, _ = read(signer_info)
    items = elements(items)
    items[2] = with_null(items[2])
    rebuilt.append(seq(*items))
fields[-1] = tlv(0x31, b"".join(rebuilt))
out = tlv(tag, content_type + tlv(0xA0, seq(*fields)))
if out.count(bytes.fromhex("30 0d") + sha256 + b"\x05\x00") != 2:
    sys.exit("kit: manifest-detached-sha256-null.pkcs7.p7s does not name SHA-256 with NULL parameters twice")
with open(os.path.join(kit, "manifest-detached-sha256-null.pkcs7.p7s"), "wb") as f:
    f.write(out)
PY
for form in sha384 sha512 sha256-null; do
  openssl cms -verify -binary -inform DER -in "$OUT/manifest-detached-$form.pkcs7.p7s" \
    -content "$OUT/manifest-detached.xml" -noverify -out /dev/null 2>/dev/null ||
    { echo "kit: manifest-detached-$form.pkcs7.p7s does not verify" >&2; exit 1; }
done
