# Governance documents in the other forms trust operators publish them in: KeyInfo certificates
# in any order, and detached signatures in PEM under each label. Sourced by make-kit.sh after
# governance-kit.sh: uses its OUT, WORK, HERE, gov_sign, cert_b64, the signature templates
# $WORK/sig-rsa.xml and $WORK/sig-ec.xml, KIT_TRUST, the xml_verifies checks and fail_kit.
#
# keyinfo/DOC-ORDER.xml   DOC lotl or tsl (listsigner) or manifest (manifestsigner), from the
#                         templates, signed by xmlsec1 with these KeyInfo certificates (ORDER):
#     signer              the signer alone
#     signer-ca           the signer, then int
#     ca-signer           int, then the signer
#     root-ca-signer      root, int, the signer
#     signer-leaf         the signer, then expired-root-signer (an end entity whose issuer is
#                         none of the others)
#     leaf-signer         expired-root-signer, then the signer: xmlsec1 verifies it when it
#                         checks certificates (it tries each one that issued none of the others),
#                         not when told to take the key without (--insecure: the first such one)
# lotl-cades.xml + lotl-cades.pkcs7.p7s
#                         the LoTL unsigned, with a detached CAdES (DER) by listsigner carrying int
# p7s-forms/DOC-FORM.p7s  the detached signature of DOC (lotl-cades, seal-tsl-cades,
#                         manifest-detached) in PEM, FORM:
#     pkcs7               written by openssl pkcs7 (label PKCS7)
#     cms                 written by openssl cms (label CMS)
#     signed-data         label "PKCS #7 SIGNED DATA"
#     certificate         label CERTIFICATE
#     crl                 label "X509 CRL" (not a signature's)
#     encrypted           label PKCS7, the DER encrypted (AES-128-CBC) under Proc-Type and
#                         DEK-Info headers
#     explained           the cms form behind a line of explanatory text, with CRLF line ends

mkdir -p "$OUT/keyinfo" "$OUT/p7s-forms"
FORMS_LEAF=expired-root-signer
for doc in lotl:listsigner:rsa tsl:listsigner:rsa manifest:manifestsigner:ec; do
  IFS=: read -r name signer method <<<"$doc"
  for order in signer signer-ca ca-signer root-ca-signer signer-leaf leaf-signer; do
    certs=
    for cert in ${order//-/ }; do
      case $cert in
        ca) cert=int ;;
        leaf) cert=$FORMS_LEAF ;;
        signer) cert=$signer ;;
      esac
      certs=$certs,$OUT/$cert.pem
    done
    gov_sign "$HERE/templates/$name.xml" "$WORK/sig-$method.xml" "--privkey-pem $OUT/$signer.key$certs" \
      "keyinfo/$name-$order.xml"
    # The certificates stand in KeyInfo in the order given.
    expected= found=
    for cert in ${certs//,/ }; do
      cert=${cert#"$OUT/"}
      read_text b64 "$WORK/b64/${cert%.pem}"
      expected=$expected$b64
    done
    read_text text "$OUT/keyinfo/$name-$order.xml"
    text=${text//[$'\r\n ']/}
    while [[ $text =~ \<ds:X509Certificate\>([^<]*) ]]; do
      found=$found${BASH_REMATCH[1]}
      text=${text#*"${BASH_REMATCH[0]}"}
    done
    [ "$found" = "$expected" ] || fail_kit "keyinfo/$name-$order.xml does not hold its certificates in order"
    expect_xml_verifies "keyinfo/$name-$order.xml" $KIT_TRUST
    if [ $order = leaf-signer ]; then
      expect_xml_fails "keyinfo/$name-$order.xml" --insecure
    else
      expect_xml_verifies "keyinfo/$name-$order.xml" --insecure
    fi
  done
done

# DOC's detached signature in the PEM form FORM verifies under root once its label reads CMS.
p7s_form_verifies() { # DOC FORM
  openssl cms -verify -binary -inform PEM -in <(sed 's/-----\(BEGIN\|END\) [^-]*-----/-----\1 CMS-----/' "$OUT/p7s-forms/$1-$2.p7s") \
    -content "$OUT/$1.xml" -CAfile "$OUT/root.pem" -purpose any -out /dev/null >/dev/null 2>&1 ||
    fail_kit "p7s-forms/$1-$2.p7s should verify"
}
fill_template "$HERE/templates/lotl.xml" | sed '/<!--SIGNATURE-->/d' > "$OUT/lotl-cades.xml"
openssl cms -sign -binary -cades -in "$OUT/lotl-cades.xml" -signer "$OUT/listsigner.pem" -inkey "$OUT/listsigner.key" \
  -certfile "$OUT/int.pem" -md sha256 -outform DER -out "$OUT/lotl-cades.pkcs7.p7s" || fail_kit "cannot sign lotl-cades"
for doc in lotl-cades seal-tsl-cades manifest-detached; do
  der=$OUT/$doc.pkcs7.p7s
  forms=$OUT/p7s-forms/$doc
  openssl pkcs7 -inform DER -in "$der" -outform PEM -out "$forms-pkcs7.p7s"
  openssl cms -cmsout -inform DER -in "$der" -outform PEM -out "$forms-cms.p7s"
  for form in "signed-data:PKCS #7 SIGNED DATA" "certificate:CERTIFICATE" "crl:X509 CRL"; do
    sed "s/-----\(BEGIN\|END\) PKCS7-----/-----\1 ${form#*:}-----/" "$forms-pkcs7.p7s" > "$forms-${form%%:*}.p7s"
  done
  iv=000102030405060708090a0b0c0d0e0f
  { echo "-----BEGIN PKCS7-----"; echo "Proc-Type: 4,ENCRYPTED"; echo "DEK-Info: AES-128-CBC,${iv^^}"; echo
    openssl enc -aes-128-cbc -K 0f0e0d0c0b0a09080706050403020100 -iv $iv -in "$der" | openssl base64
    echo "-----END PKCS7-----"; } > "$forms-encrypted.p7s"
  { echo "Detached signature of $doc.xml"; cat "$forms-cms.p7s"; } | sed 's/$/\r/' > "$forms-explained.p7s"
  head -1 "$forms-cms.p7s" | grep -q '^-----BEGIN CMS-----$' || fail_kit "$doc-cms.p7s has no CMS label"
  for form in pkcs7 cms signed-data certificate explained; do
    kit_check p7s_form_verifies "$doc" "$form"
  done
done
