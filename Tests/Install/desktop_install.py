#!/usr/bin/python3
"""Installs Tessel into a scratch prefix and checks it as a desktop would find it.

python3 desktop_install.py CMAKE CPACK BUILD_DIR DOCUMENT SERVICES_DIR

The prefix's data folder goes first on XDG_DATA_DIRS (user folders are empty scratch ones), its MIME
and desktop databases are made with the desktop's own tools, and xdg-mime must then find the saved
document's type and Tessel's desktop entry as its default. Under a plain window manager (the suite's
openbox display, no desktop named) xdg-mime asks `mimetype`, which reads the name and, without one,
the contents; `xdg-open` must then start the installed Tessel on the document. The .deb that cpack
makes must hold the same files under /usr.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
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
    "share/tessel/tessel-manual.pdf",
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


def processes_of(program):
    """The ids of the running processes of `program` and their arguments."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            executable = os.readlink(f"/proc/{entry}/exe")
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                arguments = [part.decode(errors="replace") for part in cmdline.read().split(b"\0") if part]
        except OSError:
            continue
        if executable == os.path.realpath(program):
            found[int(entry)] = arguments
    return found


def opens_under_plain_window_manager(environment, program, saved, display):
    """xdg-open with no desktop named, on the suite's openbox display: Tessel starts on the file."""
    plain = dict(environment, DISPLAY=display, PATH=os.path.dirname(program) + ":" + environment["PATH"])
    del plain["XDG_CURRENT_DESKTOP"]
    bare = os.path.join(os.path.dirname(saved), "piece-without-extension")
    shutil.copyfile(saved, bare)
    for path in (saved, bare):
        filetype = run(["xdg-mime", "query", "filetype", path], plain)
        check(filetype.stdout.strip() == DOCUMENT_TYPE, f"plain xdg-mime query filetype {path}: {filetype.stdout!r}")
    before = set(processes_of(program))
    opener = subprocess.Popen(["xdg-open", saved], env=plain, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, start_new_session=True)
    started = {}
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and not started:
        started = {pid: arguments for pid, arguments in processes_of(program).items() if pid not in before}
        time.sleep(0.2)
    # xdg-open may have become Tessel itself: the run ends once it is stopped.
    for pid in started:
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
    try:
        output = opener.communicate(timeout=60)[0]
    except subprocess.TimeoutExpired:
        opener.kill()
        output = opener.communicate()[0]
    check(bool(started), f"xdg-open started no Tessel: {output!r}")
    check(any(saved in arguments for arguments in started.values()), f"Tessel was not given the file: {started}")


def main():
    cmake, cpack, build, document, services = sys.argv[1:6]
    for tool in ("update-mime-database", "update-desktop-database", "desktop-file-validate", "xdg-mime", "gio",
                 "mimetype", "pdftotext"):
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
        # The manual is typeset from the chapters: poppler reads every chapter's title out of it.
        manual = run(["pdftotext", "-layout", os.path.join(share, "tessel", "tessel-manual.pdf"), "-"])
        for title in ("The Tessel Manual", "Strips and Layers", "Spectral Editing", "Playback"):
            check(title in manual.stdout, f"the manual PDF lacks {title!r}")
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
        with open(os.path.join(services, "xvfb.display"), encoding="utf-8") as display:
            opens_under_plain_window_manager(environment, program, saved, display.read().strip())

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
