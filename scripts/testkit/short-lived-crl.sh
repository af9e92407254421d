#!/usr/bin/env bash
# Makes a CRL of the kit's issuing CA "KORV Issuing CA G3" (int.pem, int.key) that revokes
# nothing, was issued a minute ago and is past its next update SECONDS from now: a list that
# goes stale while a test runs.
#
#   bash scripts/testkit/short-lived-crl.sh KIT_DIR SECONDS OUT.crl
set -euo pipefail
kit=$1 seconds=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/newcerts"
: > "$work/index.txt"
echo 1000 > "$work/serial"
echo 01 > "$work/crlnumber"
export OPENSSL_CONF=$here/openssl-kit.cnf
CA_DIR=$work openssl ca -batch -gencrl -cert "$kit/int.pem" -keyfile "$kit/int.key" \
  -crl_lastupdate "$(date -u -d '-1 minute' +%Y%m%d%H%M%SZ)" \
  -crl_nextupdate "$(date -u -d "+$seconds seconds" +%Y%m%d%H%M%SZ)" -out "$work/crl.pem" 2>/dev/null
openssl crl -in "$work/crl.pem" -outform DER -out "$out"
