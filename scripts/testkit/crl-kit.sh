# CRLs of the issuing CA (int) and the root in every scope form and for every revocation
# reason. Sourced by make-kit.sh once root, int and its signers exist (uses its OUT, WORK, BASE,
# HERE, gencrl, revoke, revoked_copy and crl_signed_by). All are current (next update 2099); every revocation
# is dated 2025-03-01 12:00:00 UTC, between the signing times of seal/iso-KT01.bin (2025-01-01)
# and seal/iso-KT01-late.bin (2025-06-01).
#
# Issued by int, listing KT01 and KT02 revoked for superseded (listsigner and manifestsigner
# are not listed):
#   int-superseded.crl      complete, no issuing distribution point
#   int-delta.crl           a delta CRL (critical deltaCRLIndicator)
#   int-only-ca.crl         issuing distribution point: onlyContainsCACerts
#   int-only-user.crl       issuing distribution point: onlyContainsUserCerts, no name
#   int-only-attribute.crl  issuing distribution point: onlyContainsAttributeCerts
#   int-named-backup.crl    issuing distribution point naming <base>/int-backup.crl (KT02's
#                           second distribution point; not one of KT01's)
#   int-relative.crl        issuing distribution point named relative to the CRL issuer
#   int-some-reasons.crl    issuing distribution point: onlySomeReasons keyCompromise
#   int-indirect.crl        issuing distribution point: indirectCRL
#   int-critical.crl        an unknown critical CRL extension
#   int-critical-entry.crl  every entry's reason code marked critical (crafted)
#   int-bad-reason.crl      every entry's reason code an INTEGER, not an ENUMERATED (crafted)
#   int-invalidity.crl      superseded with an invalidity date of 2024-12-01 (crafted)
# Issued by int, KT01 alone:
#   int-no-reason.crl       revoked without a reason code
# Issued by root:
#   root-only-user.crl      issuing distribution point: onlyContainsUserCerts (not for int)
#   root-ca-compromise.crl  int revoked for cACompromise
REVOKED_AT=250301120000Z

rm -rf "$WORK/int-scope"
cp -r "$WORK/int" "$WORK/int-scope"
revoke int-scope KT01 $REVOKED_AT,superseded
revoke int-scope KT02 $REVOKED_AT,superseded
gencrl int-scope int int-superseded $CURRENT_LAST $CURRENT_NEXT
for form in delta:crl_delta only-ca:crl_only_ca only-user:crl_only_user only-attribute:crl_only_attribute \
            relative:crl_relative some-reasons:crl_some_reasons indirect:crl_indirect critical:crl_critical; do
  gencrl int-scope int "int-${form%%:*}" $CURRENT_LAST $CURRENT_NEXT "${form#*:}"
done
KIT_CDP=$BASE/int-backup.crl gencrl int-scope int int-named-backup $CURRENT_LAST $CURRENT_NEXT crl_named
kit_python "$HERE/craft-crl.py" "$OUT/int-superseded.crl" "$OUT/int.key" "$OUT/int-critical-entry.crl" critical-entries
kit_python "$HERE/craft-crl.py" "$OUT/int-superseded.crl" "$OUT/int.key" "$OUT/int-bad-reason.crl" bad-reason
kit_python "$HERE/craft-crl.py" "$OUT/int-superseded.crl" "$OUT/int.key" "$OUT/int-invalidity.crl" invalidity \
  20241201000000Z

revoked_copy int int-no-reason KT01 $REVOKED_AT none
gencrl int-no-reason int int-no-reason $CURRENT_LAST $CURRENT_NEXT

gencrl root root root-only-user $CURRENT_LAST $CURRENT_NEXT crl_only_user
revoked_copy root root-ca-compromise "KORV Issuing CA G3" $REVOKED_AT CACompromise
gencrl root-ca-compromise root root-ca-compromise $CURRENT_LAST $CURRENT_NEXT

for name in int-critical-entry int-bad-reason int-invalidity; do
  crl_signed_by "$OUT/$name.crl" "$OUT/int.pem" ||
    { echo "kit: $name.crl does not verify under int" >&2; exit 1; }
done
