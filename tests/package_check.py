#!/usr/bin/env python3
"""scripts/package for each edition: the folder, its zip and SHA-256, and winget
manifests that validate against the published 1.10.0 schemas and say what the
Installer does (its switches, its exit codes, its Uninstall key and version).

    tests/package_check.py <Installer binary> <schema folder>

Exits 77 (skipped) with a message when the schema folder is absent."""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import jsonschema
import yaml

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = {"version": "version", "installer": "installer", "defaultLocale": "defaultLocale"}
failures = []


def check(what, condition):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def make_inputs(work, installer):
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime)
    for name in ("Qt5Core.dll", "TessalyKSV.exe", "SPCache", "TS.ico"):
        with open(os.path.join(runtime, name), "w") as f:
            f.write(name)
    payload = os.path.join(work, "files.zip")
    with zipfile.ZipFile(payload, "w") as z:
        z.writestr("readme.txt", "sample\n")
    return runtime, payload


def test_key(work):
    """A throw-away minisign key, when the signing script and minisign are there."""
    if not os.path.exists(os.path.join(HERE, "scripts", "package-manifest")) or not shutil.which("minisign"):
        print("note: no scripts/package-manifest or minisign: the folder is not signed")
        return None
    secret = os.path.join(work, "test.key")
    subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(work, "test.pub"), "-s", secret],
                   check=True, stdout=subprocess.DEVNULL)
    return secret


def validate(schemas, folder, edition_id):
    loaded = {}
    for name in sorted(os.listdir(folder)):
        content = yaml.safe_load(open(os.path.join(folder, name), encoding="utf-8"))
        kind = content["ManifestType"]
        schema = json.load(open(os.path.join(schemas, f"manifest.{kind}.1.10.0.json")))
        try:
            jsonschema.validate(content, schema)
            check(f"{name} validates against manifest.{kind}.1.10.0.json", True)
        except jsonschema.ValidationError as error:
            check(f"{name} validates against manifest.{kind}.1.10.0.json: {error.message}", False)
        loaded[kind] = content
    check(f"{edition_id}: version, installer and defaultLocale manifests", sorted(loaded) == sorted(KINDS))
    return loaded


def check_edition(installer, schemas, work, edition, key, key_file):
    runtime, payload = make_inputs(os.path.join(work, edition), installer)
    out = os.path.join(work, edition, "dist")
    command = [os.path.join(HERE, "scripts", "package"), "--installer", installer, "--payload", payload,
               "--version", "2.1.0", "--runtime", runtime, "--edition", edition, "--out", out]
    if key_file:
        command += ["--signing-key", key_file]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    top = f"{key}-{edition}-2.1.0"
    archive = os.path.join(out, top + ".zip")
    names = zipfile.ZipFile(archive).namelist()
    for name in ("TessalyInstaller.exe", "TS.ini", "files.zip", "version", "Qt5Core.dll", "SPCache"):
        check(f"{edition}: the zip holds {top}/{name}", f"{top}/{name}" in names)
    if key_file:
        check(f"{edition}: the folder's signed manifest is in the zip", f"{top}/manifest.minisig" in names)
    digest = hashlib.sha256(open(archive, "rb").read()).hexdigest()
    check(f"{edition}: the .sha256 file", open(archive + ".sha256").read().split()[0] == digest)
    ids = os.listdir(os.path.join(out, "manifests"))
    loaded = validate(schemas, os.path.join(out, "manifests", ids[0], "2.1.0"), ids[0])
    entry = loaded["installer"]
    check(f"{edition}: the SHA-256 in the manifest", entry["Installers"][0]["InstallerSha256"].lower() == digest)
    check(f"{edition}: the nested Installer is in the zip",
          entry["NestedInstallerFiles"][0]["RelativeFilePath"].replace("\\", "/") in names)
    apps = entry["AppsAndFeaturesEntries"][0]
    check(f"{edition}: ProductCode is the Uninstall key {key}", apps["ProductCode"] == key)
    check(f"{edition}: DisplayVersion", apps["DisplayVersion"] == "2.1.0")
    codes = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in entry["ExpectedReturnCodes"]}
    check(f"{edition}: the codes tools must act on", codes.get(1618) == "installInProgress"
          and codes.get(112) == "diskFull" and codes.get(1639) == "invalidParameter" and 11 in codes)
    check(f"{edition}: switches stated in full", "/VERYSILENT" in entry["InstallerSwitches"]["Silent"]
          and "<INSTALLPATH>" in entry["InstallerSwitches"]["InstallLocation"])


def main():
    installer, schemas = sys.argv[1], sys.argv[2]
    if not os.path.isdir(schemas):
        print(f"skipped: no winget schemas at {schemas}")
        return 77
    with tempfile.TemporaryDirectory() as work:
        key_file = test_key(work)
        for edition, key in (("general", "TessalyKSV"), ("brimlo", "TessalyBR")):
            check_edition(installer, schemas, work, edition, key, key_file)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
