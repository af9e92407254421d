# 2D-Doc part of the test kit, sourced by make-kit.sh after the rest of the kit is made (it
# uses its functions and variables). Everything goes to OUTPUT_DIR/2ddoc/:
#   fr-ca        "KORV 2D-Doc CA FRKT" under root (AIA <base>/root.der, CDP <base>/root.crl),
#                the CA that the national TSL names by its trade name FRKT
#   FK01         P-256 signer under fr-ca, AIA <base>/2ddoc/fr-ca.der, CDP <base>/2ddoc/fr-ca.crl;
#                copy FK01.cer, fetched as <base>/2ddoc/?name=FK01
#   FK66         P-256 signer under int (not under fr-ca); copy FK66.cer
#   fr-ca.crl    current, empty
#   fr-ca-stale-compromise.crl   fr-ca's list issued 2025-03-02, next update 2025-04-01 (past),
#                listing FK01 revoked at 2025-03-01 12:00:00 UTC for keyCompromise
#   tsl-root     "KORV National 2D-Doc Authority", self-signed, not in the CA directory
#   tsl-signer   P-256 under tsl-root, AIA <base>/2ddoc/tsl-root.der, CDP <base>/2ddoc/tsl-root.crl
#   tsl-root-stale-compromise.crl   the same for tsl-root, listing tsl-signer
#   tsl.xml      the national 2D-Doc TSL (tsl-signer): provider with trade name FRKT, CA
#                certificate fr-ca, information address <base>/2ddoc/, next update 2099-12-31
#   tsl-stale.xml          the same with its next update in 2020 (tsl-signer)
#   tsl-closed.xml         the same closed: NextUpdate without dateTime (tsl-signer)
#   tsl-no-next-update.xml the same without NextUpdate (tsl-signer)
#   tsl-forged.xml         tsl.xml edited after signing: FRKT's CA certificate is evil-root and
#                          its information address <base>/2ddoc/evil/, where evil/KT01.cer is
#                          evil-signer (the attacker's own seals name FRKT and KT01)
#   tn-ca        "KORV Tunisian Test CA", self-signed; its PEM also as tn01/TN01.pem
#   TK01         P-256 signer under tn-ca, CDP <base>/2ddoc/tn-ca.crl; PEM as tn01/TK01.pem
#   seal-*.txt   text seals made by twoddoc/make-seals.py (list in seals.txt)
mkdir -p "$OUT/2ddoc/tn01" "$OUT/2ddoc/evil" "$WORK/2ddoc"

ca_dir 2ddoc/fr-ca 3000
KIT_AIA=$BASE/root.der KIT_CDP=$BASE/root.crl \
  issue 2ddoc/fr-ca P-256 "$O/OU=2D-Doc/CN=KORV 2D-Doc CA FRKT" root v3_intermediate 20200101000000Z 20400101000000Z
KIT_AIA=$BASE/2ddoc/fr-ca.der KIT_CDP=$BASE/2ddoc/fr-ca.crl KIT_USAGE=$usage_ok \
  issue 2ddoc/FK01 P-256 "$O/OU=2D-Doc/CN=FK01" 2ddoc/fr-ca v3_signer $SIGNER_START $SIGNER_END
KIT_AIA=$BASE/int.der KIT_CDP=$BASE/int.crl KIT_USAGE=$usage_ok \
  issue 2ddoc/FK66 P-256 "$O/OU=2D-Doc/CN=FK66" int v3_signer $SIGNER_START $SIGNER_END
cp "$OUT/2ddoc/FK01.der" "$OUT/2ddoc/FK01.cer"
cp "$OUT/2ddoc/FK66.der" "$OUT/2ddoc/FK66.cer"
gencrl 2ddoc/fr-ca 2ddoc/fr-ca 2ddoc/fr-ca $CURRENT_LAST $CURRENT_NEXT
revoked_copy 2ddoc/fr-ca 2ddoc/fr-ca-stale-compromise FK01 250301120000Z
gencrl 2ddoc/fr-ca-stale-compromise 2ddoc/fr-ca 2ddoc/fr-ca-stale-compromise 20250302000000Z 20250401000000Z

ca_dir 2ddoc/tsl-root 3100
issue 2ddoc/tsl-root P-256 "$O/CN=KORV National 2D-Doc Authority" self v3_root 20200101000000Z 20450101000000Z
KIT_AIA=$BASE/2ddoc/tsl-root.der KIT_CDP=$BASE/2ddoc/tsl-root.crl KIT_USAGE=$usage_ok \
  issue 2ddoc/tsl-signer P-256 "$O/OU=Lists/CN=KORV 2D-Doc List Signer" 2ddoc/tsl-root v3_signer \
  $SIGNER_START $SIGNER_END
gencrl 2ddoc/tsl-root 2ddoc/tsl-root 2ddoc/tsl-root $CURRENT_LAST $CURRENT_NEXT
revoked_copy 2ddoc/tsl-root 2ddoc/tsl-root-stale-compromise "KORV 2D-Doc List Signer" 250301120000Z
gencrl 2ddoc/tsl-root-stale-compromise 2ddoc/tsl-root 2ddoc/tsl-root-stale-compromise 20250302000000Z 20250401000000Z

cat > "$WORK/2ddoc/tsl-template.xml" <<'TSL'
<?xml version="1.0" encoding="UTF-8"?>
<TrustServiceStatusList xmlns="http://uri.etsi.org/02231/v2#" xmlns:vdsext="http://trust.korvtavro.org/xsd" Id="tsl">
  <SchemeInformation>
    <TSLVersionIdentifier>5</TSLVersionIdentifier>
    <TSLSequenceNumber>1</TSLSequenceNumber>
    <NextUpdate><dateTime>2099-12-31T00:00:00Z</dateTime></NextUpdate>
    <SchemeExtensions>
      <Extension><vdsext:VDSManifestResource>@BASE@/2ddoc/</vdsext:VDSManifestResource></Extension>
    </SchemeExtensions>
  </SchemeInformation>
  <TrustServiceProviderList>
    <TrustServiceProvider>
      <TSPInformation>
        <TSPName><Name xml:lang="fr">KORV Autorite 2D-Doc de test</Name></TSPName>
        <TSPTradeName><Name xml:lang="fr">FRKT</Name></TSPTradeName>
        <TSPInformationURI><URI xml:lang="fr">@BASE@/2ddoc/</URI></TSPInformationURI>
        <TSPInformationExtensions>
          <Extension><vdsext:VDSAuthorityID>FRKT</vdsext:VDSAuthorityID></Extension>
        </TSPInformationExtensions>
      </TSPInformation>
      <TSPServices>
        <TSPService>
          <ServiceInformation>
            <ServiceName><Name xml:lang="fr">KORV 2D-Doc CA FRKT</Name></ServiceName>
            <ServiceDigitalIdentity>
              <DigitalId><X509Certificate>@FRCA@</X509Certificate></DigitalId>
            </ServiceDigitalIdentity>
            <ServiceInformationExtensions>
              <Extension><vdsext:VDSCertResource>@BASE@/2ddoc/</vdsext:VDSCertResource></Extension>
            </ServiceInformationExtensions>
          </ServiceInformation>
        </TSPService>
      </TSPServices>
    </TrustServiceProvider>
  </TrustServiceProviderList>
<!--SIGNATURE-->
</TrustServiceStatusList>
TSL
sed -i "s|@FRCA@|$(cert_b64 2ddoc/fr-ca)|" "$WORK/2ddoc/tsl-template.xml"
xml_sign "$WORK/2ddoc/tsl-template.xml" 2ddoc/tsl-signer 2ddoc/tsl
next_update='<NextUpdate><dateTime>2099-12-31T00:00:00Z</dateTime></NextUpdate>'
sed "s|<dateTime>2099-12-31T00:00:00Z<|<dateTime>2020-01-01T00:00:00Z<|" "$WORK/2ddoc/tsl-template.xml" \
  > "$WORK/2ddoc/tsl-stale.xml"
sed "s|$next_update|<NextUpdate/>|" "$WORK/2ddoc/tsl-template.xml" > "$WORK/2ddoc/tsl-closed.xml"
sed "/<NextUpdate>/d" "$WORK/2ddoc/tsl-template.xml" > "$WORK/2ddoc/tsl-no-next-update.xml"
for variant in tsl-stale tsl-closed tsl-no-next-update; do
  ! cmp -s "$WORK/2ddoc/tsl-template.xml" "$WORK/2ddoc/$variant.xml" ||
    { echo "kit: 2ddoc/$variant.xml is the list unchanged" >&2; exit 1; }
  xml_sign "$WORK/2ddoc/$variant.xml" 2ddoc/tsl-signer "2ddoc/$variant"
done
for doc in tsl tsl-stale tsl-closed tsl-no-next-update; do
  kit_verify_later "2ddoc/$doc.xml" --trusted-pem "$OUT/2ddoc/tsl-root.pem"
done
kit_python - "$OUT/2ddoc/tsl.xml" "$OUT/2ddoc/tsl-forged.xml" "$(cert_b64 2ddoc/fr-ca)" "$(cert_b64 evil-root)" "$BASE" <<'EOF'
import sys
src, dst, genuine, evil, base = sys.argv[1:]
data = open(src).read()
for old, new in ((genuine, evil), ('<URI xml:lang="fr">%s/2ddoc/<' % base, '<URI xml:lang="fr">%s/2ddoc/evil/<' % base)):
    if data.count(old) != 1:
        sys.exit("kit: 2ddoc/tsl.xml does not hold the text to forge once")
    data = data.replace(old, new)
open(dst, "w").write(data)
EOF
! xmlsec1 --verify --trusted-pem "$OUT/2ddoc/tsl-root.pem" "$OUT/2ddoc/tsl-forged.xml" >/dev/null 2>&1 ||
  { echo "kit: 2ddoc/tsl-forged.xml should not verify" >&2; exit 1; }
cp "$OUT/evil-signer.der" "$OUT/2ddoc/evil/KT01.cer"

ca_dir 2ddoc/tn-ca 3200
issue 2ddoc/tn-ca P-256 "$O/OU=2D-Doc/CN=KORV Tunisian Test CA" self v3_root 20200101000000Z 20450101000000Z
KIT_CDP=$BASE/2ddoc/tn-ca.crl KIT_USAGE=$usage_ok \
  issue 2ddoc/TK01 P-256 "$O/OU=2D-Doc/CN=TK01" 2ddoc/tn-ca v3_signer_no_aia $SIGNER_START $SIGNER_END
gencrl 2ddoc/tn-ca 2ddoc/tn-ca 2ddoc/tn-ca $CURRENT_LAST $CURRENT_NEXT
cp "$OUT/2ddoc/tn-ca.pem" "$OUT/2ddoc/tn01/TN01.pem"
cp "$OUT/2ddoc/TK01.pem" "$OUT/2ddoc/tn01/TK01.pem"

for pair in "fr-ca.pem:FK01.pem" "tn-ca.pem:TK01.pem" "tsl-root.pem:tsl-signer.pem"; do
  cat "$OUT/root.pem" "$OUT/2ddoc/${pair%%:*}" > "$WORK/2ddoc/anchors.pem"
  openssl verify -CAfile "$WORK/2ddoc/anchors.pem" -untrusted "$OUT/int.pem" "$OUT/2ddoc/${pair#*:}" >/dev/null || { echo "kit: 2ddoc/${pair#*:} does not verify" >&2; exit 1; }
done
kit_python "$HERE/twoddoc/make-seals.py" "$OUT"
