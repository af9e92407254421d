# Address part of the test kit, sourced by make-kit.sh after the rest of the kit is made (it uses
# its functions and variables). Certificates whose issuer and CRL addresses the verifier must
# refuse, and what an attacker's server would answer for them:
#   address/ldap-first-signer    "KTLD" on P-256 under int: caIssuers ldap://ldap.invalid/int,
#                                then caIssuers <base>/int.der; CDP <base>/int.crl
#   address/attacker-ca          "KORV Attacker CA", self-signed, a name the CA directory does not hold
#   address/schemeless-signer    "KTSL" on P-256 under attacker-ca, every caIssuers and CDP
#                                address without a scheme, on the attacker's
#                                host <attack> = 127.0.0.1:39681 (KORV_KIT_ATTACK_HOST), each crafted
#                                so that dropping everything up to its first '/' and one more
#                                character leaves a genuine address without its scheme:
#                                  <attack>/X<base host>/root.der      the kit root's address
#                                  <attack>/Xpki.korvtavro.org/certs/korv-root-ca-g2.pem
#                                  <attack>/Xants.gouv.fr/2D-DOC/V1/PRD/01_TSL/tsl_signed.xml
#                                  CDP <attack>/X<base host>/int.crl
#   address/tsl-schemeless.xml   the seal TSL naming evil-root (the look-alike "KORV Root CA G3")
#                                as CA, signed by schemeless-signer
#   X<...>                       the files an attacker's server at <attack> gives for those
#                                addresses' paths: evil-root (DER, then PEM), the forged TSL, and
#                                evil-root's CRL
ATTACK=${KORV_KIT_ATTACK_HOST:-127.0.0.1:39681}
BASE_HOST=${BASE#*//}
mkdir -p "$OUT/address" "$WORK/address"

KIT_AIA="ldap://ldap.invalid/int,caIssuers;URI:$BASE/int.der" KIT_CDP=$BASE/int.crl KIT_USAGE=$usage_ok \
  issue address/ldap-first-signer P-256 "$O/OU=Seals/CN=KTLD" int v3_signer $SIGNER_START $SIGNER_END

root_look_alike=$ATTACK/X$BASE_HOST/root.der
g2_look_alike=$ATTACK/Xpki.korvtavro.org/certs/korv-root-ca-g2.pem
national_look_alike=$ATTACK/Xants.gouv.fr/2D-DOC/V1/PRD/01_TSL/tsl_signed.xml
crl_look_alike=$ATTACK/X$BASE_HOST/int.crl
ca_dir address/attacker-ca 9900
issue address/attacker-ca P-256 "$O/CN=KORV Attacker CA" self v3_root 20200101000000Z 20450101000000Z
KIT_OCSP=$ATTACK/Xocsp KIT_AIA="$root_look_alike,caIssuers;URI:$g2_look_alike,caIssuers;URI:$national_look_alike" \
  KIT_CDP=$crl_look_alike KIT_USAGE=$usage_ok \
  issue address/schemeless-signer P-256 "$O/OU=Lists/CN=KTSL" address/attacker-ca v3_signer $SIGNER_START $SIGNER_END

sed "s|@CA@|evil-root|" "$HERE/seals/tsl.xml" > "$WORK/address/tsl.xml"
xml_sign "$WORK/address/tsl.xml" address/schemeless-signer address/tsl-schemeless
kit_verify_later address/tsl-schemeless.xml --trusted-pem "$OUT/address/attacker-ca.pem" \
  --untrusted-pem "$OUT/address/schemeless-signer.pem"

serve_as() { # KIT_FILE ADDRESS_WITHOUT_SCHEME
  local path=$OUT/${2#*/}
  mkdir -p "$(dirname "$path")"
  cp "$OUT/$1" "$path"
}
serve_as evil-root.der "$root_look_alike"
serve_as evil-root.pem "$g2_look_alike"
serve_as address/tsl-schemeless.xml "$national_look_alike"
serve_as evil-root.crl "$crl_look_alike"
