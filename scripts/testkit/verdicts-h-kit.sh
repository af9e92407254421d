# Refreshes of stale lists that are taken only once proven later, sourced by make-kit.sh once the
# rest of the kit is made (uses its OUT, WORK, HERE, fill_template, xml_sign, cades_beside,
# kit_verify_later, and verdicts-g-kit.sh's prefix_list and WORK/seal-tsl-root.xml). The stale lists in hand are
# seal-tsl-stale.xml, seal/lotl-stale.xml and 2ddoc/tsl-stale.xml, all of sequence number 1.
#
# Genuine later editions (sequence number 2, next update 2099):
#   seal-tsl-seq2.xml, seal/tsl-prefixed-seq2.xml (listsigner)
#   seal/lotl-seq2.xml (listsigner)
#   2ddoc/tsl-seq2.xml, 2ddoc/tsl-prefixed-seq2.xml (2ddoc/tsl-signer)
# Later editions without a signature (sequence number 99, next update 2099):
#   seal-tsl-seq99-unsigned.xml, seal/lotl-seq99-unsigned.xml, 2ddoc/tsl-seq99-unsigned.xml
# Lists whose root element TrustServiceStatusList is in another namespace
# (urn:example:not-a-trust-list), sequence number 2, signed by the list's own signer:
#   seal-tsl-other-namespace.xml (listsigner), 2ddoc/tsl-other-namespace.xml (2ddoc/tsl-signer)
# The seal TSL with a detached CAdES signature by listsigner, served at seal/tsl.xml and
# seal/tsl.pkcs7.p7s:
#   seal-tsl-cades-stale.xml + .pkcs7.p7s   sequence number 1, next update 2020
#   seal-tsl-cades-seq2.xml + .pkcs7.p7s    sequence number 2, next update 2099

# The list template IN as OUT with sequence number SEQ (and the next update NEXT when given).
edition_list() { # IN OUT SEQ [NEXT]
  sed -e "s|<TSLSequenceNumber>1<|<TSLSequenceNumber>$3<|" \
    -e "s|<dateTime>2099-12-31T00:00:00Z<|<dateTime>${4:-2099-12-31}T00:00:00Z<|" "$1" > "$2"
  grep -q "<TSLSequenceNumber>$3<" "$2" && grep -q "<dateTime>${4:-2099-12-31}T00:00:00Z<" "$2" ||
    { echo "kit: $2 has no sequence number or next update to change" >&2; exit 1; }
}

edition_list "$WORK/seal-tsl-root.xml" "$WORK/seal-tsl-seq2.xml" 2
xml_sign "$WORK/seal-tsl-seq2.xml" listsigner seal-tsl-seq2
prefix_list "$WORK/seal-tsl-seq2.xml" "$WORK/seal-tsl-prefixed-seq2.xml"
xml_sign "$WORK/seal-tsl-prefixed-seq2.xml" listsigner seal/tsl-prefixed-seq2
edition_list "$HERE/seals/lotl.xml" "$WORK/seal-lotl-seq2.xml" 2
xml_sign "$WORK/seal-lotl-seq2.xml" listsigner seal/lotl-seq2
edition_list "$WORK/2ddoc/tsl-template.xml" "$WORK/2ddoc/tsl-seq2.xml" 2
xml_sign "$WORK/2ddoc/tsl-seq2.xml" 2ddoc/tsl-signer 2ddoc/tsl-seq2
prefix_list "$WORK/2ddoc/tsl-seq2.xml" "$WORK/2ddoc/tsl-prefixed-seq2.xml"
xml_sign "$WORK/2ddoc/tsl-prefixed-seq2.xml" 2ddoc/tsl-signer 2ddoc/tsl-prefixed-seq2
for doc in seal-tsl-seq2.xml seal/tsl-prefixed-seq2.xml seal/lotl-seq2.xml; do
  kit_verify_later "$doc" --trusted-pem "$OUT/root.pem" --untrusted-pem "$OUT/int.pem"
done
for doc in 2ddoc/tsl-seq2.xml 2ddoc/tsl-prefixed-seq2.xml; do
  kit_verify_later "$doc" --trusted-pem "$OUT/2ddoc/tsl-root.pem"
done

edition_list "$WORK/seal-tsl-root.xml" "$WORK/seal-tsl-seq99.xml" 99
fill_template "$WORK/seal-tsl-seq99.xml" | sed '/<!--SIGNATURE-->/d' > "$OUT/seal-tsl-seq99-unsigned.xml"
edition_list "$HERE/seals/lotl.xml" "$WORK/seal-lotl-seq99.xml" 99
fill_template "$WORK/seal-lotl-seq99.xml" | sed '/<!--SIGNATURE-->/d' > "$OUT/seal/lotl-seq99-unsigned.xml"
edition_list "$WORK/2ddoc/tsl-template.xml" "$WORK/2ddoc/tsl-seq99.xml" 99
fill_template "$WORK/2ddoc/tsl-seq99.xml" | sed '/<!--SIGNATURE-->/d' > "$OUT/2ddoc/tsl-seq99-unsigned.xml"
for doc in seal-tsl-seq99-unsigned.xml seal/lotl-seq99-unsigned.xml 2ddoc/tsl-seq99-unsigned.xml; do
  grep -q '<TSLSequenceNumber>99<' "$OUT/$doc" && ! grep -q 'Signature' "$OUT/$doc" ||
    { echo "kit: $doc is not an unsigned list of sequence number 99" >&2; exit 1; }
done

# The list template IN with its default namespace replaced by another.
other_namespace() { # IN OUT
  sed 's|xmlns="http://uri.etsi.org/02231/v2#"|xmlns="urn:example:not-a-trust-list"|' "$1" > "$2"
  grep -q 'xmlns="urn:example:not-a-trust-list"' "$2" ||
    { echo "kit: $1 does not declare the list namespace as its default" >&2; exit 1; }
}
other_namespace "$WORK/seal-tsl-seq2.xml" "$WORK/seal-tsl-other-namespace.xml"
xml_sign "$WORK/seal-tsl-other-namespace.xml" listsigner seal-tsl-other-namespace
kit_verify_later seal-tsl-other-namespace.xml --trusted-pem "$OUT/root.pem" --untrusted-pem "$OUT/int.pem"
other_namespace "$WORK/2ddoc/tsl-seq2.xml" "$WORK/2ddoc/tsl-other-namespace.xml"
xml_sign "$WORK/2ddoc/tsl-other-namespace.xml" 2ddoc/tsl-signer 2ddoc/tsl-other-namespace
kit_verify_later 2ddoc/tsl-other-namespace.xml --trusted-pem "$OUT/2ddoc/tsl-root.pem"

edition_list "$WORK/seal-tsl-root.xml" "$WORK/seal-tsl-cades-stale.xml" 1 2020-01-01
cades_beside "$WORK/seal-tsl-cades-stale.xml" listsigner seal-tsl-cades-stale
cades_beside "$WORK/seal-tsl-seq2.xml" listsigner seal-tsl-cades-seq2
