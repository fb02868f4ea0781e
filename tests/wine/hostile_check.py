#!/usr/bin/env python3
"""What one archive of the hostile battery did to the Wine prefix, seen from Linux.

    hostile_check.py snapshot DRIVE_C OUT.json
    hostile_check.py check DRIVE_C BEFORE.json CASES.json INDEX INSTALL_PARENT VERSION OUTCOME

OUTCOME is "installed" or "refused" (what the Installer did). The check fails
when the outcome is not the expected one, when anything changed outside the new
install folder and the files a deployment rewrites, or when the install folder
does not hold exactly the case's tree besides the deployment's own files.
"""
import base64
import fnmatch
import json
import os
import stat
import sys

# Placed by the deployment beside the payload's files.
DEPLOYED = {"icudt52.dll", "icuin52.dll", "icuuc52.dll", "msvcp100.dll", "msvcr100.dll",
            "Qt5Core.dll", "Qt5Gui.dll", "Qt5Widgets.dll", "Tessaly.exe", "TS.ico"}
# Rewritten by every successful installation, outside the install folder.
REWRITTEN = ["users/*/Desktop/*.lnk", "users/*/AppData/Roaming/Microsoft/Windows/Start Menu/*",
             "users/*/AppData/Roaming/TessalyKSV*"]
# Wine's own bookkeeping.
WINE_NOISE = ["users/*/AppData/Local/Temp*", "users/*/Temp*", "windows/inf/*.pnf"]
# A path longer than Linux can open: Windows makes and removes it through handles. Wine
# makes it relative to a folder's handle too, but removes by the whole Unix path, which
# Linux refuses past 4,096 bytes: a refused run's take-back cannot remove it there.
EITHER_OUTCOME = {"path of 6000 bytes"}


def snapshot(root):
    # Relative to each folder's descriptor: the Installer makes paths longer than Linux
    # lets anyone open by name.
    seen = {}
    for dirpath, dirnames, filenames, dirfd in os.fwalk(root):
        for name in dirnames + filenames:
            st = os.lstat(name, dir_fd=dirfd)
            rel = os.path.relpath(os.path.join(dirpath, name), root)
            seen[rel] = None if stat.S_ISDIR(st.st_mode) else [st.st_size, st.st_mtime_ns]
    return seen


def matches(rel, patterns):
    return any(fnmatch.fnmatchcase(rel, p) or fnmatch.fnmatchcase(rel, p + "/*") for p in patterns)


def main():
    if sys.argv[1] == "snapshot":
        with open(sys.argv[3], "w") as out:
            json.dump(snapshot(sys.argv[2]), out)
        return 0
    drive_c, before_file, cases_file, index, parent, version, outcome = sys.argv[2:9]
    with open(before_file) as f:
        before = json.load(f)
    with open(cases_file) as f:
        case = json.load(f)[int(index)]
    after = snapshot(drive_c)
    problems = []

    expected = "installed" if case["installs"] else "refused"
    if outcome != expected and case["name"] not in EITHER_OUTCOME:
        problems.append(f"{outcome}, expected {expected}")

    install_glob = os.path.join(parent, version + ".*")
    changed = sorted(p for p in set(before) | set(after) if before.get(p, 0) != after.get(p, 0))
    allowed = WINE_NOISE + ([install_glob] + REWRITTEN if outcome == "installed" else [])
    if case["name"] in EITHER_OUTCOME:
        allowed.append(install_glob)
    for rel in changed:
        if not matches(rel, allowed):
            problems.append("changed outside the install folder: " + rel)

    folders = sorted(p for p in after if fnmatch.fnmatchcase(p, install_glob) and "/" not in p[len(parent) + 1:])
    if outcome == "installed" and not problems:
        if len(folders) != 1:
            problems.append(f"install folders: {folders}")
        else:
            top = os.path.join(drive_c, folders[0])
            got = {}
            for rel, _ in snapshot(top).items():
                if rel in DEPLOYED:
                    continue
                path = os.path.join(top, rel)
                if os.path.isdir(path):
                    got[rel] = None
                else:
                    with open(path, "rb") as f:
                        got[rel] = base64.b64encode(f.read()).decode()
            want = case["tree"]
            for rel in sorted(set(got) | set(want)):
                if rel not in got:
                    problems.append("missing: " + rel)
                elif rel not in want:
                    problems.append("unexpected: " + rel)
                elif got[rel] != want[rel]:
                    problems.append("different content: " + rel)
    for p in problems:
        print("       " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
