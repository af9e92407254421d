#!/usr/bin/env python3
"""Makes a CRL that openssl ca cannot: edits the entries of a kit CRL, then signs it again.

    craft-crl.py IN.crl KEY OUT.crl EDIT [ARGUMENT]

IN.crl and OUT.crl are DER; KEY is the issuer's private key (PEM), the signature algorithm
stays the one IN.crl names (SHA-256 with the key's own scheme). Every revoked entry is edited:
    critical-entries       each entry extension marked critical
    bad-reason             each reason code written as an INTEGER in place of an ENUMERATED
    invalidity YYYYMMDDHHMMSSZ   an invalidity date (GeneralizedTime) added to each entry
"""
import subprocess
import sys
import tempfile

BOOLEAN, INTEGER, BIT_STRING, OCTET_STRING, OID, ENUMERATED = 0x01, 0x02, 0x03, 0x04, 0x06, 0x0A
SEQUENCE, GENERALIZED_TIME = 0x30, 0x18
REASON_CODE = bytes([0x55, 0x1D, 0x15])        # 2.5.29.21
INVALIDITY_DATE = bytes([0x55, 0x1D, 0x18])    # 2.5.29.24


def read(data, pos=0):
    """(tag, content, next position) of the DER value at pos (single-byte tags only)."""
    tag = data[pos]
    first = data[pos + 1]
    pos += 2
    if first < 0x80:
        length = first
    else:
        n = first & 0x7F
        length = int.from_bytes(data[pos:pos + n], "big")
        pos += n
    return tag, data[pos:pos + length], pos + length


def children(content):
    out, pos = [], 0
    while pos < len(content):
        tag, value, pos = read(content, pos)
        out.append((tag, value))
    return out


def encode(tag, content):
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    else:
        body = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(body)]) + body
    return bytes([tag]) + length + content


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
    entries = [edit_entry(value, edit, argument) for _, value in children(fields[index][1])]
    fields[index] = (SEQUENCE, b"".join(encode(SEQUENCE, e) for e in entries))
    signed = encode(SEQUENCE, join(fields))
    with tempfile.NamedTemporaryFile() as body:
        body.write(signed)
        body.flush()
        signature = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, body.name], check=True,
                                   capture_output=True).stdout
    with open(target, "wb") as f:
        f.write(encode(SEQUENCE, signed + encode(*algorithm) + encode(BIT_STRING, b"\x00" + signature)))


main()
