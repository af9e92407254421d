#!/usr/bin/env python3
"""Makes a CRL that openssl ca cannot: edits the entries of a kit CRL, then signs it again.

    craft-crl.py IN.crl KEY OUT.crl EDIT [ARGUMENT]

IN.crl and OUT.crl are DER; KEY is the issuer's private key (PEM), the signature algorithm
stays the one IN.crl names (SHA-256 with the key's own scheme). Every revoked entry is edited:
    critical-entries       each entry extension marked critical
    bad-reason             each reason code written as an INTEGER in place of an ENUMERATED
    invalidity YYYYMMDDHHMMSSZ   an invalidity date (GeneralizedTime) added to each entry
    drop-last              the last entry removed (another edition: the same this update and
                           CRL number, one entry fewer)
"""
import os
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kit_der import children, read, tlv  # noqa: E402

BOOLEAN, INTEGER, BIT_STRING, OCTET_STRING, OID, ENUMERATED = 0x01, 0x02, 0x03, 0x04, 0x06, 0x0A
SEQUENCE, GENERALIZED_TIME = 0x30, 0x18
REASON_CODE = bytes([0x55, 0x1D, 0x15])        # 2.5.29.21
INVALIDITY_DATE = bytes([0x55, 0x1D, 0x18])    # 2.5.29.24


encode = tlv


def join(items):
    return b"".join(encode(tag, value) for tag, value in items)


def edit_extension(extension, edit):
    """One Extension (the content of its SEQUENCE) after the edit."""
    parts = children(extension)
    oid = parts[0][1]
    if edit == "critical-entries":
        parts = [parts[0], (BOOLEAN, b"\xff"), parts[-1]]
    elif edit == "bad-reason" and oid == REASON_CODE:
        tag, value, _ = read(parts[-1][1])
        assert tag == ENUMERATED
        parts[-1] = (OCTET_STRING, encode(INTEGER, value))
    return join(parts)


def edit_entry(entry, edit, argument):
    parts = children(entry)
    extensions = [value for _, value in children(parts[2][1])] if len(parts) > 2 else []
    extensions = [edit_extension(e, edit) for e in extensions]
    if edit == "invalidity":
        extensions.append(join([(OID, INVALIDITY_DATE),
                                (OCTET_STRING, encode(GENERALIZED_TIME, argument.encode()))]))
    return join(parts[:2] + [(SEQUENCE, b"".join(encode(SEQUENCE, e) for e in extensions))])


def main():
    source, key, target, edit = sys.argv[1:5]
    argument = sys.argv[5] if len(sys.argv) > 5 else ""
    with open(source, "rb") as f:
        tag, crl, _ = read(f.read())
    tbs, algorithm, _ = children(crl)
    fields = children(tbs[1])
    # revokedCertificates: the SEQUENCE that follows the update times.
    index = max(i for i, (t, _) in enumerate(fields) if t in (0x17, GENERALIZED_TIME)) + 1
    assert fields[index][0] == SEQUENCE, "the CRL lists no revoked certificate"
    if edit == "drop-last":
        entries = [value for _, value in children(fields[index][1])][:-1]
        assert entries, "the CRL lists a single revoked certificate"
    else:
        entries = [edit_entry(value, edit, argument) for _, value in children(fields[index][1])]
    fields[index] = (SEQUENCE, b"".join(encode(SEQUENCE, e) for e in entries))
    signed = encode(SEQUENCE, join(fields))
    with open(key, "rb") as f:
        private = serialization.load_pem_private_key(f.read(), None)
    if isinstance(private, rsa.RSAPrivateKey):
        signature = private.sign(signed, padding.PKCS1v15(), hashes.SHA256())
    else:
        signature = private.sign(signed, ec.ECDSA(hashes.SHA256()))
    with open(target, "wb") as f:
        f.write(encode(SEQUENCE, signed + encode(*algorithm) + encode(BIT_STRING, b"\x00" + signature)))


main()
