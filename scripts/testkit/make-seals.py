#!/usr/bin/env python3
"""Makes the kit's binary seals (ISO 22376 and XP Z42-105) signed with the kit signers.

    make-seals.py KIT_DIR

Each seal is the 0xDE byte, the VDS header, a MessagePack payload for the fields of
seal/000001.xml (holder: string, number: integer, issued: days after 1900-01-01), then the
signature: raw r || s for EC keys, the PKCS#1 v1.5 signature as it is for RSA keys. The signed
digest is H(header || H(payload)), H chosen by the signature size (48-63 bytes SHA-224, 64-131
SHA-256, otherwise SHA-512). Every signature is checked against the signer's certificate before it
is written.
Files go to KIT_DIR/seal/; seal/seals.txt lists them with what each one shows.
"""
import datetime
import hashlib
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa, utils

KIT = sys.argv[1]
OUT = os.path.join(KIT, "seal")

# Raw signature size by signer: the size a verifier derives from the key.
SIGNERS = {"KT01": 64, "KT02": 96, "KT03": 132, "KT04": 256}


def c40(text):
    """C40 of basic-set characters (space, digits, capitals); text is padded to triplets with spaces."""
    def value(ch):
        if ch == " ":
            return 3
        if ch.isdigit():
            return ord(ch) - ord("0") + 4
        return ord(ch) - ord("A") + 14
    text += " " * (-len(text) % 3)
    out = bytearray()
    for i in range(0, len(text), 3):
        v = 1600 * value(text[i]) + 40 * value(text[i + 1]) + value(text[i + 2]) + 1
        out += v.to_bytes(2, "big")
    return bytes(out)


def msgpack_str(text):
    data = text.encode("utf-8")
    assert len(data) < 32
    return bytes([0xA0 | len(data)]) + data


def msgpack_uint(value):
    if value < 128:
        return bytes([value])
    if value < 0x10000:
        return b"\xcd" + value.to_bytes(2, "big")
    return b"\xce" + value.to_bytes(4, "big")


def payload(holder, number, issued):
    days = (issued - datetime.date(1900, 1, 1)).days
    return msgpack_str(holder) + msgpack_uint(number) + msgpack_uint(days)


def header(version, agency, ca_reference, certificate_id, manifest_id, when, payload_length):
    # Bits 6-7 of the first byte 00: two-byte payload length.
    out = bytearray([0xDE, version])
    if version == 3:
        out += c40(agency)
    out += c40(ca_reference + certificate_id)
    out += manifest_id.to_bytes(3, "big")
    out += int(when.replace(tzinfo=datetime.timezone.utc).timestamp()).to_bytes(4, "big")
    out += payload_length.to_bytes(2, "big")
    return bytes(out)


def digest_function(size):
    if 48 <= size <= 63:
        return hashlib.sha224
    if 64 <= size <= 131:
        return hashlib.sha256
    return hashlib.sha512


# P-256, for the signature whose r needs a leading zero byte: walking k upwards from a random
# start finds one after about 256 point additions, where asking openssl would take as many runs.
P256_P = 0xFFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF
P256_N = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551
P256_G = (0x6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296,
          0x4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5)
P256_A = P256_P - 3


def p256_add(a, b):
    if a is None:
        return b
    if a == b:
        slope = (3 * a[0] * a[0] + P256_A) * pow(2 * a[1], -1, P256_P) % P256_P
    else:
        slope = (b[1] - a[1]) * pow(b[0] - a[0], -1, P256_P) % P256_P
    x = (slope * slope - a[0] - b[0]) % P256_P
    return x, (slope * (a[0] - x) - a[1]) % P256_P


def p256_multiply(k, point):
    result = None
    while k:
        if k & 1:
            result = p256_add(result, point)
        point = p256_add(point, point)
        k >>= 1
    return result


def sign_leading_zero(key, digest):
    d = key.private_numbers().private_value
    z = int.from_bytes(digest, "big")
    k = int.from_bytes(os.urandom(32), "big") % (P256_N - 1000) + 1
    point = p256_multiply(k, P256_G)
    while True:
        r = point[0] % P256_N
        s = pow(k, -1, P256_N) * (z + r * d) % P256_N
        if r < 1 << 248 and s != 0:
            return r, s
        k += 1
        point = p256_add(point, P256_G)


def sign(key_name, cert_name, digest, size, want_leading_zero=False):
    """Raw signature of the digest with the kit key; RSA signatures come back as they are."""
    with open(os.path.join(KIT, key_name + ".key"), "rb") as f:
        key = serialization.load_pem_private_key(f.read(), None)
    with open(os.path.join(KIT, cert_name + ".pem"), "rb") as f:
        public = x509.load_pem_x509_certificate(f.read()).public_key()
    prehashed = utils.Prehashed({28: hashes.SHA224(), 32: hashes.SHA256(), 64: hashes.SHA512()}[len(digest)])
    if isinstance(key, rsa.RSAPrivateKey):
        signature = key.sign(digest, padding.PKCS1v15(), prehashed)
        public.verify(signature, digest, padding.PKCS1v15(), prehashed)
        return signature
    if want_leading_zero:
        assert size == 64
        r, s = sign_leading_zero(key, digest)
        der = utils.encode_dss_signature(r, s)
    else:
        der = key.sign(digest, ec.ECDSA(prehashed))
    public.verify(der, digest, ec.ECDSA(prehashed))
    r, s = utils.decode_dss_signature(der)
    return r.to_bytes(size // 2, "big") + s.to_bytes(size // 2, "big")


def seal_bytes(version, signer, key=None, cert=None, agency="KRV", ca="KORV", cid=None, manifest_id=1,
               when=datetime.datetime(2025, 1, 1), holder="ALICE MARTIN", number=4711,
               issued=datetime.date(2025, 1, 1), leading_zero=False):
    size = SIGNERS[signer]
    body = payload(holder, number, issued)
    head = header(version, agency, ca, cid or signer, manifest_id, when, len(body))
    h = digest_function(size)
    digest = h(head + h(body).digest()).digest()
    signature = sign(key or signer, cert or signer, digest, size, leading_zero)
    return head, body, signature


listing = []


def write(name, data, what):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    listing.append("%-32s %s" % (name, what))


def main():
    os.makedirs(OUT, exist_ok=True)
    for signer in SIGNERS:
        head, body, sig = seal_bytes(3, signer)
        write("iso-%s.bin" % signer, head + body + sig, "ISO 22376, good, signed 2025-01-01")
        head, body, sig = seal_bytes(2, signer)
        write("105-%s.bin" % signer, head + body + sig, "XP Z42-105, good, signed 2025-01-01")

    head, body, sig = seal_bytes(3, "KT01")
    tampered = bytearray(body)
    tampered[1] ^= 0x01  # first letter of the holder: still a valid string
    write("iso-KT01-tampered-payload.bin", head + bytes(tampered) + sig, "payload changed after signing")
    bad = bytearray(sig)
    bad[10] ^= 0x40
    write("iso-KT01-tampered-signature.bin", head + body + bytes(bad), "one signature bit changed")
    write("iso-KT01-short.bin", head + body + sig[:63], "signature cut to 63 bytes")
    head, body, sig = seal_bytes(3, "KT01", leading_zero=True)
    write("iso-KT01-63.bin", head + body + sig[1:], "r starts with a zero byte, left out: 63 bytes, good")

    for name, when, what in (
            ("late", datetime.datetime(2025, 6, 1), "signed 2025-06-01 (after int-revoking.crl revokes KT01)"),
            ("early", datetime.datetime(2023, 6, 1), "signed before the signer's Not Before"),
            ("notafter", datetime.datetime(2034, 1, 1), "signed at the signer's Not After")):
        head, body, sig = seal_bytes(3, "KT01", when=when)
        write("iso-KT01-%s.bin" % name, head + body + sig, what)

    head, body, sig = seal_bytes(3, "KT02", when=datetime.datetime(2025, 6, 1))
    write("iso-KT02-late.bin", head + body + sig, "signed 2025-06-01 (after the kit's scope CRLs revoke KT02)")

    head, body, sig = seal_bytes(3, "KT01", ca="ZZZZ")
    write("iso-KT01-zzzz.bin", head + body + sig, "names the authority ZZZZ, which no TSL of the kit names")
    head, body, sig = seal_bytes(3, "KT01", manifest_id=2)
    write("iso-KT01-manifest2.bin", head + body + sig, "names manifest 000002 (seal/000002.xml holds 000001)")
    head, body, sig = seal_bytes(3, "KT01", key="evil-signer", cert="evil-signer")
    write("iso-evil.bin", head + body + sig, "KT01 of the look-alike root (serve evil-signer.der as KT01.cer)")
    head, body, sig = seal_bytes(3, "KT01", key="self-root-signer", cert="self-root-signer")
    write("iso-self-root.bin", head + body + sig,
          "KT01 of the self-made root (serve self-root-signer.der as KT01.cer)")
    for signer, cert in (("KTXR", "expired-root-signer"), ("KTXI", "expired-int-signer")):
        SIGNERS[signer] = 64
        head, body, sig = seal_bytes(3, signer, key=cert, cert=cert)
        write("iso-%s.bin" % signer, head + body + sig, "signer %s" % cert)

    with open(os.path.join(OUT, "seals.txt"), "w") as f:
        f.write("\n".join(listing) + "\n")


if __name__ == "__main__":
    main()
