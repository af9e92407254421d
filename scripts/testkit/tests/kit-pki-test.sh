#!/usr/bin/env bash
# kit-pki.py makes the kit's certificates and CRLs from openssl-kit.cnf in place of openssl ca: for
# every extension section and CRL section of the configuration, what it makes must read, in
# openssl's text form, as what openssl ca makes from the same section, issuer, key, serial number
# and index (the signature values aside).
set -uo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CNF=$HERE/openssl-kit.cnf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
OUT=$tmp/out WORK=$tmp/work
mkdir -p "$OUT" "$WORK"
failures=0 checked=0

coproc PKI { exec python3 -B "$HERE/kit-pki.py" "$CNF" "$OUT" "$WORK"; }
pki() {
  local answer
  printf '%s\0' "$#" "$@" >&"${PKI[1]}"
  IFS= read -r answer <&"${PKI[0]}" && [ "${answer%% *}" = ok ] || { echo "FAIL kit-pki.py: $answer"; exit 1; }
}
# openssl's text of a certificate or CRL file without its signature value.
text() { # x509|crl FILE [DER]
  openssl "$1" ${3:+-inform DER} -in "$2" -noout -text | sed '/Signature Value/,$d'
}
same() { # WHAT FILE_A FILE_B x509|crl [DER]
  checked=$((checked + 1))
  if [ "$(text "$4" "$2" ${5:-})" != "$(text "$4" "$3" ${5:-})" ]; then
    echo "FAIL $1:"
    diff <(text "$4" "$2" ${5:-}) <(text "$4" "$3" ${5:-}) | head -20
    failures=$((failures + 1))
  fi
}

O="/C=SE/O=KORV Tavro Test"
export OPENSSL_CONF=$CNF KIT_AIA=http://kit.test/ca.der KIT_AIA2=http://kit.test/ca2.der \
  KIT_CDP=http://kit.test/ca.crl KIT_CDP2=http://kit.test/ca-backup.crl KIT_OCSP=http://kit.test/ocsp \
  KIT_USAGE=3124041000112233445566778899aabbccddeeff0410ffeeddccbbaa99887766554433221100 \
  KIT_SAN=IP:127.0.0.1,DNS:localhost
env_fields=(KIT_AIA="$KIT_AIA" KIT_AIA2="$KIT_AIA2" KIT_CDP="$KIT_CDP" KIT_CDP2="$KIT_CDP2" KIT_OCSP="$KIT_OCSP"
  KIT_USAGE="$KIT_USAGE" KIT_SAN="$KIT_SAN")
pki ca_dir ca 1000
pki issue ca P-256 "$O/OU=Förtroende/CN=KORV Test CA" self v3_root 20200101000000Z 20450101000000Z "" "${env_fields[@]}"

# Each certificate section: kit-pki.py issues under ca, then openssl ca issues on the same key from
# a copy of ca's state as it was before.
sections=$(sed -n 's/^\[ *\(v3_[a-z_]*\) *\]$/\1/p' "$CNF")
for section in $sections; do
  cp -r "$WORK/ca" "$WORK/ssl-$section"
  pki issue "$section" P-256 "$O/OU=Seals/CN=$section" ca "$section" 20240101000000Z 20340101000000Z "" \
    "${env_fields[@]}"
  openssl req -new -utf8 -key "$OUT/$section.key" -subj "$O/OU=Seals/CN=$section" -out "$tmp/$section.csr"
  CA_DIR=$WORK/ssl-$section openssl ca -batch -notext -utf8 -cert "$OUT/ca.pem" -keyfile "$OUT/ca.key" \
    -in "$tmp/$section.csr" -out "$tmp/$section.pem" -extensions "$section" \
    -startdate 20240101000000Z -enddate 20340101000000Z 2>/dev/null
  same "certificate $section" "$OUT/$section.pem" "$tmp/$section.pem" x509
done

# Each CRL section, on an index that lists a revocation with a reason, one without and a hold.
pki issue plain P-256 "$O/CN=plain" ca v3_signer 20240101000000Z 20340101000000Z "" "${env_fields[@]}"
pki issue held P-256 "$O/CN=held" ca v3_signer 20240101000000Z 20340101000000Z "" "${env_fields[@]}"
pki issue revoked P-256 "$O/CN=revoked" ca v3_signer 20240101000000Z 20340101000000Z "" "${env_fields[@]}"
pki revoke ca plain 250301120000Z
pki revoke ca held 240601000000Z,certificateHold,holdInstructionReject
pki revoke ca revoked 250301120000Z,keyCompromise
for section in crl_ext $(sed -n 's/^\[ *\(crl_[a-z_]*\) *\]$/\1/p' "$CNF" | grep -vx crl_ext); do
  pki copy_ca ca "crl-$section"
  cp -r "$WORK/ca" "$WORK/ssl-crl-$section"
  pki gencrl "crl-$section" ca "$section" 20240101000000Z 20990101000000Z "$section" "${env_fields[@]}"
  CA_DIR=$WORK/ssl-crl-$section openssl ca -batch -gencrl -cert "$OUT/ca.pem" -keyfile "$OUT/ca.key" \
    -crl_lastupdate 20240101000000Z -crl_nextupdate 20990101000000Z -crlexts "$section" -out "$tmp/$section.pem" 2>/dev/null
  openssl crl -in "$tmp/$section.pem" -outform DER -out "$tmp/$section.crl"
  same "CRL $section" "$OUT/$section.crl" "$tmp/$section.crl" crl DER
done

exec {PKI[1]}>&-
echo "$((checked - failures)) of $checked sections alike"
[ $failures -eq 0 ] && [ $checked -gt 10 ]
