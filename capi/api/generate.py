#!/usr/bin/env python3
"""Generates the C API of libkorvTavro from its table (korvTavroApi.table).

usage: generate.py TABLE OUTPUT_DIR

Writes into OUTPUT_DIR:
  korvTavro.h                 the public header (C11 and C++)
  korvTavroExports.cpp        the export bodies, each one shape of ExportShapes.h
  korvTavro.exports           the exported names, one a line
  korvTavro.map               the linker version script that exports those names only
  korvTavroNullHandleCalls.h  every method export called with a null handle, for the C tests
"""

import os
import sys

COLUMNS = ["family", "export", "shape", "returns", "parameters", "calls", "ownership", "remarks", "java"]
SHAPES = ("Initialize", "Dispose", "CheckHandle", "method", "free")
PLAIN_TYPES = {
    "int", "bool", "int*", "bool*", "long long*", "float*", "void*",
    "const char*", "char*", "const unsigned char*", "unsigned char*",
}
# Records passed by pointer: C name, C++ type, members in order.
RECORDS = {
    "VerificationResult": ("korvTavroCpp::VerificationResult", [
        "certificationChainVerified", "governanceValid", "lotlGovernanceValid", "tslGovernanceValid",
        "manifestGovernanceValid", "vdsNotExpired", "vdsSignatureVerified", "caCertificateVerified",
        "signingCertificateUsageAuthorized"]),
    "LibVersion": ("korvTavroCpp::LibVersion", ["major", "minor", "build"]),
}
CALLBACKS = {
    "ExternalResource": "ResourceCallbackArgs",
    "Decryption": "DecryptionArgs",
}
# Remarks that only name an output rule, which the header's opening comment explains.
RULE_WORDS = {"scalar", "text", "bytes", "element array", "object", "list", "record"}
OWNERSHIP_WORDS = {"shared": "a shared reference to an object its owner keeps", "new": "a new object"}
# Where the classes live: the shared library's own ones in capi/, the others in core/.
CAPI_CLASSES = {"Lotl", "DecryptionArgs", "BarcodeReader"}


def fail(message):
    sys.stderr.write("generate.py: %s\n" % message)
    sys.exit(1)


def c_handle(family):
    return "korvTavro" if family == "Tavro" else "korvTavro" + family


def cpp_class(family):
    return "korvTavroCpp::" + family


def handle_name(family):
    return "seal" if family == "Tavro" else family[0].lower() + family[1:]


class Parameter:
    """One parameter: its C declaration, how it reaches the method, and a null-handle test value."""

    def __init__(self, text, where):
        type_text, _, name = text.strip().rpartition(" ")
        type_text = type_text.strip()
        if not type_text or not name.isidentifier():
            fail("%s: bad parameter '%s'" % (where, text))
        self.name = name
        self.argument = name
        self.zero = "NULL"
        if type_text in PLAIN_TYPES or type_text.startswith("korvTavro"):
            self.c_type = type_text
            if type_text in ("int", "bool"):
                self.zero = "0"
        elif type_text.startswith("enum:"):
            enum = type_text[5:]
            if enum.endswith("*"):
                self.c_type = "int*"
                self.argument = "reinterpret_cast<korvTavroCpp::%s*>(%s)" % (enum[:-1], name)
            else:
                self.c_type = "int"
                self.argument = "static_cast<korvTavroCpp::%s>(%s)" % (enum, name)
                self.zero = "0"
        elif type_text.startswith("handle:"):
            family = type_text[7:]
            self.c_type = c_handle(family) + "*"
            self.argument = "reinterpret_cast<korvTavroCpp::%s*>(%s)" % (c_handle(family), name)
        elif type_text.startswith("record:") and type_text.endswith("*"):
            record = type_text[7:-1]
            if record not in RECORDS:
                fail("%s: unknown record %s" % (where, record))
            self.c_type = "korvTavro%s*" % record
            self.argument = "reinterpret_cast<%s*>(%s)" % (RECORDS[record][0], name)
        elif type_text.startswith("callback:"):
            callback = type_text[9:]
            if callback not in CALLBACKS:
                fail("%s: unknown callback %s" % (where, callback))
            self.c_type = "korvTavro%sCallback" % callback
            self.argument = "reinterpret_cast<korvTavroCpp::korvTavro%sCallback>(%s)" % (callback, name)
        elif type_text.startswith("mutable:"):
            self.c_type = type_text[8:]
            self.argument = "const_cast<%s>(%s)" % (self.c_type.replace("const ", "", 1), name)
        else:
            fail("%s: unknown type '%s'" % (where, type_text))

    def declaration(self):
        return "%s %s" % (self.c_type, self.name)


class Row:
    def __init__(self, cells, line):
        for column, cell in zip(COLUMNS, cells):
            setattr(self, column, cell.strip())
        where = "line %d (%s)" % (line, self.export)
        if self.shape not in SHAPES:
            fail("%s: unknown shape %s" % (where, self.shape))
        self.parameters = [Parameter(p, where) for p in self.parameters.split(",") if p.strip()]
        if self.shape in ("Initialize", "Dispose"):
            self.parameters = [Parameter("%s** handle" % c_handle(self.family), where)]
        elif self.shape == "CheckHandle":
            self.parameters = [Parameter("%s* handle" % c_handle(self.family), where)]
        elif self.shape == "method":
            self.parameters.insert(0, Parameter("%s* %s" % (c_handle(self.family), handle_name(self.family)), where))
        prefix = c_handle(self.family) + "_"
        if self.family != "Library" and not self.export.startswith(prefix):
            fail("%s: not of the family %s" % (where, self.family))

    def prototype(self):
        parameters = ", ".join(p.declaration() for p in self.parameters) or "void"
        return "%s %s(%s)" % (self.returns, self.export, parameters)

    def body(self):
        cls = cpp_class(self.family)
        quoted = '"%s"' % self.export
        if self.shape == "Initialize":
            return "return korvTavroCapi::initializeShape<%s>(%s, handle);" % (cls, quoted)
        if self.shape == "Dispose":
            return "return korvTavroCapi::disposeShape<%s>(%s, handle);" % (cls, quoted)
        if self.shape == "CheckHandle":
            return "return korvTavroCapi::checkHandleShape<%s>(%s, handle);" % (cls, quoted)
        arguments = ", ".join(p.argument for p in (self.parameters[1:] if self.shape == "method" else self.parameters))
        if self.shape == "free":
            call = "%s(%s)" % (self.calls, arguments)
            if self.returns == "const char*":
                return "return korvTavroCapi::nameShape([&] { return %s; });" % call
            return "return korvTavroCapi::freeShape(%s, [&] { return %s; });" % (quoted, call)
        method = self.calls
        if method.startswith("void "):
            statement = "object.%s(%s); return korvTavroCpp::Success;" % (method[5:], arguments)
        else:
            statement = "return object.%s(%s);" % (method, arguments)
        return "return korvTavroCapi::methodShape<%s>(%s, %s, [&](%s& object) { %s });" % (
            cls, quoted, self.parameters[0].name, cls, statement)

    def comment(self):
        """The ownership and remarks, less the bare name of an output rule the header explains once."""
        ownership = OWNERSHIP_WORDS.get(self.ownership, self.ownership)
        parts = [p for p in (ownership, self.remarks) if p and p != "-" and p not in RULE_WORDS]
        return "; ".join(parts)


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for number, text in enumerate(table, 1):
            text = text.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            cells = text.split("|")
            if len(cells) != len(COLUMNS):
                fail("line %d: %d columns, %d expected" % (number, len(cells), len(COLUMNS)))
            rows.append(Row(cells, number))
    names = [r.export for r in rows]
    if len(set(names)) != len(names):
        fail("an export is written twice")
    return rows


def families(rows):
    seen = []
    for r in rows:
        if r.family not in seen:
            seen.append(r.family)
    return seen


def header(rows):
    out = []
    w = out.append
    w("/* The C API of libkorvTavro: reading and verifying visible digital seals.")
    w(" * Generated from capi/api/korvTavroApi.table; edit the table, not this file.")
    w(" *")
    w(" * Every function but the name look-ups returns a status: 0 success, -1 buffer too small")
    w(" * (the size needed is written back), -2 object absent, -8001 to -8034 and -8999 the error")
    w(" * codes (korvTavro_GetTavroErrorString names them). A handle variable is set up by the")
    w(" * family's Initialize, filled with an object on first use and freed by its Dispose.")
    w(" *")
    w(" * Outputs: a scalar through a pointer (NULL: -8002). A text into buffer with *size: -1 and")
    w(" * the length plus one in *size when that is too small, else the text with its zero and its")
    w(" * length in *size. Bytes and element arrays likewise, *size always the count. An object into")
    w(" * a handle the caller initialised: a shared reference to an object its owner keeps, or a")
    w(" * new object, replaces what the handle held; -2 and an empty handle when there is none.")
    w(" * A built text: a first call with a NULL buffer builds it and answers -1 with the size")
    w(" * needed, a second call with a buffer copies it. */")
    w("#ifndef KORVTAVRO_H")
    w("#define KORVTAVRO_H")
    w("")
    w("#ifndef __cplusplus")
    w("#include <stdbool.h>")
    w("#endif")
    w("")
    w("#if defined(__GNUC__)")
    w('#define KORVTAVRO_API __attribute__((visibility("default")))')
    w("#else")
    w("#define KORVTAVRO_API")
    w("#endif")
    w("")
    w("#ifdef __cplusplus")
    w('extern "C" {')
    w("#endif")
    w("")
    w("/* Handles: opaque to the caller. */")
    for family in families(rows):
        if family != "Library":
            w("typedef struct %s %s;" % (c_handle(family), c_handle(family)))
    w("")
    w("/* Records filled by the library. */")
    for record, (_, members) in RECORDS.items():
        w("typedef struct korvTavro%s {" % record)
        for member in members:
            w("  int %s;" % member)
        w("} korvTavro%s;" % record)
    w("")
    w("/* Callbacks: the user pointer given at registration, and a handle lent for the call. */")
    for callback, family in CALLBACKS.items():
        w("typedef int (*korvTavro%sCallback)(void* userData, %s* args);" % (callback, c_handle(family)))
    current = None
    for r in rows:
        if r.family != current:
            current = r.family
            w("")
            w("/* ---- %s */" % (c_handle(current) + "_"))
        comment = r.comment()
        if comment and r.shape in ("method", "free"):
            w("/* %s */" % comment)
        w("KORVTAVRO_API %s;" % r.prototype())
    w("")
    w("#ifdef __cplusplus")
    w("}")
    w("#endif")
    w("")
    w("#endif")
    return "\n".join(out) + "\n"


def exports(rows):
    out = []
    w = out.append
    w("// The export bodies of libkorvTavro. Generated from capi/api/korvTavroApi.table; edit the")
    w("// table, not this file.")
    w('#include "korvTavro.h"')
    w("")
    w("#include <cstddef>")
    w("")
    w('#include "capi/api/ExportShapes.h"')
    headers = set()
    for family in families(rows):
        if family == "Library":
            headers.add("core/TavroLibrary.h")
        elif family in CAPI_CLASSES:
            headers.add("capi/%s.h" % family)
        else:
            headers.add("core/%s.h" % family)
    headers.add("capi/EnumNames.h")
    headers.add("core/TavroError.h")
    for h in sorted(headers):
        w('#include "%s"' % h)
    w("")
    w("// The records are the library's own, member for member.")
    for record, (cpp, members) in RECORDS.items():
        w("static_assert(sizeof(korvTavro%s) == sizeof(%s), \"%s\");" % (record, cpp, record))
        for member in members:
            w("static_assert(offsetof(korvTavro%s, %s) == offsetof(%s, %s), \"%s\");" % (
                record, member, cpp, member, member))
    w("")
    for r in rows:
        w("KORVTAVRO_API %s {" % r.prototype())
        w("  %s" % r.body())
        w("}")
        w("")
    return "\n".join(out)


def export_list(rows):
    return "".join(r.export + "\n" for r in rows)


def version_script(rows):
    lines = ["{", "  global:"]
    lines += ["    %s;" % r.export for r in rows]
    lines += ["  local:", "    *;", "};"]
    return "\n".join(lines) + "\n"


def null_handle_calls(rows):
    out = ["/* Every method export called with a null handle and null or zero arguments.",
           " * Generated from capi/api/korvTavroApi.table. */",
           "#define KORV_NULL_HANDLE_CALLS(CHECK) \\"]
    for r in rows:
        if r.shape != "method":
            continue
        arguments = ", ".join(p.zero for p in r.parameters)
        out.append('  CHECK("%s", %s(%s)) \\' % (r.export, r.export, arguments))
    out.append("")
    return "\n".join(out) + "\n"


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) != 3:
        fail("usage: generate.py TABLE OUTPUT_DIR")
    rows = read_table(sys.argv[1])
    directory = sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    write(os.path.join(directory, "korvTavro.h"), header(rows))
    write(os.path.join(directory, "korvTavroExports.cpp"), exports(rows))
    write(os.path.join(directory, "korvTavro.exports"), export_list(rows))
    write(os.path.join(directory, "korvTavro.map"), version_script(rows))
    write(os.path.join(directory, "korvTavroNullHandleCalls.h"), null_handle_calls(rows))


if __name__ == "__main__":
    main()
