#!/usr/bin/python3
"""Installs Tessel into a scratch prefix and checks it as a desktop would find it.

python3 desktop_install.py CMAKE CPACK BUILD_DIR DOCUMENT

The prefix's data folder goes first on XDG_DATA_DIRS (user folders are empty scratch ones), its MIME
and desktop databases are made with the desktop's own tools, and xdg-mime must then find the saved
document's type and Tessel's desktop entry as its default. The .deb that cpack makes must hold the
same files under /usr.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

DESKTOP_ID = "de.dravolt.tessel.desktop"
DOCUMENT_TYPE = "application/x-tessel-document"
PLACED = [
    "bin/Tessel",
    "share/applications/" + DESKTOP_ID,
    "share/mime/packages/de.dravolt.tessel.xml",
    "share/icons/hicolor/scalable/apps/de.dravolt.tessel.svg",
    "lib/libTesselCore.so",
    "share/tessel",
]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)


def run(arguments, environment=None, timeout=300):
    result = subprocess.run(arguments, env=environment, capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        print(f"$ {' '.join(arguments)}\n{result.stdout}{result.stderr}", file=sys.stderr)
    return result


def main():
    cmake, cpack, build, document = sys.argv[1:5]
    for tool in ("update-mime-database", "update-desktop-database", "desktop-file-validate", "xdg-mime", "gio"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing")
            return 1
    root = tempfile.mkdtemp(prefix="tessel-install-")
    try:
        prefix = os.path.join(root, "prefix")
        installed = run([cmake, "--install", build, "--prefix", prefix])
        check(installed.returncode == 0, "cmake --install failed")
        for path in PLACED:
            check(os.path.exists(os.path.join(prefix, path)), f"{path} is not installed")

        # The installed program finds its own libraries, not the build tree's.
        program = os.path.join(prefix, "bin", "Tessel")
        libraries = run(["ldd", program]).stdout
        check("not found" not in libraries, f"unresolved libraries:\n{libraries}")
        core = [line.split("=>")[1].split()[0] for line in libraries.splitlines() if "libTesselCore" in line and "=>" in line]
        check(bool(core) and os.path.realpath(core[0]).startswith(os.path.realpath(prefix) + os.sep),
              f"libTesselCore comes from elsewhere: {core}")

        share = os.path.join(prefix, "share")
        entry = os.path.join(share, "applications", DESKTOP_ID)
        valid = run(["desktop-file-validate", entry])
        check(valid.returncode == 0 and not valid.stdout.strip(), f"desktop-file-validate: {valid.stdout}")
        icon = os.path.join(share, "icons", "hicolor", "scalable", "apps", "de.dravolt.tessel.svg")
        check(ElementTree.parse(icon).getroot().tag.endswith("svg"), "the icon is not an SVG")
        with open(entry, encoding="utf-8") as lines:
            check("Icon=de.dravolt.tessel\n" in lines.read(), "the desktop entry names no installed icon")

        check(run(["update-mime-database", os.path.join(share, "mime")]).returncode == 0, "update-mime-database failed")
        check(run(["update-desktop-database", os.path.join(share, "applications")]).returncode == 0,
              "update-desktop-database failed")

        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(root, "home"),
            "XDG_DATA_HOME": os.path.join(root, "data"),
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "XDG_CONFIG_DIRS": os.path.join(root, "config-dirs"),
            "XDG_DATA_DIRS": share + ":/usr/share",
            # The desktop kind whose file-type query reads the shared MIME database (through gio).
            "XDG_CURRENT_DESKTOP": "GNOME",
        }
        for folder in ("home", "data", "config", "config-dirs"):
            os.makedirs(os.path.join(root, folder))
        saved = os.path.join(root, "home", "piece.tessel")
        shutil.copyfile(document, saved)
        filetype = run(["xdg-mime", "query", "filetype", saved], environment)
        check(filetype.stdout.strip() == DOCUMENT_TYPE, f"xdg-mime query filetype: {filetype.stdout!r}")
        default = run(["xdg-mime", "query", "default", DOCUMENT_TYPE], environment)
        check(default.stdout.strip() == DESKTOP_ID, f"xdg-mime query default: {default.stdout!r}")

        # The package: the same files under /usr, refreshed by the desktop's own triggers.
        packages = os.path.join(root, "packages")
        made = run([cpack, "--config", os.path.join(build, "CPackConfig.cmake"), "-B", packages], timeout=540)
        check(made.returncode == 0, "cpack failed")
        debs = [name for name in os.listdir(packages) if name.endswith(".deb")] if os.path.isdir(packages) else []
        check(len(debs) == 1, f"cpack made {debs}")
        if debs:
            deb = os.path.join(packages, debs[0])
            contents = run(["dpkg-deb", "--contents", deb]).stdout
            for path in PLACED:
                check(f" ./usr/{path}" in contents, f"the .deb lacks /usr/{path}")
            package = run(["dpkg-deb", "--field", deb, "Package"]).stdout.strip()
            check(package == "tessel", f"the package is called {package!r}")
            depends = run(["dpkg-deb", "--field", deb, "Depends"]).stdout
            check("libqt6widgets6" in depends, f"the package depends on {depends!r}")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
