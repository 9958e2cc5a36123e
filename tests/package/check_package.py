#!/usr/bin/env python3
"""Checks of the Debian package made from a build folder, one check per ctest test:

  check_package.py --build BUILD --source SOURCE --work WORK --cpack CPACK CHECK

"build" makes the package with CPack into WORK/deb, "unpack" unpacks it into WORK/root the
way dpkg would install it; the other checks look at, and run programs from, that tree."""

import argparse
import gzip
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import udev_rules

APP_ID = "com.norvel.hxd118tool"
DOC = "usr/share/doc/hxd118tool"
PACKAGE = "hxd118tool"
SYSTEM_CONFIG = Path("/etc/hxd118tool")
# The documents the messages and manual pages name, where the package puts them.
DOCUMENTS = ["hxd118tool.md", "hxd118ctl.md", "files.md", "simulator.md", "device-link.md"]
# ctest's code for a check that does not apply here (SKIP_RETURN_CODE).
SKIPPED = 77


class CheckSkipped(Exception):
    pass


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def run(command, **options):
    print("$", " ".join(str(part) for part in command), flush=True)
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True,
                            **options)
    sys.stdout.write(result.stdout)
    sys.stdout.write(result.stderr)
    return result


class Context:
    def __init__(self, arguments):
        self.build = Path(arguments.build).resolve()
        self.source = Path(arguments.source).resolve()
        self.work = Path(arguments.work).resolve()
        self.cpack = arguments.cpack
        self.root = self.work / "root"

    def deb(self):
        debs = sorted((self.work / "deb").glob("*.deb"))
        require(len(debs) == 1, f"expected one package in {self.work / 'deb'}, found {debs}")
        return debs[0]

    def udev_rules_file(self):
        """The rules file's installed path, as the programs name it."""
        info = (self.build / "src/generated/base/BuildInfo.h").read_text()
        found = re.search(r'kUdevRulesFile = "([^"]+)"', info)
        require(found, "the build record names no udev rules file")
        return found[1]

    def scratch(self, name):
        folder = self.work / name
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        return folder


def check_build(context):
    out = context.work / "deb"
    shutil.rmtree(out, ignore_errors=True)
    result = run([context.cpack, "-G", "DEB", "--config", context.build / "CPackConfig.cmake",
                  "-B", out])
    require(result.returncode == 0, "cpack failed")
    print("package:", context.deb())


def check_unpack(context):
    shutil.rmtree(context.root, ignore_errors=True)
    control = context.work / "control"
    shutil.rmtree(control, ignore_errors=True)
    require(run(["dpkg-deb", "-x", context.deb(), context.root]).returncode == 0,
            "dpkg-deb -x failed")
    require(run(["dpkg-deb", "-e", context.deb(), control]).returncode == 0,
            "dpkg-deb -e failed")


def check_lintian(context):
    # Errors fail the package; warnings and notes are shown for whoever reads the log.
    result = run(["lintian", "--fail-on", "error", "--display-info", context.deb()])
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    require(result.returncode == 0 and not errors, f"lintian reports errors: {errors}")


def check_contents(context):
    root = context.root
    expected = {
        "usr/bin/hxd118tool": "program",
        "usr/bin/hxd118ctl": "program",
        "usr/share/hxd118tool/ServiceTool.LOC": context.source / "data/ServiceTool.LOC",
        f"usr/share/applications/{APP_ID}.desktop": "file",
        f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg": "file",
        f"usr/share/metainfo/{APP_ID}.metainfo.xml": "file",
        "usr/share/man/man1/hxd118ctl.1.gz": "gzip",
        "usr/share/man/man1/hxd118tool.1.gz": "gzip",
        "usr/share/bash-completion/completions/hxd118ctl": "file",
        f"{DOC}/copyright": "file",
        "etc/hxd118tool/hxd118tool.ini": context.source / "packaging/hxd118tool.ini",
        f"{DOC}/changelog.gz": "gzip",
        context.udev_rules_file().lstrip("/"): "file",
    }
    for document in DOCUMENTS:
        expected[f"{DOC}/{document}"] = context.source / "docs" / document
    for example in sorted((context.source / "examples/simulator").iterdir()):
        expected[f"{DOC}/examples/simulator/{example.name}"] = example

    # The programs must find their data where they are installed, never in the source tree
    # of the build they came from.
    source_data = str(context.source / "data").encode()
    problems = []
    for path, kind in expected.items():
        installed = root / path
        if not installed.is_file():
            problems.append(f"missing: /{path}")
        elif isinstance(kind, Path):
            if installed.read_bytes() != kind.read_bytes():
                problems.append(f"/{path} differs from {kind}")
        elif kind == "gzip":
            gzip.decompress(installed.read_bytes())
        elif kind == "program":
            if not os.access(installed, os.X_OK):
                problems.append(f"/{path} is not executable")
            if "not stripped" in run(["file", "-b", installed]).stdout:
                problems.append(f"/{path} is not stripped")
            if source_data in installed.read_bytes():
                problems.append(f"/{path} names the source tree's data folder")
    # The window names its desktop entry, so that the desktop shows the entry's icon for it.
    if APP_ID.encode() not in (root / "usr/bin/hxd118tool").read_bytes():
        problems.append(f"hxd118tool does not name its desktop entry {APP_ID}")
    require(not problems, "; ".join(problems))

    # The tool INI file is a conffile, so that an upgrade keeps what the administrator
    # changed; postrm removes the folder on purge.
    conffiles = (context.work / "control/conffiles").read_text().split()
    require(conffiles == ["/etc/hxd118tool/hxd118tool.ini"], f"conffiles: {conffiles}")
    require(os.access(context.work / "control/postrm", os.X_OK), "the package has no postrm")

    # The dependencies are dpkg-shlibdeps' view of the libraries linked in, with versions.
    control = (context.work / "control/control").read_text()
    depends = re.search(r"^Depends: (.*)$", control, re.M)
    require(depends, "the package has no Depends")
    for library in ("libc6 (>=", "libqt6widgets6 (>=", "libusb-1.0-0 (>=", "libudev1 (>=",
                    "libcairo2 (>="):
        require(library in depends[1], f"Depends lacks {library}...: {depends[1]}")


def clean_environment(scratch, **extra):
    home = scratch / "home"
    runtime = scratch / "runtime"
    for folder in (home, runtime, scratch / "config", scratch / "state", scratch / "tmp"):
        folder.mkdir(parents=True, exist_ok=True)
    runtime.chmod(0o700)
    environment = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(home),
        "XDG_CONFIG_HOME": str(scratch / "config"),
        "XDG_STATE_HOME": str(scratch / "state"),
        "XDG_RUNTIME_DIR": str(runtime),
        "TMPDIR": str(scratch / "tmp"),
    }
    environment.update(extra)
    return environment


def check_ctl_identify(context):
    scratch = context.scratch("ctl")
    result = run([context.root / "usr/bin/hxd118ctl", "--device", "sim", "--sim-state",
                  scratch / "sim", "--json", "identify"],
                 cwd=scratch, env=clean_environment(scratch), timeout=120)
    require(result.returncode == 0, f"hxd118ctl identify ended with {result.returncode}")
    answer = json.loads(result.stdout)
    require(answer.get("simulated") is True and answer.get("model") == "HXD-118",
            f"unexpected identification: {answer}")


def tool_picture(program, language, scratch):
    """Runs the desktop tool unattended at the service level against the simulated scanner
    and returns the pixels of the main window's picture."""
    from PIL import Image

    scratch.mkdir(parents=True)
    profile = scratch / "config/Norvel/Corvid-ServiceTool"
    profile.mkdir(parents=True)
    (profile / "HXD118 Tool.ini").write_text("[General]\nKey=PLOVER\n")
    picture = scratch / "main-window.png"
    environment = clean_environment(scratch, LANG=language, LANGUAGE=language.split(".")[0],
                                    QT_QPA_PLATFORM="offscreen", HXD118_DEVICE="sim",
                                    HXD118_SCREENSHOT=str(picture))
    result = run([program], cwd=scratch, env=environment, timeout=120)
    require(result.returncode == 0, f"{program} in {language} ended with {result.returncode}")
    require(picture.is_file(), f"{program} in {language} saved no picture")
    with Image.open(picture) as image:
        return image.size, image.convert("RGB").tobytes()


def check_tool_german(context):
    scratch = context.scratch("tool")
    installed = context.root / "usr/bin/hxd118tool"
    english = tool_picture(installed, "C.UTF-8", scratch / "english")
    german = tool_picture(installed, "de_DE.UTF-8", scratch / "german")
    require(german != english,
            "in German the installed tool shows the English main window: it did not find "
            "/usr/share/hxd118tool/ServiceTool.LOC")
    # The same program alone, without the installed data folder, must fall back to English:
    # the German above came from the package's localisation file and from nowhere else.
    alone = scratch / "alone/usr/bin/hxd118tool"
    alone.parent.mkdir(parents=True)
    shutil.copy2(installed, alone)
    without_data = tool_picture(alone, "de_DE.UTF-8", scratch / "german-without-data")
    require(without_data == english,
            "without /usr/share/hxd118tool the tool still shows German: it reads its "
            "localisation from somewhere outside the package")


def check_desktop_entry(context):
    entry = context.root / f"usr/share/applications/{APP_ID}.desktop"
    result = run(["desktop-file-validate", entry])
    require(result.returncode == 0 and not (result.stdout + result.stderr).strip(),
            "desktop-file-validate reports problems")
    icon = re.search(r"^Icon=(.*)$", entry.read_text(), re.M)
    require(icon and (context.root / f"usr/share/icons/hicolor/scalable/apps/{icon[1]}.svg")
            .is_file(), "the desktop entry's icon is not in the package")
    program = re.search(r"^Exec=(\S+)", entry.read_text(), re.M)
    require(program and (context.root / "usr/bin" / program[1]).is_file(),
            "the desktop entry starts a program the package does not install")


def check_metainfo(context):
    from PIL import Image

    metainfo = context.root / f"usr/share/metainfo/{APP_ID}.metainfo.xml"
    result = run(["appstreamcli", "validate", "--no-net", metainfo])
    require(result.returncode == 0, "appstreamcli validate reports problems")
    component = ElementTree.parse(metainfo).getroot()
    require(component.findtext("id") == APP_ID, "the metainfo's id is not the application id")
    launchable = component.findtext("launchable")
    require((context.root / "usr/share/applications" / launchable).is_file(),
            f"the metainfo launches {launchable}, which the package does not install")
    # Each screenshot is the repository's picture of that name, at the size stated.
    images = component.findall("screenshots/screenshot/image")
    require(images, "the metainfo shows no screenshot")
    for image in images:
        name = image.text.rsplit("/", 1)[-1]
        picture = context.source / "data/screenshots" / name
        require(picture.is_file(), f"no data/screenshots/{name} for {image.text}")
        with Image.open(picture) as opened:
            stated = (int(image.get("width")), int(image.get("height")))
            require(opened.size == stated,
                    f"{name} is {opened.size}, the metainfo says {stated}")


def check_icon(context):
    from PIL import Image

    icon = context.root / f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg"
    scratch = context.scratch("icon")
    for size in (16, 48, 256):
        png = scratch / f"icon-{size}.png"
        result = run(["rsvg-convert", "-w", str(size), "-h", str(size), icon, "-o", png])
        require(result.returncode == 0, f"the icon does not render at {size} px")
        with Image.open(png) as image:
            alpha = image.convert("RGBA").getchannel("A")
            require(image.size == (size, size) and alpha.getextrema()[1] == 255,
                    f"the icon at {size} px is empty")


# What the rules must do, device by device, as the kernel presents them (ids in lower-case
# hexadecimal, as sysfs shows them).
def usb_device(vendor, product, action="add"):
    return {"action": action, "subsystem": "usb", "kernel": "1-2",
            "env": {"DEVTYPE": "usb_device"},
            "attrs": {"idVendor": vendor, "idProduct": product}}


def sg_node(parent_usb, action="add"):
    interface = {"subsystem": "usb", "kernel": "1-2:1.0", "attrs": {"bInterfaceClass": "08"}}
    return {"action": action, "subsystem": "scsi_generic", "kernel": "sg0",
            "parents": [{"subsystem": "scsi", "kernel": "6:0:0:0", "attrs": {"vendor": "NORVEL"}},
                        {"subsystem": "scsi", "kernel": "host6"}, interface, parent_usb]}


UDEV_CASES = [
    ("the scanner, first vendor id", usb_device("2e6a", "0118"), True),
    ("the scanner, second vendor id", usb_device("2e6b", "0118"), True),
    ("the scanner, re-tagged on change", usb_device("2e6a", "0118", "change"), True),
    ("its SCSI generic node", sg_node(usb_device("2e6b", "0118")), True),
    ("another product of the vendor", usb_device("2e6a", "0119"), False),
    ("another vendor's product 0118", usb_device("04a9", "0118"), False),
    ("a SCSI generic node of another device", sg_node(usb_device("0781", "5567")), False),
    ("a non-USB SCSI generic node", {"action": "add", "subsystem": "scsi_generic",
                                     "kernel": "sg1", "parents": [{"subsystem": "scsi"}]}, False),
]


def check_udev_rules(context):
    rules_file = context.root / context.udev_rules_file().lstrip("/")
    number = re.match(r"(\d+)-.*\.rules$", rules_file.name)
    # uaccess is turned into an access list by 73-seat-late.rules: the tag must come first.
    require(number and int(number[1]) < 73, f"{rules_file.name} must sort before 73-seat-late")
    rules = udev_rules.parse_rules(rules_file.read_text())
    wrong = []
    for name, device, gets_access in UDEV_CASES:
        tags = udev_rules.evaluate(rules, device)
        if ("uaccess" in tags) != gets_access:
            wrong.append(f"{name}: tags {sorted(tags)}")
    require(not wrong, "; ".join(wrong))
    # Newer udev checks a rules file itself; this one may not know the verb yet.
    if shutil.which("udevadm") and run(["udevadm", "verify", "--help"]).returncode == 0:
        require(run(["udevadm", "verify", rules_file]).returncode == 0,
                "udevadm verify reports problems")


def package_status():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else "not-installed"


def apt_install(deb, *options):
    environment = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    # The dependencies are on this computer, since the programs were built here; apt only
    # checks them. (--no-download would say so, but apt then refuses a local package.)
    return run(["apt-get", "install", "-y", "-o", "Dpkg::Options::=--force-confdef", "-o",
                "Dpkg::Options::=--force-confold", *options, deb.resolve()],
               env=environment, timeout=300)


def as_user(user, scratch, *command):
    environment = [f"{name}={value}" for name, value in clean_environment(scratch).items()]
    return run(["runuser", "-u", user, "--", "env", "-i", *environment, *command],
               cwd=scratch, timeout=120)


def check_installed_system(context):
    """Installs the package with apt as an administrator would, gives every user the service
    level through /etc/hxd118tool, runs hxd118ctl as an unprivileged user at that level,
    reinstalls it over a changed INI file, then purges it and finds nothing left."""
    if os.geteuid() != 0:
        raise CheckSkipped("installing a package needs root")
    status = package_status()
    if "not-installed" not in status:
        raise CheckSkipped(f"{PACKAGE} is already on this computer ({status}); "
                           "it is left as it is rather than replaced and purged")
    if SYSTEM_CONFIG.exists():
        raise CheckSkipped(f"{SYSTEM_CONFIG} is there without the package; it is left alone")
    deb = context.deb()
    names = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    # What the package brings that was not here before must all be gone after the purge.
    paths = [Path("/" + line.split()[-1].lstrip("./")) for line in names]
    new_paths = [p for p in paths if str(p) != "/" and not p.exists()]

    user, made_user = "hxd118pkgtest", False
    scratch = Path(tempfile.mkdtemp(prefix="hxd118-package-"))
    try:
        require(apt_install(deb).returncode == 0, "apt-get install of the package failed")
        require(package_status().startswith("install ok installed"),
                f"after apt-get install: {package_status()}")
        installed = subprocess.run(["dpkg", "-L", PACKAGE], capture_output=True, text=True,
                                   check=True).stdout.split("\n")
        installed = [Path(line) for line in installed if line.startswith("/")]

        key = SYSTEM_CONFIG / "hxd118tool.key"
        key.write_text("PLOVER\n")
        key.chmod(0o644)
        try:
            pwd.getpwnam(user)
        except KeyError:
            require(run(["useradd", "--system", "--no-create-home", "--shell",
                         "/usr/sbin/nologin", user]).returncode == 0, "useradd failed")
            made_user = True
        scratch.chmod(0o755)
        home = scratch / "user"
        home.mkdir()
        shutil.chown(home, user, user)
        state = ["--device", "sim", "--sim-state", home / "sim"]
        # The service level from the system key: a counter may be set, the second counter
        # (administrator level) may not, and the refusal names the level the key gave.
        allowed = as_user(user, home, "/usr/bin/hxd118ctl", *state, "counters", "set-total",
                          "1234")
        require(allowed.returncode == 0,
                f"as {user}, counters set-total ended with {allowed.returncode}")
        refused = as_user(user, home, "/usr/bin/hxd118ctl", *state, "counters", "set-second",
                          "1")
        require(refused.returncode == 1 and "selects the service level" in refused.stderr
                and str(key) in refused.stderr,
                "as the user, counters set-second was not refused for the service level")
        counters = as_user(user, home, "/usr/bin/hxd118ctl", *state, "--json", "counters")
        require(counters.returncode == 0 and "1234" in counters.stdout,
                "the counter set as the user did not stick")

        # A system key another may write gives no level, and says why.
        key.chmod(0o666)
        loose = as_user(user, home, "/usr/bin/hxd118ctl", *state, "counters", "set-total", "1")
        require(loose.returncode == 1 and "others than its owner may write it" in loose.stderr,
                "a key file anyone may write was used")
        key.chmod(0o644)

        # An upgrade (here the same version again) keeps a changed conffile.
        ini = SYSTEM_CONFIG / "hxd118tool.ini"
        ini.write_text(ini.read_text() + "\n[Line Results]\nFile=/var/tmp/changed\n")
        changed = ini.read_text()
        require(apt_install(deb, "--reinstall").returncode == 0, "reinstalling failed")
        require(ini.read_text() == changed, "reinstalling replaced the changed tool INI file")
    finally:
        purge = run(["apt-get", "purge", "-y", PACKAGE],
                    env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), timeout=300)
        if made_user:
            run(["userdel", user])
        shutil.rmtree(scratch, ignore_errors=True)
    require(purge.returncode == 0, "apt-get purge failed")
    require("not-installed" in package_status() or package_status() == "",
            f"after purge: {package_status()}")
    left = [str(p) for p in installed if not p.is_dir() and (p.exists() or p.is_symlink())]
    left += [str(p) for p in new_paths if p.exists()]
    if SYSTEM_CONFIG.exists():
        left.append(str(SYSTEM_CONFIG))
    require(not left, "left after purge: " + ", ".join(sorted(set(left))))


CHECKS = {
    "build": check_build,
    "unpack": check_unpack,
    "lintian": check_lintian,
    "contents": check_contents,
    "ctl-identify": check_ctl_identify,
    "tool-german": check_tool_german,
    "desktop-entry": check_desktop_entry,
    "metainfo": check_metainfo,
    "icon": check_icon,
    "udev-rules": check_udev_rules,
    "installed-system": check_installed_system,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder that is packaged")
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--work", required=True, help="a scratch folder of the checks")
    parser.add_argument("--cpack", default="cpack", help="the cpack program")
    parser.add_argument("check", choices=sorted(CHECKS))
    arguments = parser.parse_args()
    try:
        CHECKS[arguments.check](Context(arguments))
    except CheckSkipped as reason:
        print(f"SKIPPED: {reason}", flush=True)
        return SKIPPED
    except (CheckFailed, udev_rules.RuleError, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
