#!/usr/bin/python3
"""Checks the Windows package module Korvane.bpl with an independent reader
of the file format (Debian's python3-pefile).

    check_bpl.py Korvane.bpl [--image Resources.res] [--elf Korvane.so]
                 [--cxxfilt i686-w64-mingw32-c++filt]

Checks the headers (i386, a dynamic library, no time stamp, only system
libraries imported), the export table (the module's name, the entry points
under both names, nothing outside the package's units and classes), every
resource's type, name and language, and the version information field by
field. With --image, the resources must be byte for byte those of the
native module's resource image (tools/rc's KRES image of the same script);
with --elf, the exports must be those of the native module.
Prints one line per failed check and exits 1 when any failed.
"""
import argparse
import struct
import subprocess
import sys

import pefile

RT_NAMES = {2: "BITMAP", 3: "ICON", 6: "STRING", 10: "RCDATA", 14: "GROUP_ICON", 16: "VERSION"}
HEBREW = 1037

# (type, name, language) of every resource the module must hold, no more.
RESOURCES = {
    (10, "PACKAGEINFO", 0), (10, "DESCRIPTION", 0), (10, "PACKAGEOPTIONS", 0),
    (10, "TFRMTABLESTOOPEN", 0), (10, "TFRMFINDDATABASE", 0), (6, 4096, 0),
    (2, "TVYXKORVANE", HEBREW), (14, "MAINICON", HEBREW), (3, 1, HEBREW), (16, 1, HEBREW),
}

SYSTEM_DLLS = {"KERNEL32.DLL", "MSVCRT.DLL", "USER32.DLL"}
VERSION_KEYS = ["CompanyName", "FileDescription", "FileVersion", "InternalName",
                "LegalCopyright", "LegalTrademarks", "OriginalFilename", "ProductName",
                "ProductVersion", "Comments"]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def resources(pe):
    """{(type, name, language): bytes} of the module's resource tree."""
    out = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            name = str(n.name) if n.name is not None else n.id
            for lang in n.directory.entries:
                d = lang.data.struct
                out[(t.id, name, lang.id)] = pe.get_data(d.OffsetToData, d.Size)
    return out


def read_image(path):
    """{(type, name, language): bytes} of a KRES resource image."""
    with open(path, "rb") as f:
        b = f.read()
    check(b[:4] == b"KRES", f"{path}: no KRES signature")
    version, count = struct.unpack_from("<II", b, 4)
    at, out = 12, {}
    for _ in range(count):
        rtype, lang, name_len, number = struct.unpack_from("<HHHH", b, at)
        at += 8
        name = b[at:at + name_len].decode("ascii") if name_len else number
        at += name_len
        (size,) = struct.unpack_from("<I", b, at)
        at += 4
        out[(rtype, name, lang)] = b[at:at + size]
        at += size + (-(at + size) % 4)
    return out


def show(key):
    rtype, name, lang = key
    return f"{RT_NAMES.get(rtype, rtype)} {name} (language {lang})"


def elf_exports(path):
    text = subprocess.run(["nm", "-D", "--defined-only", "-C", path], check=True,
                          capture_output=True, text=True).stdout
    return {line.split(" ", 2)[2] for line in text.splitlines() if line.count(" ") >= 2}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("module")
    parser.add_argument("--image")
    parser.add_argument("--elf")
    parser.add_argument("--cxxfilt", default="i686-w64-mingw32-c++filt")
    args = parser.parse_args()

    pe = pefile.PE(args.module)
    fh = pe.FILE_HEADER
    check(fh.Machine == 0x14C, f"machine 0x{fh.Machine:X}, not i386 (0x14C)")
    check(fh.Characteristics & 0x2000, "not a dynamic library (IMAGE_FILE_DLL unset)")
    check(fh.Characteristics & 0x0100, "not a 32-bit image (IMAGE_FILE_32BIT_MACHINE unset)")
    check(pe.OPTIONAL_HEADER.Magic == 0x10B, "not a PE32 image")
    stamps = [fh.TimeDateStamp, pe.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp,
              pe.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp]
    check(stamps == [0, 0, 0], f"time stamps {stamps}: the image is not reproducible")
    imports = {e.dll.decode().upper() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    check(imports <= SYSTEM_DLLS, f"imports libraries beyond the system's: {sorted(imports)}")

    # Exports.
    exp = pe.DIRECTORY_ENTRY_EXPORT
    check(pe.get_string_at_rva(exp.struct.Name) == b"Korvane.bpl",
          f"the module's internal name is {pe.get_string_at_rva(exp.struct.Name)!r}")
    by_name = {e.name.decode(): e.address for e in exp.symbols if e.name}
    plain = {"Initialize": "_ZN7Korvane10InitializeEv",
             "Finalize": "_ZN7Korvane8FinalizeEv",
             "@GetPackageInfoTable": "_ZN7Korvane19GetPackageInfoTableEv"}
    for name, qualified in plain.items():
        check(name in by_name and by_name.get(name) == by_name.get(qualified),
              f"{name} is not exported as the same routine as {qualified}")
    mangled = sorted(n for n in by_name if n not in plain)
    demangled = subprocess.run([args.cxxfilt, "--no-strip-underscore"],
                               input="\n".join(mangled) + "\n", check=True,
                               capture_output=True, text=True).stdout.splitlines()
    names = set(demangled)
    for required in ["RegKorvane::Register()", "Korvane::Initialization()",
                     "VYXKorvane::Initialization()", "utConsts::Finalization()",
                     "vtable for TVYXKorvane", "typeinfo for TTablesEditor",
                     "typeinfo for TEvent<TObject*, TDataSet*, EDatabaseError*>",
                     "TCustomKorvane::SetActive(bool)", "TfrmTablesToOpen::btnOKClick(TObject*)"]:
        check(required in names, f"{required} is not exported")
    check(not any("ShowTablesDialog" in n for n in names), "ShowTablesDialog is exported")
    check(not any(n.startswith("korvane::") for n in names), "the class library is exported")
    if args.elf:
        native = elf_exports(args.elf) - {"GetPackageInfoTable", "Initialize",
                                                        "Finalize"}
        for n in sorted(native - names):
            check(False, f"exported by the native module, not by this one: {n}")
        for n in sorted(names - native):
            check(False, f"exported by this module, not by the native one: {n}")

    # Resources: the listed ones, each in its language.
    found = resources(pe)
    for key in sorted(RESOURCES - found.keys(), key=show):
        check(False, f"missing resource {show(key)}")
    for key in sorted(found.keys() - RESOURCES, key=show):
        check(False, f"unlisted resource {show(key)}")
    check(len(found.get((2, "TVYXKORVANE", HEBREW), b"")) == 392,
          "the palette bitmap is not 392 bytes")
    if args.image:
        image = read_image(args.image)
        check(image.keys() == found.keys(),
              "the resources differ from the native image's: " +
              ", ".join(show(k) for k in sorted(image.keys() ^ found.keys(), key=show)))
        for key in sorted(image.keys() & found.keys(), key=show):
            check(image[key] == found[key],
                  f"{show(key)}: {len(found[key])} bytes differ from the native image's "
                  f"{len(image[key])}")

    # Version information.
    vs = pe.VS_FIXEDFILEINFO[0]
    check((vs.FileVersionMS, vs.FileVersionLS) == (0x10000, 0), "file version is not 1.0.0.0")
    check((vs.ProductVersionMS, vs.ProductVersionLS) == (0x10000, 0),
          "product version is not 1.0.0.0")
    check(vs.FileFlagsMask == 0x3F and vs.FileFlags == 0, "flag mask 0x3F, flags 0 expected")
    check(vs.FileOS == 4, f"operating system {vs.FileOS}, not 4")
    check(vs.FileType == 1, f"file type {vs.FileType}, not 1")
    check(vs.FileSubtype == 0 and vs.FileDateMS == 0 and vs.FileDateLS == 0,
          "subtype and date are not 0")
    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables += info.StringTable
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations += [var.entry]
    check([t.LangID for t in tables] == [b"040D04E7"],
          f"string blocks {[t.LangID for t in tables]}, not one 040D04E7")
    if tables:
        entries = {k.decode(): v.decode() for k, v in tables[0].entries.items()}
        check(list(entries) == VERSION_KEYS, f"the version keys are {list(entries)}")
        expected = {k: "1.0.0.0" if k in ("FileVersion", "ProductVersion") else ""
                    for k in VERSION_KEYS}
        check(entries == expected, f"the version values are {entries}")
    # pefile shows the pair (language, code page) as text.
    check(translations == [{b"Translation": "0x040d 0x04e7"}],
          f"the translation list is {translations}, not the one pair 0x040D, 1255")

    for f in failures:
        print(f"check_bpl: {args.module}: {f}")
    if not failures:
        print(f"check_bpl: {args.module}: headers, {len(by_name)} exports, "
              f"{len(found)} resources and the version information are as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
