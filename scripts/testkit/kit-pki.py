#!/usr/bin/env python3
"""The kit's certification authorities and Python steps in one process, driven by make-kit.sh.

    kit-pki.py CONFIG OUT WORK

make-kit.sh starts it once as a coprocess and sends requests on its standard input: each request
is a count N, then N fields, every one ended by a NUL byte. The first field names the request:

    ca_dir NAME FIRST_SERIAL                 a CA state in WORK/NAME (index.txt, serial, crlnumber)
    issue NAME TYPE SUBJ ISSUER EXT START END KEY VAR=VALUE...
                                             OUT/NAME.key, OUT/NAME.pem, OUT/NAME.der issued by the
                                             CA state ISSUER (self: a self-signed one); KEY, when
                                             not empty, names a kit key to copy instead of a new one;
                                             WORK/b64/NAME holds the certificate's base64 DER
    gencrl CA_STATE CA_CERT OUT_NAME LAST NEXT CRL_SECTION VAR=VALUE...
                                             OUT/OUT_NAME.crl from the index of CA_STATE
    revoke CA_STATE CN REVINFO               marks CN=CN revoked in the index of CA_STATE
    copy_ca FROM TO                          a copy of a CA state
    crl_signed CRL ISSUER_PEM                "yes" when the DER CRL verifies with the certificate's key
    cert_field FIELD PEM                     the certificate's commonName, subject or serial
    python SCRIPT ARGS...                    runs SCRIPT (a path, or the program text when it
                                             starts with a line break) as __main__ with ARGS

and answers each with a line: "ok" (then a blank and the value, for a request that gives one), or
"error " and the reason. VAR=VALUE fields are the KIT_*
variables set in make-kit.sh's environment; they stand for $ENV::VAR in CONFIG, as openssl reads
it. Certificates and CRLs are those openssl ca makes from the same CONFIG (the extension sections
it names, in their order; serial numbers, index and CRL numbers kept as openssl ca keeps them),
so that one process makes what took four openssl runs per certificate.
"""
import base64
import contextlib
import hashlib
import os
import re
import shutil
import sys
import traceback

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa

from kit_der import bits, boolean, elements, integer, oid, read, seq, time, tlv

CONFIG, OUT, WORK = sys.argv[1:4]


# ---- Names
ATTRIBUTES = {"C": ("2.5.4.6", 0x13), "O": ("2.5.4.10", 0x0C), "OU": ("2.5.4.11", 0x0C), "CN": ("2.5.4.3", 0x0C)}


def name(text):
    """A Name of "/C=SE/O=.../CN=..." (strings UTF8, the country printable, as openssl -utf8 writes)."""
    rdns = []
    for part in text.split("/")[1:]:
        key, _, value = part.partition("=")
        attribute, string_tag = ATTRIBUTES[key]
        rdns.append(tlv(0x31, seq(oid(attribute), tlv(string_tag, value.encode("utf-8")))))
    return seq(*rdns)


# ---- Configuration, read as openssl reads it
def read_config(path):
    sections, current = {}, "default"
    sections[current] = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            match = re.fullmatch(r"\[\s*(\S+)\s*\]", line)
            if match:
                current = match.group(1)
                sections.setdefault(current, [])
                continue
            key, _, value = line.partition("=")
            sections[current].append((key.strip(), value.strip()))
    return sections


SECTIONS = read_config(CONFIG)
DEFAULTS = dict(SECTIONS["default"])


def expand(value, env):
    return re.sub(r"\$ENV::(\w+)", lambda m: env.get(m.group(1), DEFAULTS.get(m.group(1), "")), value)


def section(name_):
    if name_ not in SECTIONS:
        raise ValueError("no section [%s] in the configuration" % name_)
    return SECTIONS[name_]


KEY_USAGE = {"digitalSignature": 0, "nonRepudiation": 1, "keyEncipherment": 2, "dataEncipherment": 3,
             "keyAgreement": 4, "keyCertSign": 5, "cRLSign": 6}
ACCESS_METHODS = {"OCSP": "1.3.6.1.5.5.7.48.1", "caIssuers": "1.3.6.1.5.5.7.48.2"}
EXTENDED_USAGE = {"serverAuth": "1.3.6.1.5.5.7.3.1", "clientAuth": "1.3.6.1.5.5.7.3.2"}
EXTENSION_OIDS = {"basicConstraints": "2.5.29.19", "keyUsage": "2.5.29.15", "subjectKeyIdentifier": "2.5.29.14",
                  "authorityKeyIdentifier": "2.5.29.35", "authorityInfoAccess": "1.3.6.1.5.5.7.1.1",
                  "crlDistributionPoints": "2.5.29.31", "certificatePolicies": "2.5.29.32",
                  "extendedKeyUsage": "2.5.29.37", "subjectAltName": "2.5.29.17",
                  "issuingDistributionPoint": "2.5.29.28"}
REASONS = {"unspecified": 0, "keyCompromise": 1, "CACompromise": 2, "affiliationChanged": 3, "superseded": 4,
           "cessationOfOperation": 5, "certificateHold": 6, "removeFromCRL": 8}


def general_name(text):
    kind, _, value = text.partition(":")
    if kind == "URI":
        return tlv(0x86, value.encode())
    if kind == "DNS":
        return tlv(0x82, value.encode())
    if kind == "IP":
        return tlv(0x87, bytes(int(p) for p in value.split(".")))
    raise ValueError("general name %r" % text)


def idp(section_name, env):
    """IssuingDistributionPoint from its section (fullname, relativename, onlyuser, onlyCA, onlyAA,
    onlysomereasons, indirectCRL)."""
    fields = {}
    for key, value in section(section_name):
        value = expand(value, env)
        if key == "fullname":
            fields[0] = tlv(0xA0, tlv(0xA0, b"".join(general_name(v) for v in value.split(","))))
        elif key == "relativename":
            atvs = [seq(oid(ATTRIBUTES[k][0]), tlv(ATTRIBUTES[k][1], v.encode())) for k, v in section(value)]
            fields[0] = tlv(0xA0, tlv(0xA1, b"".join(atvs)))  # [1] IMPLICIT RelativeDistinguishedName
        elif key in ("onlyuser", "onlyCA", "indirectCRL", "onlyAA"):
            if value.upper() in ("TRUE", "YES", "Y"):
                number = {"onlyuser": 1, "onlyCA": 2, "indirectCRL": 4, "onlyAA": 5}[key]
                fields[number] = tlv(0x80 | number, b"\xff")
        elif key == "onlysomereasons":
            # ReasonFlags bits are numbered as the reason codes are, for the reasons a CRL scopes.
            value = bits([REASONS[r.strip()] for r in value.split(",")])
            fields[3] = bytes([0x83]) + value[1:]
        else:
            raise ValueError("issuing distribution point field %r" % key)
    return seq(*(fields[k] for k in sorted(fields)))


def extension(key, value, env, subject_ski, issuer_ski):
    """(oid, critical, DER value) of one extension line of the configuration."""
    value = expand(value, env)
    critical = False
    if value.startswith("critical,"):
        critical, value = True, value[len("critical,"):]
    items = [v.strip() for v in value.split(",")]
    if key == "basicConstraints":
        content = b""
        for item in items:
            k, _, v = item.partition(":")
            if k == "CA" and v.upper() == "TRUE":
                content += boolean(True)
            elif k == "pathlen":
                content += integer(int(v))
        der = seq(content)
    elif key == "keyUsage":
        der = bits([KEY_USAGE[i] for i in items])
    elif key == "subjectKeyIdentifier":
        der = tlv(0x04, subject_ski)
    elif key == "authorityKeyIdentifier":
        der = seq(tlv(0x80, issuer_ski))
    elif key == "authorityInfoAccess":
        descriptions = []
        for item in items:
            method, _, location = item.partition(";")
            descriptions.append(seq(oid(ACCESS_METHODS[method]), general_name(location)))
        der = seq(*descriptions)
    elif key == "crlDistributionPoints":
        der = seq(*(seq(tlv(0xA0, tlv(0xA0, general_name(i)))) for i in items))
    elif key == "certificatePolicies":
        der = seq(*(seq(oid(i)) for i in items))
    elif key == "extendedKeyUsage":
        der = seq(*(oid(EXTENDED_USAGE[i]) for i in items))
    elif key == "subjectAltName":
        der = seq(*(general_name(i) for i in items))
    elif key == "issuingDistributionPoint":
        der = idp(value.lstrip("@"), env)
    elif re.fullmatch(r"[0-9.]+", key) and value.startswith("DER:"):
        return key, critical, bytes.fromhex(value[4:])
    else:
        raise ValueError("extension %s = %s" % (key, value))
    return EXTENSION_OIDS[key], critical, der


def extensions(section_name, env, subject_ski, issuer_ski, extra=()):
    out = [extension(k, v, env, subject_ski, issuer_ski) for k, v in section(section_name)] + list(extra)
    return seq(*(seq(oid(o), boolean(True) if c else b"", tlv(0x04, der)) for o, c, der in out))


# ---- Keys and signatures
def new_key(kind):
    if kind == "rsa":
        return rsa.generate_private_key(public_exponent=65537, key_size=2048)
    return ec.generate_private_key({"P-256": ec.SECP256R1, "P-384": ec.SECP384R1, "P-521": ec.SECP521R1}[kind]())


def load_key(path):
    with open(path, "rb") as f:
        return serialization.load_pem_private_key(f.read(), None)


def key_pem(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def spki(key):
    return key.public_key().public_bytes(serialization.Encoding.DER,
                                         serialization.PublicFormat.SubjectPublicKeyInfo)


def key_id(spki_der):
    """SHA-1 of the public key's bits, as openssl's subjectKeyIdentifier=hash."""
    _, content, _ = read(spki_der)
    _, _, pos = read(content)
    _, key_bits, _ = read(content, pos)
    return hashlib.sha1(key_bits[1:]).digest()


def algorithm_of(key):
    """The signature algorithm of key with SHA-256."""
    if isinstance(key, rsa.RSAPrivateKey):
        return seq(oid("1.2.840.113549.1.1.11"), tlv(0x05, b""))
    return seq(oid("1.2.840.10045.4.3.2"))


def sign(key, tbs):
    """The signed structure of tbs: tbs, its algorithm and the signature by key."""
    if isinstance(key, rsa.RSAPrivateKey):
        signature = key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
    else:
        signature = key.sign(tbs, ec.ECDSA(hashes.SHA256()))
    return seq(tbs, algorithm_of(key), tlv(0x03, b"\x00" + signature))


def pem(label, der):
    text = base64.b64encode(der).decode()
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    return ("-----BEGIN %s-----\n%s\n-----END %s-----\n" % (label, "\n".join(lines), label)).encode()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def certificate(path):
    with open(path, "rb") as f:
        text = f.read().decode()
    body = text.split("-----BEGIN CERTIFICATE-----")[1].split("-----END CERTIFICATE-----")[0]
    return base64.b64decode("".join(body.split()))


def cert_fields(der):
    """(subject Name DER, subject key identifier) of a certificate."""
    _, cert, _ = read(der)
    _, tbs, _ = read(cert)
    parts = elements(tbs)
    subject = parts[5]
    ski = None
    for part in parts[7:]:
        if part[0] == 0xA3:
            _, exts, _ = read(part)
            _, exts, _ = read(exts)
            for ext in elements(exts):
                _, body, _ = read(ext)
                fields = elements(body)
                if fields[0] == oid("2.5.29.14"):
                    _, octets, _ = read(fields[-1])
                    _, ski, _ = read(octets)
    if ski is None:
        ski = key_id(parts[6])
    return subject, ski


# ---- CA states, in openssl ca's files
def ca_dir(state, first_serial):
    path = os.path.join(WORK, state)
    os.makedirs(os.path.join(path, "newcerts"), exist_ok=True)
    write(os.path.join(path, "index.txt"), b"")
    write(os.path.join(path, "serial"), (first_serial + "\n").encode())
    write(os.path.join(path, "crlnumber"), b"01\n")


def next_number(path):
    with open(path) as f:
        value = int(f.read().strip(), 16)
    text = "%X" % (value + 1)
    write(path, ((len(text) % 2) * "0" + text + "\n").encode())
    return value


def hex_serial(value):
    text = "%X" % value
    return (len(text) % 2) * "0" + text


def index_time(text):
    return text[2:] if len(text) == 15 and int(text[:4]) < 2050 else text


def issue(name_, kind, subj, issuer, profile, start, end, key_from, *env_fields):
    env = dict(f.split("=", 1) for f in env_fields)
    key_path = os.path.join(OUT, name_ + ".key")
    if key_from:
        key = load_key(os.path.join(OUT, key_from + ".key"))
    else:
        key = new_key(kind)
    write(key_path, key_pem(key))
    public = spki(key)
    ski = key_id(public)
    if issuer == "self":
        state, issuer_key, issuer_name, issuer_ski = name_, key, name(subj), ski
    else:
        state, issuer_key = issuer, load_key(os.path.join(OUT, issuer + ".key"))
        issuer_name, issuer_ski = cert_fields(certificate(os.path.join(OUT, issuer + ".pem")))
    serial = next_number(os.path.join(WORK, state, "serial"))
    # As openssl ca does, a certificate issued by another gets an authority key identifier even
    # when its section names none.
    extra = []
    if issuer != "self" and "authorityKeyIdentifier" not in dict(section(profile)):
        extra.append(("2.5.29.35", False, seq(tlv(0x80, issuer_ski))))
    tbs = seq(tlv(0xA0, integer(2)), integer(serial), algorithm_of(issuer_key), issuer_name,
              seq(time(start), time(end)), name(subj), public,
              tlv(0xA3, extensions(profile, env, ski, issuer_ski, extra)))
    der = sign(issuer_key, tbs)
    write(os.path.join(OUT, name_ + ".pem"), pem("CERTIFICATE", der))
    write(os.path.join(OUT, name_ + ".der"), der)
    write(os.path.join(WORK, "b64", name_), base64.b64encode(der))
    with open(os.path.join(WORK, state, "index.txt"), "a", encoding="utf-8") as f:
        f.write("V\t%s\t\t%s\tunknown\t%s\n" % (index_time(end), hex_serial(serial), subj))


def gencrl(state, ca_cert, out_name, last, next_, crl_section, *env_fields):
    env = dict(f.split("=", 1) for f in env_fields)
    key = load_key(os.path.join(OUT, ca_cert + ".key"))
    issuer_name, issuer_ski = cert_fields(certificate(os.path.join(OUT, ca_cert + ".pem")))
    entries = []
    with open(os.path.join(WORK, state, "index.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] != "R":
                continue
            revinfo = fields[2].split(",")
            extra = b""
            if len(revinfo) > 1 and revinfo[1] in REASONS:
                extra = seq(seq(oid("2.5.29.21"), tlv(0x04, tlv(0x0A, bytes([REASONS[revinfo[1]]])))))
            entries.append((int(fields[3], 16), seq(integer(int(fields[3], 16)), time(revinfo[0]), extra)))
    number = next_number(os.path.join(WORK, state, "crlnumber"))
    crl_number = ("2.5.29.20", False, integer(number))
    exts = extensions(crl_section or "crl_ext", env, None, issuer_ski, [crl_number])
    revoked = seq(*(e for _, e in sorted(entries))) if entries else b""
    tbs = seq(integer(1), algorithm_of(key), issuer_name, time(last), time(next_), revoked, tlv(0xA0, exts))
    der = sign(key, tbs)
    write(os.path.join(WORK, out_name + ".pem"), pem("X509 CRL", der))
    write(os.path.join(OUT, out_name + ".crl"), der)


def revoke(state, cn, revinfo):
    path = os.path.join(WORK, state, "index.txt")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        fields = line.split("\t")
        if fields[5].split("/")[-1] == "CN=" + cn:
            fields[0], fields[2] = "R", revinfo
        out.append("\t".join(fields))
    write(path, ("".join(line + "\n" for line in out)).encode("utf-8"))


def copy_ca(source, target):
    target = os.path.join(WORK, target)
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(os.path.join(WORK, source), target)


def crl_signed(crl_path, issuer_pem):
    """"yes" when the DER CRL's signature verifies with the certificate's key, else "no"."""
    with open(crl_path, "rb") as f:
        crl = x509.load_der_x509_crl(f.read())
    with open(issuer_pem, "rb") as f:
        issuer = x509.load_pem_x509_certificate(f.read())
    return "yes" if crl.is_signature_valid(issuer.public_key()) else "no"


def cert_field(field, pem_path):
    """The certificate's commonName, subject (RFC 4514) or serial number (hexadecimal)."""
    with open(pem_path, "rb") as f:
        cert = x509.load_pem_x509_certificate(f.read())
    if field == "commonName":
        return cert.subject.get_attributes_for_oid(x509.NameOID.COMMON_NAME)[0].value
    if field == "subject":
        return cert.subject.rfc4514_string()
    if field == "serial":
        return "%X" % cert.serial_number
    raise ValueError("certificate field %r" % field)


def python(script, *args):
    if script.startswith("\n"):
        code, path = script, "<kit>"
    else:
        path = script
        with open(path, encoding="utf-8") as f:
            code = f.read()
    saved = sys.argv
    sys.argv = [path, *args]
    try:
        exec(compile(code, path, "exec"), {"__name__": "__main__", "__file__": path})
    except SystemExit as stop:
        if stop.code not in (None, 0):
            raise ValueError(str(stop.code))
    finally:
        sys.argv = saved


REQUESTS = {"ca_dir": ca_dir, "issue": issue, "gencrl": gencrl, "revoke": revoke, "copy_ca": copy_ca,
            "crl_signed": crl_signed, "cert_field": cert_field, "python": python}


def main():
    # Answers go to the first output; what the steps print goes to the error output.
    answers = os.fdopen(os.dup(1), "w", buffering=1)
    os.dup2(2, 1)
    sys.stdout = sys.stderr
    source = sys.stdin.buffer
    buffer = b""

    def field():
        nonlocal buffer
        while b"\0" not in buffer:
            chunk = source.read1(65536)
            if not chunk:
                raise EOFError
            buffer += chunk
        value, _, buffer = buffer.partition(b"\0")
        return value.decode("utf-8")

    while True:
        try:
            count = int(field())
        except EOFError:
            return
        request = [field() for _ in range(count)]
        try:
            with contextlib.redirect_stdout(sys.stderr):
                value = REQUESTS[request[0]](*request[1:])
            answers.write("ok\n" if value is None else "ok %s\n" % value)
        except Exception as error:  # the reason goes back to make-kit.sh, which stops
            traceback.print_exc()
            answers.write("error %s: %s\n" % (request[0], str(error).replace("\n", " ")))


main()
