#!/usr/bin/python3
"""Checks the Debian package on a fresh Debian 12 root: it installs with apt-get, and the installed
program, started from /usr/bin by an ordinary user, makes that user's program folder, runs a practice
run and saves a test run there.

usage (as root): check_package.py ROOT DEB
  ROOT  a fresh Debian 12 root, e.g. made with `debootstrap --variant=minbase bookworm ROOT`
  DEB   the package, e.g. build-deb/owlwatch_1.20A_amd64.deb

The program runs inside ROOT with chroot; its display is an Xvfb server on this machine whose
socket folder is bound into ROOT. Keys are injected with XTest. Takes about four minutes.
"""

import glob
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "manual"))
import take_screenshots as shots  # noqa: E402  (the X session helpers)

USER = "kensa"
MAIN_TITLE = shots.MAIN_TITLE


def run(cmd, **kw):
    print("+ " + " ".join(cmd), flush=True)
    return subprocess.run(cmd, check=True, **kw)


def mount_all(root):
    mounts = [("proc", "proc", ["-t", "proc", "proc"]), ("sys", "sys", ["-t", "sysfs", "sys"]),
              ("dev", "dev", ["--bind", "/dev"]), ("tmp/.X11-unix", "x11", ["--bind", "/tmp/.X11-unix"])]
    done = []
    for where, _, args in mounts:
        target = os.path.join(root, where)
        os.makedirs(target, exist_ok=True)
        if subprocess.run(["mountpoint", "-q", target]).returncode != 0:
            run(["mount"] + args + [target])
            done.append(target)
    return done


def fail(message):
    print("check-package: FAILED: " + message, flush=True)
    sys.exit(1)


def check_result_file_opens(root, x, saved):
    """Copies of the saved result file named x.OWL, x.owl and in mixed case (x.Owl): xdg-mime and GIO
    name the result type for each (not RDF's, which also claims *.owl in any case), and xdg-open and
    gio open hand each to the program, whose running copy shows it (its name in the main window's
    title). The program itself needs no GIO (it opens files with xdg-open); GIO is installed here as
    a GIO-based desktop brings it."""
    run(["chroot", root, "apt-get", "install", "-y", "-qq", "--no-install-recommends", "libglib2.0-bin"],
        env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive"})
    home = os.path.join(root, "home", USER)
    as_user = ["chroot", "--userspec=%s:%s" % (USER, USER), root, "/usr/bin/env", "-i", "HOME=/home/" + USER,
               "DISPLAY=" + x.name, "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TZ=Asia/Tokyo"]
    for name, opener in (("x.OWL", ["xdg-open"]), ("x.owl", ["gio", "open"]), ("y.owl", ["xdg-open"]),
                         ("y.OWL", ["gio", "open"]), ("x.Owl", ["gio", "open"]), ("y.oWL", ["xdg-open"])):
        shutil.copy(saved, os.path.join(home, name))
        os.chown(os.path.join(home, name), os.stat(home).st_uid, os.stat(home).st_gid)
        path = "/home/%s/%s" % (USER, name)
        kind = subprocess.run(as_user + ["xdg-mime", "query", "filetype", path], capture_output=True, text=True)
        if kind.stdout.strip() != "application/x-owlwatch-result":
            fail("xdg-mime query filetype %s: %r %s" % (name, kind.stdout.strip(), kind.stderr.strip()))
        gio = subprocess.run(as_user + ["gio", "info", "-a", "standard::content-type", path], capture_output=True,
                             text=True)
        if "application/x-owlwatch-result" not in gio.stdout:
            fail("gio info %s: %r" % (name, gio.stdout.strip()))
        run(as_user + opener + [path])
        if not x.find(lambda t, g: t == name + " - " + MAIN_TITLE, 20):
            fail("%s %s did not show it in the program" % (" ".join(opener), name))
        print("check-package: %s opened %s (%s)" % (" ".join(opener), name, kind.stdout.strip()), flush=True)


def main():
    if len(sys.argv) != 3 or os.geteuid() != 0:
        print(__doc__)
        return 2
    root, deb = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    mounted = mount_all(root)
    x = None
    program = None
    try:
        shutil.copy(deb, os.path.join(root, "root", os.path.basename(deb)))
        shutil.copy("/etc/resolv.conf", os.path.join(root, "etc", "resolv.conf"))
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive", "LANG": "C.UTF-8"}
        run(["chroot", root, "apt-get", "update", "-qq"], env=env)
        run(["chroot", root, "apt-get", "install", "-y", "-qq", "/root/" + os.path.basename(deb)], env=env)
        if subprocess.run(["chroot", root, "id", USER], capture_output=True).returncode != 0:
            run(["chroot", root, "useradd", "-m", "-s", "/bin/sh", USER], env=env)

        # Stands in for the desktop's document opener, so the help command can be seen to hand on
        # the manual.
        opener = os.path.join(root, "usr", "local", "bin", "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >> /tmp/owlwatch-xdg-open.log\n")
        os.chmod(opener, 0o755)
        # and a PDF viewer registered with it: without one the program shows the manual itself.
        mime = os.path.join(root, "usr", "local", "bin", "xdg-mime")
        with open(mime, "w") as f:
            f.write("#!/bin/sh\necho org.gnome.Evince.desktop\n")
        os.chmod(mime, 0o755)
        opened_log = os.path.join(root, "tmp", "owlwatch-xdg-open.log")
        if os.path.exists(opened_log):
            os.remove(opened_log)

        x = shots.XServer()
        home = os.path.join(root, "home", USER)
        folder = os.path.join(home, ".local", "share", "owlwatch")
        shutil.rmtree(folder, ignore_errors=True)
        program = subprocess.Popen(
            ["chroot", "--userspec=%s:%s" % (USER, USER), root, "/usr/bin/env", "-i", "HOME=/home/" + USER,
             "DISPLAY=" + x.name, "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "TZ=Asia/Tokyo", "/usr/bin/owlwatch"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

        site = x.find(lambda t, g: t == "検査基本情報入力", 20)
        if not site:
            fail("the installed program did not show the test-site dialog")
        if not os.path.isfile(os.path.join(folder, "COND", "DEFAULT00.BMP")):
            fail("no per-user program folder in " + folder)
        print("check-package: per-user folder made: " + folder, flush=True)
        # The first start in a fresh root also builds the font cache: let the dialog settle.
        time.sleep(2.0)
        # The test site is FREE already; the computer's name is typed in.
        x.key("Tab")
        for k in ("p", "c", "0", "1"):
            x.key(k)
        time.sleep(0.3)
        x.grab(site, "/tmp/check-package-site.png")
        x.key("Return")
        main_window = x.find(lambda t, g: t == MAIN_TITLE)
        if not main_window or x.find(lambda t, g: t == "検査基本情報入力", 1):
            fail("the test-site dialog did not close (see /tmp/check-package-site.png)")
        time.sleep(0.8)

        # Practice: ends by itself after a minute and saves nothing.
        x.open_menu_item(main_window, "p")
        stim = x.find(lambda t, g: g.width == shots.SCREEN_W and g.height == shots.SCREEN_H and t != MAIN_TITLE, 5)
        if not stim:
            fail("the practice run did not open the stimulus window")
        time.sleep(1.8)
        x.key("space")
        end = time.time() + 75
        while time.time() < end and x.find(lambda t, g: g.width == shots.SCREEN_W and t != MAIN_TITLE, 0.2):
            time.sleep(1)
        if x.find(lambda t, g: g.width == shots.SCREEN_W and t != MAIN_TITLE, 0.2):
            fail("the practice run did not end by itself")
        print("check-package: practice run ended by itself", flush=True)
        if glob.glob(os.path.join(folder, "MASKDATA", "*.OWL")):
            fail("the practice run saved a result file")

        # A test run of preset 1, ended with Esc after a little over two minutes: saved.
        x.open_menu_item(main_window, "s")
        if not x.find(lambda t, g: t == "検査情報入力"):
            fail("no subject dialog")
        time.sleep(0.6)
        x.keys(["Tab", "Tab", "Tab"])
        x.key("Down")  # sex: M
        time.sleep(0.3)
        x.keys(["Tab"] * (shots.START_BUTTON_TABS - 3))
        x.key("Return")
        if not x.find(lambda t, g: g.width == shots.SCREEN_W and t != MAIN_TITLE, 5):
            fail("the test run did not start")
        time.sleep(1.8)
        x.key("space")
        rng = random.Random(3)
        end = time.time() + 126
        while time.time() < end:
            time.sleep(rng.uniform(0.8, 2.2))
            x.key("space")
        x.key("Escape")
        time.sleep(3)
        files = glob.glob(os.path.join(folder, "MASKDATA", "*.OWL"))
        if len(files) != 1:
            fail("expected one result file, found %d" % len(files))
        name = os.path.basename(files[0])
        print("check-package: saved " + name, flush=True)
        report = subprocess.run(
            ["chroot", "--userspec=%s:%s" % (USER, USER), root, "/usr/bin/owlwatch-tool", "report",
             "/home/%s/.local/share/owlwatch/MASKDATA/%s" % (USER, name)], capture_output=True, text=True)
        print(report.stdout[:1500], flush=True)
        if report.returncode != 0:
            fail("owlwatch-tool report: " + report.stderr)
        # Help: the manual of the per-user folder goes to the desktop's opener.
        x.open_menu_item(main_window, "h", menu="h")
        time.sleep(2)
        opened = open(opened_log).read() if os.path.exists(opened_log) else ""
        if "HELP/OWLWATCH.PDF" not in opened:
            fail("the help command did not open the manual (opener got %r)" % opened)
        print("check-package: help opened " + opened.strip(), flush=True)
        os.remove(opener)
        os.remove(mime)
        check_result_file_opens(root, x, files[0])
        print("check-package: OK", flush=True)
        return 0
    finally:
        if program:
            program.terminate()
            try:
                program.wait(5)
            except subprocess.TimeoutExpired:
                program.kill()
        if x:
            x.close()
        for target in reversed(mounted):
            subprocess.run(["umount", "-l", target])


if __name__ == "__main__":
    sys.exit(main())
