#!/usr/bin/env bash
# Verifies a sample seal offline with korvTavroVerifCLI and prints its report.
#
#   demo.sh           build, make the sample trust world, verify the sample seal
#   demo.sh --check   the same, then also verify the tampered copy; fails unless every check of
#                     the sample reads "Ok", nothing was downloaded and the tampered copy's
#                     signature fails
#
# The program is built in Release in its own folder (KORV_DEMO_BUILD_DIR, default build-demo),
# with korvTavroSealPicture, which draws a seal as a Data Matrix. The trust world is the test
# kit (scripts/testkit/make-kit.sh) made for the address https://demo.korvtavro.invalid, a host
# that does not exist: its LoTL, TSL and manifest signed by kit signers under the kit root
# "KORV Root CA G3", the seal signer KT01 and CRLs valid until 2099. Everything the verification
# fetches is put into the download cache folder under its cache file name, so no network is used;
# the root certificate goes in under the address that the program's built-in CA directory gives
# for "KORV Root CA G3", where the program looks it up to anchor every chain.
#
# Output, in <build>/demo: kit/ (reused while the kit's sources are unchanged), cache/, the
# pictures seal.png and seal-tampered.png (one payload byte changed after signing), and the
# program's outputs seal.json (the seal as JSON) and seal.html (the presentation view, in English).
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case ${1:-} in
  "") ;;
  --check) check=true ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

BASE=https://demo.korvtavro.invalid
LOTL=$BASE/seal/lotl.xml
build=${KORV_DEMO_BUILD_DIR:-build-demo}
demo=$build/demo
cli=$build/cli/korvTavroVerifCLI

bash scripts/install-deps.sh

echo "Building korvTavroVerifCLI (Release) in $build ..."
mkdir -p "$build"
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORV_BUILD_TESTS=OFF &&
    cmake --build "$build" -j"$(nproc)" --target korvTavroVerifCLI korvTavroSealPicture
} >"$build/demo-build.log" 2>&1 || { tail -n 40 "$build/demo-build.log" >&2; echo "build failed, see $build/demo-build.log" >&2; exit 1; }

echo "Making the sample trust world in $demo ..."
KORV_KIT_BASE_URL=$BASE bash scripts/testkit/make-kit.sh "$demo/testkit"
kit=$demo/testkit

# The file name under which the program's cache keeps an address: the address without its
# scheme, with '/', '.', '?', blanks and '\' replaced by '_', cut to 100 characters, then "-" and
# the first 16 digits of the lower-case hexadecimal SHA-256 of the address.
cache_name() {
  local name=${1#*//}
  name=${name//[\/.? \\]/_}
  printf '%s-%s\n' "${name:0:100}" "$(printf '%s' "$1" | sha256sum | cut -c1-16)"
}

# The address of the root certificate in the program's built-in CA directory.
root_address=$(sed -n 's|^ *{"KORV Root CA G3", "\(https://[^"]*\)"},$|\1|p' trust/CertificationChainDirectory.cpp)
[ -n "$root_address" ] || { echo "no address for \"KORV Root CA G3\" in the built-in CA directory" >&2; exit 1; }

rm -rf "$demo/cache"
mkdir -p "$demo/cache"
#   seal/lotl.xml, seal/tsl.xml   the LoTL and the TSL it points at for issuing agency KRV
#   seal/000001.xml               the manifest the seal names
#   KT01.cer                      the seal signer's certificate, where the TSL publishes it
#   int.der                       the issuing CA, from the signers' authority information
#   int.crl, root.crl             the CRLs of the issuing CA and of the root
for file in seal/lotl.xml seal/tsl.xml seal/000001.xml KT01.cer int.der int.crl root.crl; do
  cp "$kit/$file" "$demo/cache/$(cache_name "$BASE/$file")"
done
cp "$kit/root.pem" "$demo/cache/$(cache_name "$root_address")"

"$build/cli/korvTavroSealPicture" "$kit/seal/iso-KT01.bin" "$demo/seal.png"
"$build/cli/korvTavroSealPicture" "$kit/seal/iso-KT01-tampered-payload.bin" "$demo/seal-tampered.png"
rm -f "$demo/seal.json" "$demo/seal.html"
cached_before=$(ls "$demo/cache")

echo
echo "\$ $cli -f $demo/seal.png -c $demo/cache -l $LOTL -j $demo/seal.json -p $demo/seal.html -a en"
report=$("$cli" -f "$demo/seal.png" -c "$demo/cache" -l "$LOTL" -j "$demo/seal.json" -p "$demo/seal.html" -a en) ||
  { printf '%s\n' "$report"; echo "korvTavroVerifCLI failed" >&2; exit 1; }
printf '%s\n' "$report"
echo
echo "The seal as JSON: $demo/seal.json; presentation view: $demo/seal.html"
echo "The same seal with one payload byte changed after signing:"
echo "  $cli -f $demo/seal-tampered.png -c $demo/cache -l $LOTL"

$check || exit 0

fail() { echo "demo check failed: $*" >&2; exit 1; }
checks=$(sed -n '/^Verification Result:$/,$p' <<<"$report" | grep -E '^  [A-Za-z ]+(valid|verified|authorized|expired) ?: ' || true)
[ "$(wc -l <<<"$checks")" -eq 9 ] || fail "the report does not hold the nine checks"
! grep -v ': Ok$' <<<"$checks" || fail "a check of the sample seal is not Ok"
! grep -q '^Errors:$' <<<"$report" || fail "the sample seal's verification logged errors"
[ -s "$demo/seal.json" ] && [ -s "$demo/seal.html" ] || fail "seal.json or seal.html was not written"
[ "$(ls "$demo/cache")" = "$cached_before" ] || fail "something was downloaded into the cache"

tampered=$("$cli" -f "$demo/seal-tampered.png" -c "$demo/cache" -l "$LOTL") || true
grep -qx '  VDS signature verified: Error' <<<"$tampered" ||
  { printf '%s\n' "$tampered" >&2; fail "the tampered copy does not fail its signature check"; }
echo
echo "Demo check passed: every check Ok; the tampered copy reads \"VDS signature verified: Error\"."
