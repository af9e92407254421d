#!/usr/bin/env bash
# Makes the offline test PKI and signed documents that the trust tests use.
#
#   make-kit.sh OUTPUT_DIR
#
# OUTPUT_DIR must be a folder named "testkit" that is new, empty or an earlier kit (see below).
#
# Addresses: every address written into a certificate or a document starts with the base
# address in OUTPUT_DIR/base-url.txt (default http://127.0.0.1:39680, or KORV_KIT_BASE_URL),
# followed by the file's path relative to OUTPUT_DIR (for example <base>/int.der).
# Nothing listens on that port: a test maps such an address to its kit file by replacing the
# base with OUTPUT_DIR (resource callback or download cache), or, when it needs a real
# download, starts server.py on the kit and replaces the base with the server's address.
#
# Contents (each certificate as NAME.der and NAME.pem, its key as NAME.key):
#   root            "KORV Root CA G3", self-signed, 2020-01-01 .. 2045-01-01
#   int             "KORV Issuing CA G3" under root, AIA <base>/root.der, CDP <base>/root.crl
#   KT01 KT02 KT03  signers on P-256, P-384, P-521 under int, 2024-01-01 .. 2034-01-01
#   KT04            signer on RSA-2048 under int
#                   signers: AIA OCSP <base>/ocsp then caIssuers <base>/int.der;
#                   CDP <base>/int.crl (KT02 also <base>/int-backup.crl);
#                   policies 1.3.6.1.4.1.51528.2.1, 1.3.6.1.4.1.51528.2.7;
#                   authorized usage 1.3.6.1.4.1.51528.1.1 = SET OF OCTET STRING, in this
#                   written (not sorted) order: USAGE_A then USAGE_B (values below); KT04's
#                   set is USAGE_A, INTEGER 5, USAGE_B (a reader stops at the INTEGER)
#   listsigner      RSA-2048 under int, signs lotl.xml and tsl.xml
#   manifestsigner  P-256 under int, signs manifest.xml and manifest-detached.pkcs7.p7s
#   signers.pem     KT01..KT04 as one PEM bundle; signers-raw.bin: their DER with junk between
#   root.crl        current CRL of root (next update 2099)
#   int.crl         current, empty; int-backup.crl the same content
#   int-stale.crl   next update 2024-02-01 (past)
#   int-revoking.crl current, lists KT01 revoked at 2025-03-01 12:00:00 UTC for keyCompromise
#   int-revoking-listsigner.crl, int-revoking-manifestsigner.crl   current, list listsigner
#                   (manifestsigner) revoked at 2025-03-01 12:00:00 UTC for keyCompromise
#   int-*.crl, root-*.crl   lists of every scope and revocation reason (see crl-kit.sh)
#   int-9999.crl    next update 9999-12-31 23:59:59
#   int-forged.crl  issuer name of int, signed by another key, lists KT01 revoked
#   evil-root       self-made "KORV Root CA G3" with another key; evil-signer "KT01" under it,
#                   AIA <base>/evil-root.der
#   self-root       "KORV Self-made Root CA", self-signed under a name of its own, CRL self-root.crl;
#                   self-root-signer "KT01" under it, AIA <base>/self-root.der, CDP <base>/self-root.crl
#   self-issued     "KTSI", self-signed signer, CDP <base>/self-issued.crl
#   expired-root    "KORV Expired Root CA" 2010..2015; expired-root-signer "KTXR" under it
#   expired-int     "KORV Expired Issuing CA" 2015..2020 under root; expired-int-signer "KTXI"
#   loop-a, loop-b  "KORV Loop A" issued by "KORV Loop B" and back; each AIA names the other
#   server          TLS server for 127.0.0.1 and localhost under root; server-wronghost for
#                   other.invalid only under root; server-untrusted for 127.0.0.1 under evil-root
#   lotl.xml tsl.xml manifest.xml   templates/*.xml with an enveloped ds:Signature inserted
#                   at the <!--SIGNATURE--> marker, signer certificate in X509Data; every list
#                   carries a next update in 2099, and every LoTL pointer names listsigner as
#                   the signer of the list it points to (ServiceDigitalIdentities)
#   manifest-detached.xml + manifest-detached.pkcs7.p7s   unsigned manifest, detached CAdES
#
# What the documents point at: the TSL's VDSCertResource is <base>/, so the certificate of
# signer ID is fetched from <base>/ID.cer: KT01.cer .. KT04.cer, KTSI.cer, KTXR.cer, KTXI.cer
# (DER copies); its VDSManifestResource is <base>/, so manifest 0x000001 is <base>/000001.xml
# (a copy of manifest.xml); every CRL distribution point and caIssuers address of a kit
# certificate names a kit file. The LoTL's second pointer (issuing agency KORW) names
# <base>/tsl-other.xml, which is deliberately absent: a listed list that is not published.
#
# Templates: @BASE@ becomes the base address, @CERT:NAME@ the one-line base64 DER of NAME.
# The kit is rebuilt only when this script, its configuration, a template or the base address
# changed, or on another day (stamp file); concurrent runs wait for each other. Certificates, CRLs
# and the Python steps are made in one process (kit-pki.py, python3 with its cryptography module);
# checks of finished files run beside the rest.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 OUTPUT_DIR" >&2; exit 2; }
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
OUT=$1
BASE=${KORV_KIT_BASE_URL:-http://127.0.0.1:39680}
USAGE_A=f0e1d2c3b4a5968778695a4b3c2d1e0f
USAGE_B=0123456789abcdef0123456789abcdef

# A rebuild empties OUTPUT_DIR, so only a kit folder is accepted: its name is "testkit", it is
# not / or $HOME, and it does not exist yet, is empty, or holds the kit's marker (.kit, or the
# .stamp of a kit made before the marker existed).
refuse() { echo "make-kit.sh: refusing output folder '$OUT': $1" >&2; exit 2; }
[ "$(basename -- "$OUT")" = testkit ] || refuse 'its name is not "testkit"'
if [ -e "$OUT" ]; then
  [ -d "$OUT" ] || refuse "it is not a folder"
  real=$(cd "$OUT" && pwd -P)
  [ "$real" != / ] || refuse "it is the root folder"
  if [ -n "${HOME:-}" ] && [ -d "$HOME" ] && [ "$real" = "$(cd "$HOME" && pwd -P)" ]; then
    refuse "it is the home folder"
  fi
  if [ ! -e "$OUT/.kit" ] && [ ! -e "$OUT/.stamp" ] &&
     [ -n "$(find "$real" -mindepth 1 -maxdepth 1 ! -name .lock -print -quit)" ]; then
    refuse "it holds files that are not a test kit's"
  fi
fi

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
touch "$OUT/.kit"
exec 9>"$OUT/.lock"
flock 9

# The stamp also holds the day (UTC), so that a kit is made again each day and nothing in it that
# is dated from its making goes stale.
stamp=$( (date -u +%F; cat "$HERE/make-kit.sh" "$HERE/kit-pki.py" "$HERE/kit_der.py" "$HERE/governance-kit.sh" "$HERE/openssl-kit.cnf" "$HERE"/templates/* "$HERE"/seals/* "$HERE/make-seals.py" "$HERE/crl-kit.sh" "$HERE/craft-crl.py" "$HERE/twoddoc-kit.sh" "$HERE"/twoddoc/* "$HERE/address-kit.sh" "$HERE/forms-kit.sh" "$HERE"/verdicts-*-kit.sh; echo "$BASE") | sha256sum | cut -d' ' -f1)
if [ -f "$OUT/.stamp" ] && [ "$(cat "$OUT/.stamp")" = "$stamp" ]; then
  exit 0
fi
find "$OUT" -mindepth 1 ! -name .lock ! -name .kit -delete

WORK=$OUT/.work
mkdir -p "$WORK"
export OPENSSL_CONF=$HERE/openssl-kit.cnf
export KIT_AIA=$BASE/ KIT_CDP=$BASE/ KIT_CDP2=$BASE/ KIT_OCSP=$BASE/ocsp KIT_USAGE=3100 KIT_SAN=IP:127.0.0.1
echo "$BASE" > "$OUT/base-url.txt"

# Certificates, CRLs and the Python steps are made by one process, kit-pki.py, from the
# extension sections of openssl-kit.cnf; each request waits for its answer.
coproc KIT_PKI { exec python3 -B "$HERE/kit-pki.py" "$OPENSSL_CONF" "$OUT" "$WORK"; }
# Sends one request; the value of its answer, if any, goes to KIT_REPLY.
kit_pki() { # REQUEST FIELDS...
  local answer
  printf '%s\0' "$#" "$@" >&"${KIT_PKI[1]}"
  IFS= read -r answer <&"${KIT_PKI[0]}" || { echo "kit: kit-pki.py ended" >&2; exit 1; }
  [ "${answer%% *}" = ok ] || { echo "kit: $answer" >&2; exit 1; }
  KIT_REPLY=${answer#ok}
  KIT_REPLY=${KIT_REPLY# }
}
# Whether the DER CRL file verifies with the key of the PEM certificate file.
crl_signed_by() { # CRL_FILE CERT_FILE
  kit_pki crl_signed "$1" "$2"
  [ "$KIT_REPLY" = yes ]
}
# FIELD (commonName, subject or serial) of the PEM certificate file, in KIT_REPLY.
cert_field() { # FIELD CERT_FILE
  kit_pki cert_field "$1" "$2"
}
# The KIT_* variables the configuration reads, as VAR=VALUE for each one set.
kit_env() {
  local var
  KIT_ENV=()
  for var in KIT_AIA KIT_AIA2 KIT_CDP KIT_CDP2 KIT_OCSP KIT_USAGE KIT_SAN; do
    if [ -n "${!var+x}" ]; then KIT_ENV+=("$var=${!var}"); fi
  done
}
# Runs a Python program in kit-pki.py's process: kit_python SCRIPT ARGS..., or kit_python - ARGS...
# with the program on standard input.
kit_python() { # SCRIPT|- ARGS...
  local script=$1
  shift
  if [ "$script" = - ]; then IFS= read -r -d '' script || true; script=$'\n'$script; fi
  kit_pki python "$script" "$@"
}

# Checks of finished kit files run beside the making of the rest, four at a time; kit_checks_done
# waits for them all and fails if one failed.
KIT_CHECK_PIDS=() KIT_CHECK_FAILED=0
kit_check_wait() {
  wait "${KIT_CHECK_PIDS[0]}" || KIT_CHECK_FAILED=1
  KIT_CHECK_PIDS=("${KIT_CHECK_PIDS[@]:1}")
}
kit_check() { # COMMAND...
  "$@" &
  KIT_CHECK_PIDS+=($!)
  if [ ${#KIT_CHECK_PIDS[@]} -ge 4 ]; then kit_check_wait; fi
}
# Kit files that xmlsec1 must verify with the given options, by those options (each %q-quoted after
# a blank, so that no options is a key too).
declare -A KIT_VERIFY=()
kit_verify_later() { # FILE XMLSEC1_OPTIONS...
  local key=' '
  if [ $# -gt 1 ]; then printf -v key ' %q' "${@:2}"; fi
  KIT_VERIFY[$key]+="$1"$'\n'
}
# xmlsec1 verifies every file of one set of options in one run, and fails if one does not verify.
xml_verify_all() { # KEY
  local options files errors=$WORK/verify.$BASHPID.err
  eval "options=($1)"
  mapfile -t files <<<"${KIT_VERIFY[$1]%$'\n'}"
  (cd "$OUT" && xmlsec1 --verify "${options[@]}" "${files[@]}" >/dev/null 2>"$errors") ||
    { grep '^Error' "$errors" >&2; echo "kit: these should verify with xmlsec1 ${options[*]}: ${files[*]}" >&2; exit 1; }
}
kit_checks_done() {
  local key
  for key in "${!KIT_VERIFY[@]}"; do kit_check xml_verify_all "$key"; done
  while [ ${#KIT_CHECK_PIDS[@]} -gt 0 ]; do kit_check_wait; done
  [ $KIT_CHECK_FAILED = 0 ] || { echo "kit: a check of the kit failed (see above)" >&2; exit 1; }
}

ca_dir() { # CA_NAME FIRST_SERIAL
  kit_pki ca_dir "$1" "$2"
}

# Issues NAME (key type TYPE, subject SUBJ) by CA (ISSUER=self for a self-signed one); with
# KIT_KEY set, on a copy of the key KIT_KEY.key in place of a new one.
issue() { # NAME TYPE SUBJ ISSUER EXT START END
  kit_env
  kit_pki issue "$1" "$2" "$3" "$4" "$5" "$6" "$7" "${KIT_KEY:-}" "${KIT_ENV[@]}"
}

gencrl() { # CA_NAME CA_CERT OUT_NAME LAST NEXT [CRL_EXTENSIONS_SECTION]
  kit_env
  kit_pki gencrl "$1" "$2" "$3" "$4" "$5" "${6:-}" "${KIT_ENV[@]}"
}

# Marks CN=$2 revoked in the index of CA state $1; REVINFO is the UTCTime of the revocation,
# then ",reason" when one is given.
revoke() { # CA_STATE CN REVINFO
  kit_pki revoke "$1" "$2" "$3"
}

# CA state copy whose index marks CN=$3 revoked at $4 (UTCTime) with REASON (keyCompromise
# unless given; "none" for no reason), for a revoking CRL.
revoked_copy() { # FROM TO CN REVDATE [REASON]
  kit_pki copy_ca "$1" "$2"
  local reason=${5:-keyCompromise}
  if [ "$reason" = none ]; then revoke "$2" "$3" "$4"; else revoke "$2" "$3" "$4,$reason"; fi
}

O="/C=SE/O=KORV Tavro Test"
SIGNER_START=20240101000000Z SIGNER_END=20340101000000Z

# Root and intermediate.
ca_dir root 1000
issue root rsa "$O/OU=Förtroende/CN=KORV Root CA G3" self v3_root 20200101000000Z 20450101000000Z
ca_dir int 2000
KIT_AIA=$BASE/root.der KIT_CDP=$BASE/root.crl \
  issue int P-256 "$O/CN=KORV Issuing CA G3" root v3_intermediate 20200101000000Z 20400101000000Z

# Signers.
usage_ok=3124$(printf '0410%s' $USAGE_A $USAGE_B)
usage_stop=3127$(printf '0410%s' $USAGE_A)020105$(printf '0410%s' $USAGE_B)
export KIT_AIA=$BASE/int.der KIT_CDP=$BASE/int.crl KIT_CDP2=$BASE/int-backup.crl
KIT_USAGE=$usage_ok issue KT01 P-256 "$O/OU=Seals/CN=KT01" int v3_signer $SIGNER_START $SIGNER_END
KIT_USAGE=$usage_ok issue KT02 P-384 "$O/OU=Seals/CN=KT02" int v3_signer_two_cdp $SIGNER_START $SIGNER_END
KIT_USAGE=$usage_ok issue KT03 P-521 "$O/OU=Seals/CN=KT03" int v3_signer $SIGNER_START $SIGNER_END
KIT_USAGE=$usage_stop issue KT04 rsa "$O/OU=Seals/CN=KT04" int v3_signer $SIGNER_START $SIGNER_END
KIT_USAGE=$usage_ok issue listsigner rsa "$O/OU=Lists/CN=KORV List Signer" int v3_signer $SIGNER_START $SIGNER_END
KIT_USAGE=$usage_ok issue manifestsigner P-256 "$O/OU=Manifests/CN=KORV Manifest Signer" int v3_signer $SIGNER_START $SIGNER_END
cat "$OUT"/KT0[1-4].pem > "$OUT/signers.pem"
{ printf 'junk\x30\x82'; for n in 1 2 3 4; do cat "$OUT/KT0$n.der"; printf '\x00\x30junk'; done; } > "$OUT/signers-raw.bin"

# TLS server certificates.
KIT_SAN="IP:127.0.0.1,DNS:localhost" issue server P-256 "$O/CN=127.0.0.1" root v3_server 20240101000000Z 20440101000000Z
KIT_SAN="DNS:other.invalid" issue server-wronghost P-256 "$O/CN=other.invalid" root v3_server 20240101000000Z 20440101000000Z

# CRLs.
CURRENT_LAST=20240101000000Z CURRENT_NEXT=20990101000000Z
gencrl root root root $CURRENT_LAST $CURRENT_NEXT
gencrl int int int $CURRENT_LAST $CURRENT_NEXT
cp "$OUT/int.crl" "$OUT/int-backup.crl"
gencrl int int int-stale 20240101000000Z 20240201000000Z
gencrl int int int-9999 $CURRENT_LAST 99991231235959Z
revoked_copy int int-revoking KT01 250301120000Z
gencrl int-revoking int int-revoking $CURRENT_LAST $CURRENT_NEXT
for name in "listsigner:KORV List Signer" "manifestsigner:KORV Manifest Signer"; do
  revoked_copy int "int-revoking-${name%%:*}" "${name#*:}" 250301120000Z
  gencrl "int-revoking-${name%%:*}" int "int-revoking-${name%%:*}" $CURRENT_LAST $CURRENT_NEXT
done

# CRLs of every scope and revocation reason (see crl-kit.sh).
. "$HERE/crl-kit.sh"

# Forged CRL: same issuer name as int, another key.
ca_dir forger 2000
issue forger P-256 "$O/CN=KORV Issuing CA G3" self v3_root 20200101000000Z 20400101000000Z
cp "$WORK/int/index.txt" "$WORK/forger/index.txt"
revoked_copy forger forger-rev KT01 250301120000Z
gencrl forger-rev forger int-forged $CURRENT_LAST $CURRENT_NEXT
rm "$OUT"/forger.*

# Negatives.
ca_dir evil-root 6600
issue evil-root P-256 "$O/OU=Förtroende/CN=KORV Root CA G3" self v3_root 20200101000000Z 20450101000000Z
KIT_AIA=$BASE/evil-root.der KIT_CDP=$BASE/evil-root.crl KIT_USAGE=$usage_ok \
  issue evil-signer P-256 "$O/OU=Seals/CN=KT01" evil-root v3_signer $SIGNER_START $SIGNER_END
ca_dir self-root 6700
issue self-root P-256 "$O/CN=KORV Self-made Root CA" self v3_root 20200101000000Z 20450101000000Z
KIT_AIA=$BASE/self-root.der KIT_CDP=$BASE/self-root.crl KIT_USAGE=$usage_ok \
  issue self-root-signer P-256 "$O/OU=Seals/CN=KT01" self-root v3_signer $SIGNER_START $SIGNER_END
KIT_SAN="IP:127.0.0.1,DNS:localhost" \
  issue server-untrusted P-256 "$O/CN=127.0.0.1" evil-root v3_server 20240101000000Z 20440101000000Z

ca_dir self-issued 7000
KIT_CDP=$BASE/self-issued.crl \
  issue self-issued P-256 "$O/OU=Seals/CN=KTSI" self v3_self_issued $SIGNER_START $SIGNER_END
gencrl self-issued self-issued self-issued $CURRENT_LAST $CURRENT_NEXT

ca_dir expired-root 8000
issue expired-root P-256 "$O/CN=KORV Expired Root CA" self v3_root 20100101000000Z 20150101000000Z
KIT_AIA=$BASE/expired-root.der KIT_CDP=$BASE/expired-root.crl KIT_USAGE=$usage_ok \
  issue expired-root-signer P-256 "$O/OU=Seals/CN=KTXR" expired-root v3_signer 20120101000000Z 20300101000000Z
ca_dir expired-int 8100
KIT_AIA=$BASE/root.der KIT_CDP=$BASE/root.crl \
  issue expired-int P-256 "$O/CN=KORV Expired Issuing CA" root v3_intermediate 20150101000000Z 20200101000000Z
KIT_AIA=$BASE/expired-int.der KIT_CDP=$BASE/expired-int.crl KIT_USAGE=$usage_ok \
  issue expired-int-signer P-256 "$O/OU=Seals/CN=KTXI" expired-int v3_signer 20160101000000Z 20300101000000Z

gencrl expired-root expired-root expired-root 20120101000000Z 20150101000000Z
gencrl expired-int expired-int expired-int 20160101000000Z 20200101000000Z
gencrl evil-root evil-root evil-root $CURRENT_LAST $CURRENT_NEXT
gencrl self-root self-root self-root $CURRENT_LAST $CURRENT_NEXT

# Two CAs that name each other as issuer: a provisional "KORV Loop B" issues loop-a, then
# loop-a issues the final loop-b with the same key.
ca_dir loop-b 9100
issue loop-b P-256 "$O/CN=KORV Loop B" self v3_root 20200101000000Z 20450101000000Z
ca_dir loop-a 9000
KIT_AIA=$BASE/loop-b.der issue loop-a P-256 "$O/CN=KORV Loop A" loop-b v3_loop 20200101000000Z 20450101000000Z
KIT_KEY=loop-b KIT_AIA=$BASE/loop-a.der issue loop-b P-256 "$O/CN=KORV Loop B" loop-a v3_loop 20200101000000Z 20450101000000Z

# Signed documents.
# The one-line base64 DER of kit certificate NAME; kit-pki.py keeps it in WORK/b64/NAME.
cert_b64() { # NAME
  local text
  if [ -f "$WORK/b64/$1" ]; then read_text text "$WORK/b64/$1"; printf '%s' "$text"; else base64 -w0 < "$OUT/$1.der"; fi
}
# Reads FILE into the variable NAME without its trailing line breaks.
read_text() { # NAME FILE
  IFS= read -r -d '' "$1" < "$2" || true
  while [[ ${!1} == *$'\n' ]]; do printf -v "$1" '%s' "${!1%$'\n'}"; done
}
# The template filled; with SIGNATURE_FILE, its <!--SIGNATURE--> marker (alone on its line in
# every template) replaced by that file's text.
fill_template() { # TEMPLATE [SIGNATURE_FILE] -> stdout
  local text token name signature b64
  read_text text "$1"
  text=${text//@BASE@/"$BASE"}
  while [[ $text =~ @CERT:[A-Za-z0-9._-]*@ ]]; do
    token=${BASH_REMATCH[0]}
    name=${token#@CERT:}; name=${name%@}
    if [ -f "$WORK/b64/$name" ]; then read_text b64 "$WORK/b64/$name"; else b64=$(cert_b64 "$name"); fi
    text=${text//"$token"/"$b64"}
  done
  if [ -n "${2:-}" ]; then
    read_text signature "$2"
    text=${text//'<!--SIGNATURE-->'/"$signature"}
  fi
  printf '%s\n' "$text"
}
signature_template() { # SIGNATURE_METHOD_URI
  printf '%s\n' '<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/><ds:SignatureMethod Algorithm="'"$1"'"/><ds:Reference URI=""><ds:Transforms><ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/><ds:Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/></ds:Transforms><ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><ds:DigestValue/></ds:Reference></ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo></ds:Signature>'
}
# The template unsigned as OUT_NAME.xml, with its detached CAdES signature by SIGNER (under int)
# as OUT_NAME.pkcs7.p7s beside it.
cades_beside() { # TEMPLATE SIGNER OUT_NAME
  fill_template "$1" | sed '/<!--SIGNATURE-->/d' > "$OUT/$3.xml"
  openssl cms -sign -binary -cades -in "$OUT/$3.xml" -signer "$OUT/$2.pem" -inkey "$OUT/$2.key" \
    -certfile "$OUT/int.pem" -md sha256 -outform DER -out "$OUT/$3.pkcs7.p7s"
  openssl cms -verify -binary -inform DER -in "$OUT/$3.pkcs7.p7s" -content "$OUT/$3.xml" -CAfile "$OUT/root.pem" \
    -purpose any -out /dev/null 2>/dev/null || { echo "kit: $3.pkcs7.p7s does not verify" >&2; exit 1; }
}
xml_sign() { # TEMPLATE SIGNER OUT_NAME
  local method=http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256 key
  # An RSA key's PKCS#8 form names rsaEncryption (BgkqhkiG9w0BAQEF) on its first line.
  { read -r key; read -r key; } < "$OUT/$2.key"
  [[ $key != *BgkqhkiG9w0BAQEF* ]] || method=http://www.w3.org/2001/04/xmldsig-more#rsa-sha256
  signature_template "$method" > "$WORK/signature.xml"
  fill_template "$1" "$WORK/signature.xml" > "$WORK/$3.tmpl.xml"
  xmlsec1 --sign --privkey-pem "$OUT/$2.key,$OUT/$2.pem" --output "$OUT/$3.xml" "$WORK/$3.tmpl.xml" 2>"$WORK/xmlsec.err" ||
    { cat "$WORK/xmlsec.err" >&2; exit 1; }
}
for template in "$HERE"/templates/*.xml; do
  name=$(basename "$template" .xml)
  case $name in
    lotl|tsl) xml_sign "$template" listsigner "$name" ;;
    *) xml_sign "$template" manifestsigner "$name" ;;
  esac
done
fill_template "$HERE/templates/manifest.xml" | sed '/<!--SIGNATURE-->/d' > "$OUT/manifest-detached.xml"
openssl cms -sign -binary -cades -in "$OUT/manifest-detached.xml" -signer "$OUT/manifestsigner.pem" \
  -inkey "$OUT/manifestsigner.key" -certfile "$OUT/int.pem" -md sha256 -outform DER \
  -out "$OUT/manifest-detached.pkcs7.p7s"

# Copies under the names that the TSL's addresses give them.
for name in KT01 KT02 KT03 KT04 self-issued expired-root-signer expired-int-signer; do
  cert_field commonName "$OUT/$name.pem"
  id=$KIT_REPLY
  cp "$OUT/$name.der" "$OUT/$id.cer"
done
cp "$OUT/manifest.xml" "$OUT/000001.xml"

# Governance documents to refuse (and two hard ones to accept).
. "$HERE/governance-kit.sh"

# ---- KeyInfo certificates in any order, detached signatures in each PEM form (see forms-kit.sh)
. "$HERE/forms-kit.sh"

# ---- Certification chain: a signer whose issuer is found in the CA directory.
#   no-aia-signer   "KTNA" on P-256 under int, no authority information access,
#                   CDP <base>/int.crl; copy KTNA.cer
KIT_CDP=$BASE/int.crl KIT_USAGE=$usage_ok \
  issue no-aia-signer P-256 "$O/OU=Seals/CN=KTNA" int v3_signer_no_aia $SIGNER_START $SIGNER_END
cp "$OUT/no-aia-signer.der" "$OUT/KTNA.cer"
openssl verify -CAfile "$OUT/root.pem" -untrusted "$OUT/int.pem" "$OUT/no-aia-signer.pem" >/dev/null
if openssl x509 -in "$OUT/no-aia-signer.pem" -noout -ext authorityInfoAccess 2>/dev/null | grep -q caIssuers; then
  echo "no-aia-signer has an issuer address" >&2
  exit 1
fi

# ---- Certification paths that break a rule of the whole path. Each ends in a "KT01" on KT01's
# own key, so that served as KT01.cer it verifies the signature of the kit's KT01 seals:
#   sub-ca          "KORV Sub CA" under int (whose path length is 0), AIA <base>/int.der,
#                   CDP <base>/int.crl; path-pathlen "KT01" under it (AIA <base>/sub-ca.der,
#                   CDP <base>/sub-ca.crl)
#   not-ca          "KORV Not A CA" under int, CA:FALSE with keyCertSign; path-not-ca under it
#   no-certsign     "KORV No Cert Sign CA" under int, CA:TRUE, key usage without keyCertSign;
#                   path-no-certsign under it
#   *.crl           current CRLs of the three, and expired-int-current.crl: expired-int's CRL,
#                   current (next update 2099)
# Certificates in other forms:
#   int-reject.der  int's DER followed by the trust setting "reject anyExtendedKeyUsage"
#   KT01-KT03.der   KT01's DER followed by KT03's
# An issuer address that gives a certificate of the right name that is not the issuer:
#   wrong-int       "KORV Issuing CA G3" on another key under evil-root, AIA
#                   <base>/wrong-int-parent.der, CDP <base>/wrong-int.crl (neither exists)
#   two-aia-signer  "KTWA" under int, AIA <base>/wrong-int.der then <base>/int.der
for ca in "sub-ca:KORV Sub CA:v3_intermediate:path-pathlen" "not-ca:KORV Not A CA:v3_not_ca:path-not-ca" \
          "no-certsign:KORV No Cert Sign CA:v3_no_cert_sign:path-no-certsign"; do
  IFS=: read -r name cn ext signer <<<"$ca"
  ca_dir "$name" 4000
  KIT_AIA=$BASE/int.der KIT_CDP=$BASE/int.crl \
    issue "$name" P-256 "$O/CN=$cn" int "$ext" 20200101000000Z 20400101000000Z
  gencrl "$name" "$name" "$name" $CURRENT_LAST $CURRENT_NEXT
  KIT_KEY=KT01 KIT_AIA=$BASE/$name.der KIT_CDP=$BASE/$name.crl KIT_USAGE=$usage_ok \
    issue "$signer" P-256 "$O/OU=Seals/CN=KT01" "$name" v3_signer $SIGNER_START $SIGNER_END
done
gencrl expired-int expired-int expired-int-current $CURRENT_LAST $CURRENT_NEXT
openssl x509 -in "$OUT/int.pem" -addreject anyExtendedKeyUsage -trustout | sed '1d;$d' |
  openssl base64 -d -out "$OUT/int-reject.der"
cat "$OUT/KT01.der" "$OUT/KT03.der" > "$OUT/KT01-KT03.der"
KIT_AIA=$BASE/wrong-int-parent.der KIT_CDP=$BASE/wrong-int.crl \
  issue wrong-int P-256 "$O/CN=KORV Issuing CA G3" evil-root v3_intermediate 20200101000000Z 20400101000000Z
KIT_AIA=$BASE/wrong-int.der KIT_AIA2=$BASE/int.der KIT_CDP=$BASE/int.crl KIT_USAGE=$usage_ok \
  issue two-aia-signer P-256 "$O/OU=Seals/CN=KTWA" int v3_signer_two_aia $SIGNER_START $SIGNER_END

# ---- Several CRL distribution points (KT02 has two: int.crl, then int-backup.crl).
#   two-cdp-signer            "KORV Two Point Signer" (OU Lists) on P-256 under int, a governance
#                             signer with KT02's two distribution points
#   int-stale-superseded.crl  int's list issued 2025-03-02, next update 2025-04-01 (past), listing
#                             KT02 and two-cdp-signer revoked at 2025-03-01 12:00:00 UTC, superseded
#   int-stale-compromise.crl  the same, revoked for keyCompromise
#   int-forged-two-cdp.crl    current, int's issuer name signed by another key, listing both
#                             revoked for keyCompromise
KIT_AIA=$BASE/int.der KIT_CDP=$BASE/int.crl KIT_CDP2=$BASE/int-backup.crl KIT_USAGE=$usage_ok \
  issue two-cdp-signer P-256 "$O/OU=Lists/CN=KORV Two Point Signer" int v3_signer_two_cdp $SIGNER_START $SIGNER_END
for form in superseded:superseded compromise:keyCompromise; do
  name=int-stale-${form%%:*} reason=${form#*:}
  revoked_copy int "$name" KT02 250301120000Z $reason
  revoke "$name" "KORV Two Point Signer" 250301120000Z,$reason
  gencrl "$name" int "$name" 20250302000000Z 20250401000000Z
  crl_signed_by "$OUT/$name.crl" "$OUT/int.pem" ||
    { echo "kit: $name.crl does not verify under int" >&2; exit 1; }
done
ca_dir two-cdp-forger 2000
issue two-cdp-forger P-256 "$O/CN=KORV Issuing CA G3" self v3_root 20200101000000Z 20400101000000Z
cp "$WORK/int-stale-compromise/index.txt" "$WORK/two-cdp-forger/index.txt"
gencrl two-cdp-forger two-cdp-forger int-forged-two-cdp $CURRENT_LAST $CURRENT_NEXT
rm "$OUT"/two-cdp-forger.*
! crl_signed_by "$OUT/int-forged-two-cdp.crl" "$OUT/int.pem" ||
  { echo "kit: int-forged-two-cdp.crl verifies under int" >&2; exit 1; }

# ---- Seals
# A trust path of its own for binary seals, under <base>/seal/:
#   seal/lotl.xml   LoTL (listsigner): agencies KRV and VDS, manifests 1..FF -> seal/tsl.xml
#   seal/tsl.xml    TSL (listsigner): provider KORV (VDSAuthorityID and trade name), CA
#                   certificate root, signer certificates <base>/ID.cer, manifests <base>/seal/
#   seal/tsl-int.xml, seal/tsl-other-root.xml, seal/tsl-twin-root.xml   the same TSL with the
#                   CA certificate int (not a root), other-root or twin-root (served in its place)
#   seal/000001.xml manifest (manifestsigner): holder (labelled)/number/issued, a dictionary,
#                   authorized usage USAGE_A under 1.3.6.1.4.1.51528.1.1, validity 10 YEARS,
#                   revocation info 7 DAYS; signed the usual way: exclusive C14N, no PrefixList
#   seal/000002.xml a copy of 000001.xml, so a seal naming manifest 2 gets the wrong identifier
#   other-root      "KORV Other Root CA", self-signed, with root's serial number
#   twin-root       "KORV Root CA G3" with root's subject and serial number and another key
#   seal/*.bin      seals made by make-seals.py (list with descriptions in seal/seals.txt)
ca_dir other-root 1000
issue other-root P-256 "$O/CN=KORV Other Root CA" self v3_root 20200101000000Z 20450101000000Z
ca_dir twin-root 1000
issue twin-root P-256 "$O/OU=Förtroende/CN=KORV Root CA G3" self v3_root 20200101000000Z 20450101000000Z
cert_field serial "$OUT/root.pem"
root_serial=$KIT_REPLY
cert_field serial "$OUT/other-root.pem"
other_serial=$KIT_REPLY
cert_field serial "$OUT/twin-root.pem"
[ "$other_serial" = "$root_serial" ] && [ "$KIT_REPLY" = "$root_serial" ] ||
  { echo "other-root and twin-root must carry root's serial number" >&2; exit 1; }
mkdir -p "$OUT/seal" "$WORK/seal"
sed "s|@USAGE@|$USAGE_A|" "$HERE/seals/manifest.xml" > "$WORK/seal-manifest.xml"
xml_sign "$WORK/seal-manifest.xml" manifestsigner seal/000001
cp "$OUT/seal/000001.xml" "$OUT/seal/000002.xml"
xml_sign "$HERE/seals/lotl.xml" listsigner seal/lotl
for ca in root int other-root twin-root; do
  sed "s|@CA@|$ca|" "$HERE/seals/tsl.xml" > "$WORK/seal-tsl.xml"
  name=seal/tsl-$ca
  [ $ca = root ] && name=seal/tsl
  xml_sign "$WORK/seal-tsl.xml" listsigner "$name"
done
for doc in seal/lotl seal/tsl seal/tsl-int seal/000001; do
  kit_verify_later "$doc.xml" --trusted-pem "$OUT/root.pem" --untrusted-pem "$OUT/int.pem"
done
kit_python "$HERE/make-seals.py" "$OUT"
. "$HERE/seals/validity-kit.sh"

# ---- 2D-Doc seals, national TSL and Tunisian certificate folder (see twoddoc-kit.sh)
. "$HERE/twoddoc-kit.sh"

# ---- Verdicts decided by dates and a missing issuer (see verdicts-a-kit.sh)
. "$HERE/verdicts-a-kit.sh"

# ---- Addresses the verifier must refuse (see address-kit.sh)
. "$HERE/address-kit.sh"

. "$HERE/verdicts-b-kit.sh"

# ---- Verdicts of seals whose signer is proven or not while a document is missing (see verdicts-c-kit.sh)
. "$HERE/verdicts-c-kit.sh"

# ---- Revocation holds, CRLs proven wrong below a missing issuer, certs-only PKCS#7 issuers
. "$HERE/verdicts-d-kit.sh"

# ---- Stale lists whose refresh cannot be used (see verdicts-e-kit.sh)
. "$HERE/verdicts-e-kit.sh"

# ---- Answers read as what they are, refreshes never older than the document in hand (see verdicts-f-kit.sh)
. "$HERE/verdicts-f-kit.sh"

# ---- Genuine lists, bundles and signatures in the forms other publishers give them (see verdicts-g-kit.sh)
. "$HERE/verdicts-g-kit.sh"

# ---- Refreshes of stale lists taken only once proven later (see verdicts-h-kit.sh)
. "$HERE/verdicts-h-kit.sh"

kit_checks_done
exec {KIT_PKI[1]}>&-
wait "$KIT_PKI_PID"
rm -rf "$WORK"
echo "$stamp" > "$OUT/.stamp"
