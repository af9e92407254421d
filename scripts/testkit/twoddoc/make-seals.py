#!/usr/bin/env python3
"""Makes the kit's 2D-Doc text seals, signed with the kit's 2D-Doc signers.

    make-seals.py KIT_DIR

A French seal is "DC", the text header (version, CA reference, certificate identifier, issuing
and signature dates as hexadecimal days after 2000-01-01, document type, perimeter from version
3, country from version 4), the elements, the unit separator (0x1F) and the base32 text (no
padding) of the raw P-256 signature r || s over SHA-256 of everything before the separator.
A Tunisian seal writes each element as hexadecimal (identifier characters, length, value) and
its signature as the base64 text of the DER signature. Every signature is checked against the
signer's certificate before it is written. Files go to KIT_DIR/2ddoc/; 2ddoc/seals.txt lists them.
"""
import base64
import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, utils

KIT = sys.argv[1]
OUT = os.path.join(KIT, "2ddoc")
GS = "\x1d"
US = "\x1f"


def days(date):
    return "%04X" % (date - datetime.date(2000, 1, 1)).days


def header(version, ca, cid, doc_type, issued, signed, country="FR"):
    text = "DC%02d%s%s%s%s%s" % (version, ca, cid, days(issued), days(signed), doc_type)
    if version >= 3:
        text += "01"
    if version >= 4:
        text += country
    return text


def sign_der(name, data):
    """DER ECDSA signature of SHA-256(data) with the kit key 2ddoc/NAME.key, checked with NAME.pem,
    and its integers r and s."""
    with open(os.path.join(OUT, name + ".key"), "rb") as f:
        key = serialization.load_pem_private_key(f.read(), None)
    with open(os.path.join(OUT, name + ".pem"), "rb") as f:
        public = x509.load_pem_x509_certificate(f.read()).public_key()
    der = key.sign(data, ec.ECDSA(hashes.SHA256()))
    public.verify(der, data, ec.ECDSA(hashes.SHA256()))
    return der, list(utils.decode_dss_signature(der))


def french(text, signer):
    _, (r, s) = sign_der(signer, text.encode("ascii"))
    raw = r.to_bytes(32, "big") + s.to_bytes(32, "big")
    return text + US + base64.b32encode(raw).decode("ascii").rstrip("=")


def hex_element(identifier, value):
    data = value.encode("ascii")
    return identifier.encode("ascii").hex().upper() + "%02X" % len(data) + data.hex().upper()


listing = []


def write(name, text, what):
    with open(os.path.join(OUT, name), "w", newline="") as f:
        f.write(text)
    listing.append("%-28s %s" % (name, what))


def main():
    issued = datetime.date(2024, 12, 30)
    signed = datetime.date(2025, 1, 1)
    write("seal-v2.txt", french(header(2, "FRKT", "FK01", "01", issued, signed) +
                                "10MME/ALICE/MARTIN" + GS + "221 RUE DES ESSAIS" + GS + "2475001" + "26FR", "FK01"),
          "version 2, invoice, signed by FK01")
    write("seal-v3.txt", french(header(3, "FRKT", "FK01", "B0", issued, signed) +
                                "B1ALICE" + GS + "B2MARTIN" + GS + "B712071973", "FK01"),
          "version 3, diploma, signed by FK01")
    write("seal-v4.txt", french(header(4, "FRKT", "FK01", "L1", issued, signed) +
                                "L0MARTIN" + GS + "L1ALICE" + GS + "L201011951L3COVID-19", "FK01"),
          "version 4, vaccination, signed by FK01")
    write("seal-v4-outside-ca.txt", french(header(4, "FRKT", "FK66", "L1", issued, signed) +
                                           "L0MARTIN" + GS + "L1ALICE", "FK66"),
          "version 4, signer FK66 whose chain does not hold the TSL's CA")
    # "FFFF" stands for no signature date.
    write("seal-v4-zzzz.txt", french(header(4, "ZZZZ", "FK01", "L1", issued, signed) +
                                     "L0MARTIN" + GS + "L1ALICE", "FK01"),
          "version 4, signed by FK01, naming the authority ZZZZ, which the national TSL does not name")
    undated = header(4, "FRKT", "FK01", "L1", issued, signed).replace(days(signed), "FFFF", 1)
    write("seal-v4-undated.txt", french(undated + "L0MARTIN" + GS + "L1ALICE", "FK01"),
          "version 4, signed by FK01, without a signature date (FFFF)")
    text = header(4, "TN01", "TK01", "04", issued, signed, "TN") + hex_element("00", "ABC") + \
        hex_element("0D", "31122023")
    write("seal-tn.txt", text + US + base64.b64encode(sign_der("TK01", text.encode("ascii"))[0]).decode("ascii"),
          "Tunisian version 4, hexadecimal elements, base64 DER signature by TK01")
    with open(os.path.join(OUT, "seals.txt"), "w") as f:
        f.write("\n".join(listing) + "\n")


if __name__ == "__main__":
    main()
