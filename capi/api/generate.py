#!/usr/bin/env python3
"""Generates the C API of libkorvTavro from its table (korvTavroApi.table).

usage: generate.py TABLE OUTPUT_DIR [--jni]

Writes into OUTPUT_DIR:
  korvTavro.h                 the public header (C11 and C++)
  korvTavroExports.cpp        the export bodies, each one shape of ExportShapes.h
  korvTavro.exports           the exported names, one a line
  korvTavro.map               the linker version script that exports those names only
  korvTavroNullHandleCalls.h  every method export called with a null handle, for the C tests
  korvTavroJni.cpp            the Java natives that plainly forward to one export (java column)

With --jni the exported names and the version script hold the Java natives' names as well.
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
# What a record's values mean, written in the header above its declaration.
RECORD_COMMENTS = {
    "VerificationResult": [
        "The outcome of each check of a verification: 1 verified; 0 failed, the seal is not to be",
        "trusted; -1 not verified: the check was switched off, was not reached (an earlier step failed,",
        "a document could not be fetched) or had nothing to check (a manifest that names no authorized",
        "usage). The seal is genuine when the verification returned 0, vdsSignatureVerified and",
        "certificationChainVerified are 1, governanceValid is 1 where a list governs the seal (ISO 22376",
        "seals; French 2D-Doc seals: the national TSL) and signingCertificateUsageAuthorized is not 0;",
        "vdsNotExpired tells whether the seal is still within its validity.",
    ],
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
        self.kind = type_text
        if type_text in PLAIN_TYPES or type_text.startswith("korvTavro"):
            self.c_type = type_text
            if type_text in ("int", "bool"):
                self.zero = "0"
        elif type_text.startswith("enum:"):
            enum = type_text[5:]
            if enum.endswith("*"):
                self.c_type = "int*"
                self.kind = "int*"
                self.argument = "reinterpret_cast<korvTavroCpp::%s*>(%s)" % (enum[:-1], name)
            else:
                self.c_type = "int"
                self.kind = "int"
                self.argument = "static_cast<korvTavroCpp::%s>(%s)" % (enum, name)
                self.zero = "0"
        elif type_text.startswith("handle:"):
            family = type_text[7:]
            self.kind = "handle"
            self.c_type = c_handle(family) + "*"
            self.argument = "reinterpret_cast<korvTavroCpp::%s*>(%s)" % (c_handle(family), name)
        elif type_text.startswith("record:") and type_text.endswith("*"):
            record = type_text[7:-1]
            if record not in RECORDS:
                fail("%s: unknown record %s" % (where, record))
            self.c_type = "korvTavro%s*" % record
            self.kind = "record"
            self.argument = "reinterpret_cast<%s*>(%s)" % (RECORDS[record][0], name)
        elif type_text.startswith("callback:"):
            callback = type_text[9:]
            if callback not in CALLBACKS:
                fail("%s: unknown callback %s" % (where, callback))
            self.c_type = "korvTavro%sCallback" % callback
            if callback == "ExternalResource":
                # Kept as given and called through an invoker of its own type (ExportShapes.h).
                self.argument = ("reinterpret_cast<void (*)()>(%s), &korvTavroCapi::invokeExternalResourceCallback"
                                 % name)
            else:
                # Only stored, never called.
                self.argument = "reinterpret_cast<korvTavroCpp::korvTavro%sCallback>(%s)" % (callback, name)
        elif type_text.startswith("mutable:"):
            self.c_type = type_text[8:]
            self.kind = self.c_type
            self.argument = "const_cast<%s>(%s)" % (self.c_type.replace("const ", "", 1), name)
        else:
            fail("%s: unknown type '%s'" % (where, type_text))

    def declaration(self):
        return "%s %s" % (self.c_type, self.name)


def java_native(family, cell, where):
    """The java column: "nMethod" of the family's class, or "Class.nMethod"; "by hand" when
    the native is written in jni/ rather than generated."""
    if not cell:
        return None, None, False
    words = cell.split(" ", 1)
    by_hand = len(words) == 2
    if by_hand and words[1] != "by hand":
        fail("%s: bad java cell '%s'" % (where, cell))
    cls, _, method = words[0].rpartition(".")
    if not cls:
        cls = {"Tavro": "Tavro", "Library": "TavroLibrary"}.get(family, family)
    if not method.startswith("n") or not method.isidentifier():
        fail("%s: bad native name '%s'" % (where, method))
    return cls, method, by_hand


# Java forms of the C arguments: (Java type, JNI type, helper of jni/JniConvert.h).
JNI_SCALAR_OUTS = {
    "int*": ("int[]", "jintArray", "ScalarOut<jintArray, int>"),
    "bool*": ("boolean[]", "jbooleanArray", "ScalarOut<jbooleanArray, bool>"),
    "long long*": ("long[]", "jlongArray", "ScalarOut<jlongArray, long long>"),
    "float*": ("float[]", "jfloatArray", "ScalarOut<jfloatArray, float>"),
}
JNI_BUFFERS = {
    "char*": ("byte[]", "jbyteArray", "BufferOut<jbyteArray, char>"),
    "unsigned char*": ("byte[]", "jbyteArray", "BufferOut<jbyteArray, unsigned char>"),
    "long long*": ("long[]", "jlongArray", "BufferOut<jlongArray, long long>"),
    "bool*": ("boolean[]", "jbooleanArray", "BufferOut<jbooleanArray, bool>"),
    "float*": ("float[]", "jfloatArray", "BufferOut<jfloatArray, float>"),
}


class JniArgument:
    """One Java parameter (two for a buffer with its size) and how its C arguments are made."""

    def __init__(self, name, java, jni, helper=None, extra=None, c_arguments=None):
        self.name, self.java, self.jni, self.helper = name, java, jni, helper
        self.extra = extra  # the size array of a buffer
        self.c_arguments = c_arguments

    def declarations(self, java):
        pairs = [(self.java, self.jni, self.name)]
        if self.extra:
            pairs.append(("int[]", "jintArray", self.extra))
        return [("%s %s" % (p[0], p[2])) if java else ("%s %s" % (p[1], p[2])) for p in pairs]


def jni_arguments(row):
    """The Java parameters of a row's native, in order, paired with the C arguments they give."""
    where = "java native of %s" % row.export
    if row.shape in ("Initialize", "Dispose"):
        return [JniArgument("handle", "long[]", "jlongArray")]
    result = []
    parameters = row.parameters
    i = 0
    while i < len(parameters):
        p = parameters[i]
        following = parameters[i + 1] if i + 1 < len(parameters) else None
        local = p.name + "Arg"
        if i == 0 and row.shape == "method":
            result.append(JniArgument(p.name, "long", "jlong",
                                      c_arguments=["korvTavroJni::handle<%s>(%s)" % (p.c_type[:-1], p.name)]))
        elif p.kind in JNI_BUFFERS and following is not None and following.kind == "int*" \
                and following.name in ("size", "count"):
            java, jni, helper = JNI_BUFFERS[p.kind]
            result.append(JniArgument(p.name, java, jni, helper, following.name,
                                      ["%s.data()" % local, "%s.size()" % local]))
            i += 1
        elif p.kind == "const unsigned char*" and following is not None and following.kind == "int":
            result.append(JniArgument(p.name, "byte[]", "jbyteArray", "BytesIn",
                                      c_arguments=["%s.data()" % local, "%s.length()" % local]))
            i += 1
        elif p.kind in JNI_SCALAR_OUTS:
            java, jni, helper = JNI_SCALAR_OUTS[p.kind]
            result.append(JniArgument(p.name, java, jni, helper, c_arguments=["%s.get()" % local]))
        elif p.kind == "const char*":
            result.append(JniArgument(p.name, "String", "jstring", "TextIn", c_arguments=["%s.get()" % local]))
        elif p.kind == "record":
            result.append(JniArgument(p.name, "Object", "jobject", "RecordOut<%s>" % p.c_type[:-1],
                                      c_arguments=["%s.get()" % local]))
        elif p.kind == "int":
            result.append(JniArgument(p.name, "int", "jint", c_arguments=[p.name]))
        elif p.kind == "bool":
            result.append(JniArgument(p.name, "boolean", "jboolean", c_arguments=["%s != JNI_FALSE" % p.name]))
        elif p.kind == "handle":
            result.append(JniArgument(p.name, "long", "jlong",
                                      c_arguments=["korvTavroJni::handle<%s>(%s)" % (p.c_type[:-1], p.name)]))
        else:
            fail("%s: no Java form for '%s'" % (where, p.kind))
        i += 1
    return result


def jni_name(row):
    return "Java_eu_korv_tavro_%s_%s" % (row.java_class, row.java_method)


def jni_native(row):
    """A plain forward: acquire every argument in order (stopping at the first that fails),
    call the export, write the outputs back, answer the export's status."""
    arguments = jni_arguments(row)
    uses_env = row.shape in ("Initialize", "Dispose") or any(a.helper for a in arguments)
    parameters = ["JNIEnv* env" if uses_env else "JNIEnv*", "jclass"] + [d for a in arguments for d in a.declarations(False)]
    out = ["JNIEXPORT jint JNICALL %s(%s) {" % (jni_name(row), ", ".join(parameters))]
    if row.shape == "Initialize":
        out.append("  return korvTavroJni::initializeHandle(env, handle, %s);" % row.export)
    elif row.shape == "Dispose":
        out.append("  return korvTavroJni::disposeHandle(env, handle, %s);" % row.export)
    else:
        out.append("  return korvTavroJni::guarded([&]() -> int {")
        helped = [a for a in arguments if a.helper]
        for a in helped:
            constructor = [a.name] + ([a.extra] if a.extra else [])
            out.append("    korvTavroJni::%s %sArg(env, %s);" % (a.helper, a.name, ", ".join(constructor)))
            out.append("    if (%sArg.status() != 0) return %sArg.status();" % (a.name, a.name))
        call = ", ".join(c for a in arguments for c in a.c_arguments)
        out.append("    const int status = %s(%s);" % (row.export, call))
        for a in helped:
            out.append("    %sArg.commit(status);" % a.name)
        out.append("    return status;")
        out.append("  });")
    out.append("}")
    return "\n".join(out)


def jni_natives(rows):
    out = ["// The Java natives that forward to one export each. Generated from",
           "// capi/api/korvTavroApi.table; edit the table, not this file. The prototypes come from",
           "// javac -h, so a native whose parameters differ from its Java declaration does not compile.",
           '#include "korvTavro.h"',
           '#include "jni/JniConvert.h"',
           ""]
    for cls in sorted({r.java_class for r in rows if r.java_class}):
        out.append('#include "eu_korv_tavro_%s.h"' % cls)
    out.append("")
    for r in rows:
        if r.java_class and not r.by_hand:
            out.append(jni_native(r))
            out.append("")
    return "\n".join(out)


def java_declaration(row):
    """The Java declaration of a row's native (used to write the Java classes)."""
    if row.by_hand:
        return None
    parameters = [d for a in jni_arguments(row) for d in a.declarations(True)]
    return "public static native int %s(%s);" % (row.java_method, ", ".join(parameters))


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
        self.java_class, self.java_method, self.by_hand = java_native(self.family, self.java, where)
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
    w(" * Dispose takes the variable's address and sets the variable to NULL, so disposing that")
    w(" * variable again does nothing. After Dispose the handle, and every copy of it kept in")
    w(" * another variable, is invalid: passing a copy to any function, Dispose included, reads")
    w(" * freed memory.")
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
        comment = RECORD_COMMENTS.get(record)
        if comment:
            w("/* " + "\n * ".join(comment) + " */")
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
    w("namespace korvTavroCapi {")
    w("// Calls a resource callback through the type its caller gave it, with the handle type of")
    w("// this header; the handle records are the library's own.")
    w("static int invokeExternalResourceCallback(void (*callback)(), void* userData,")
    w("                                          korvTavroCpp::korvTavroResourceCallbackArgs* args) {")
    w("  return reinterpret_cast<korvTavroExternalResourceCallback>(callback)(")
    w("      userData, reinterpret_cast<::korvTavroResourceCallbackArgs*>(args));")
    w("}")
    w("}  // namespace korvTavroCapi")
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


def exported_names(rows, with_jni):
    names = [r.export for r in rows]
    if with_jni:
        names += [jni_name(r) for r in rows if r.java_class]
    return names


def export_list(rows, with_jni):
    return "".join(name + "\n" for name in exported_names(rows, with_jni))


def version_script(rows, with_jni):
    lines = ["{", "  global:"]
    lines += ["    %s;" % name for name in exported_names(rows, with_jni)]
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
    arguments = sys.argv[1:]
    with_jni = "--jni" in arguments
    arguments = [a for a in arguments if a != "--jni"]
    if len(arguments) != 2:
        fail("usage: generate.py TABLE OUTPUT_DIR [--jni]")
    rows = read_table(arguments[0])
    directory = arguments[1]
    os.makedirs(directory, exist_ok=True)
    write(os.path.join(directory, "korvTavro.h"), header(rows))
    write(os.path.join(directory, "korvTavroExports.cpp"), exports(rows))
    write(os.path.join(directory, "korvTavro.exports"), export_list(rows, with_jni))
    write(os.path.join(directory, "korvTavro.map"), version_script(rows, with_jni))
    write(os.path.join(directory, "korvTavroJni.cpp"), jni_natives(rows))
    write(os.path.join(directory, "korvTavroNullHandleCalls.h"), null_handle_calls(rows))


if __name__ == "__main__":
    main()
