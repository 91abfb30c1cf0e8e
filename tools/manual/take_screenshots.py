#!/usr/bin/python3
"""Takes the manual's screenshots from the real program on an Xvfb display of its own.

usage: take_screenshots.py [--best-effort] PROGRAM_FOLDER OUT_DIR

Three sessions at the same time, each in a copy of the program folder on an Xvfb display of its own:
  1. the default owl figures: splash box, test-site dialog, subject dialog, age dialog, the
     instruction screen of a test and a presentation of a practice run;
  2. the kana subject dialog and the kana instructions of a practice run;
  3. the main window with the results of a ten-minute test: the program opens a result file that
     owlwatch-tool simulate wrote for it (the program's own engine on a simulated clock, answered
     by a simulated subject), as it opens any result file named on its command line.
The whole set takes some fifteen seconds.
Keys are injected with XTest, windows found by their titles and read back with XGetImage.
With --best-effort a session that fails is reported and the others' pictures are kept, exit 0.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

from Xlib import X, XK, display
from Xlib.ext import xtest

SCREEN_W, SCREEN_H = 1280, 1024


def log(message):
    print("take-screenshots: " + message, flush=True)


def write_png(path, width, height, rgb_rows):
    raw = b"".join(b"\x00" + row for row in rgb_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path + ".part", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))
    os.replace(path + ".part", path)


def cp932(text):
    return text.replace("\n", "\r\n").encode("cp932")


class XServer:
    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
             "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            piece = os.read(read_fd, 16)
            if not piece:
                raise RuntimeError("Xvfb did not start")
            number += piece
        os.close(read_fd)
        self.name = ":" + number.decode().strip()
        self.d = display.Display(self.name)
        self.root = self.d.screen().root

    def close(self):
        self.d.close()
        self.proc.terminate()
        self.proc.wait()

    def key(self, name, modifier=None):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        mod = self.d.keysym_to_keycode(XK.string_to_keysym(modifier)) if modifier else None
        if mod:
            xtest.fake_input(self.d, X.KeyPress, mod)
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        if mod:
            xtest.fake_input(self.d, X.KeyRelease, mod)
        self.d.sync()

    def keys(self, names, pause=0.08):
        for name in names:
            self.key(name)
            time.sleep(pause)

    def windows(self):
        found = []
        for w in self.root.query_tree().children:
            try:
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                g = w.get_geometry()
                name = w.get_full_property(self.d.intern_atom("_NET_WM_NAME"), 0)
                title = name.value.decode("utf-8", "replace") if name else (w.get_wm_name() or "")
                found.append((w, title, g))
            except Exception:
                continue
        return found

    def find(self, predicate, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            for w, title, g in self.windows():
                if predicate(title, g):
                    return w
            time.sleep(0.1)
        return None

    def grab(self, window, path):
        g = window.get_geometry()
        image = window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        rows = []
        stride = g.width * 4
        for y in range(g.height):
            line = data[y * stride:(y + 1) * stride]
            row = bytearray(g.width * 3)
            row[0::3] = line[2::4]
            row[1::3] = line[1::4]
            row[2::3] = line[0::4]
            rows.append(bytes(row))
        write_png(path, g.width, g.height, rows)
        log("took %s (%dx%d)" % (os.path.basename(path), g.width, g.height))

    def focus(self, window):
        # Without a window manager nothing hands the keyboard back when a dialog closes.
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()
        time.sleep(0.2)

    def open_menu_item(self, window, letter, menu="f"):
        self.focus(window)
        self.key(menu, "Alt_L")
        time.sleep(0.4)
        self.key(letter)


def copy_program_folder(source, settings_ini, subject_inf):
    work = tempfile.mkdtemp(prefix="owlwatch-shots-")
    folder = os.path.join(work, "owlwatch")
    shutil.copytree(source, folder, ignore=shutil.ignore_patterns("MASKDATA", "OWLSTEST.INI", "PATIENT.INF"))
    shutil.copytree(os.path.join(source, "COND", "DEFAULT"), os.path.join(folder, "COND", "DEFAULT"),
                    dirs_exist_ok=True)
    os.makedirs(os.path.join(folder, "MASKDATA"), exist_ok=True)
    marker = os.path.join(folder, "INSTALLED")
    if os.path.exists(marker):
        os.remove(marker)
    with open(os.path.join(folder, "COND", "OWLSTEST.INI"), "wb") as f:
        f.write(cp932(settings_ini))
    with open(os.path.join(folder, "COND", "PATIENT.INF"), "wb") as f:
        f.write(cp932(subject_inf))
    return work, folder


SUBJECT = """[BASE]
ID=000-0001
Name1=見本　花子
Name2=みほん　はなこ
Sex=F
Hospital=みみずく小児クリニック
SleepTime=540
[HOSPITAL]
0=みみずく小児クリニック
1=FREE
[COMMENT1]
0=午前の検査
"""


def settings(cond_lines, bmp_path=None):
    text = "[INITIAL]\nMeasType=0\nKanaMode=0\nSetupBirth0=2015\nSetupBirth1=4\nSetupBirth2=10\nMaskTopName=PC01\n"
    if bmp_path:
        text += "BmpPath=%s\n" % bmp_path
    return text + "[OWLSINFO]\n" + cond_lines


def start_program(x, folder, arguments=()):
    env = dict(os.environ, DISPLAY=x.name, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8", TZ="Asia/Tokyo")
    env.pop("XDG_DATA_HOME", None)
    return subprocess.Popen([os.path.join(folder, "owlwatch")] + list(arguments), env=env, cwd=folder,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


MAIN_TITLE = "みみずく（検査専用フリープログラム）"


def session_screens(source, out):
    work, folder = copy_program_folder(source, settings("CondType=1\nRespMaxScale=1000\n"), SUBJECT)
    x = XServer()
    program = start_program(x, folder)
    try:
        splash = x.find(lambda t, g: t in ("", "owlwatch") and 100 < g.width < 900 and 100 < g.height < 700)
        if splash:
            time.sleep(0.3)
            x.grab(splash, os.path.join(out, "splash.png"))
        site = x.find(lambda t, g: t == "検査基本情報入力", 12)
        if not site:
            raise RuntimeError("the test-site dialog did not appear")
        time.sleep(0.5)
        x.grab(site, os.path.join(out, "site_dialog.png"))
        x.key("Return")
        main = x.find(lambda t, g: t == MAIN_TITLE)
        if not main:
            raise RuntimeError("no main window")
        time.sleep(0.8)
        x.open_menu_item(main, "s")
        subject = x.find(lambda t, g: t == "検査情報入力")
        if not subject:
            raise RuntimeError("the subject dialog did not appear")
        time.sleep(0.6)
        x.grab(subject, os.path.join(out, "subject_dialog.png"))
        # From the ID field to the age button, which opens the age dialog.
        x.keys(["Tab"] * AGE_BUTTON_TABS)
        x.key("space")
        age = x.find(lambda t, g: t == "年齢の自動計算..", 4)
        if age:
            time.sleep(0.5)
            x.grab(age, os.path.join(out, "age_dialog.png"))
            x.key("Escape")
            time.sleep(0.5)
        else:
            log("the age dialog did not open; age_dialog.png not taken")
        # A test run's instruction screen, left with Esc before the start (nothing is saved).
        x.find(lambda t, g: t == "検査情報入力")
        x.keys(["Tab"] * (START_BUTTON_TABS - (AGE_BUTTON_TABS if age else 0)))
        x.key("Return")
        stim = x.find(lambda t, g: g.width == SCREEN_W and g.height == SCREEN_H and t != MAIN_TITLE, 5)
        if stim:
            time.sleep(3.0)  # the instructions come a second after the window; the rest is for a busy machine
            x.grab(stim, os.path.join(out, "stim_instruction.png"))
            x.key("Escape")
            time.sleep(1.0)
        else:
            log("the test did not start; stim_instruction.png not taken")
        # A presentation of a practice run.
        x.open_menu_item(main, "p")
        stim = x.find(lambda t, g: g.width == SCREEN_W and g.height == SCREEN_H and t != MAIN_TITLE, 5)
        if stim:
            time.sleep(3.0)  # the instructions come a second after the window; the rest is for a busy machine
            x.key("space")
            time.sleep(1.0 + 0.25)
            x.grab(stim, os.path.join(out, "stim_presentation.png"))
            x.key("Escape")
            time.sleep(1.0)
    finally:
        program.terminate()
        program.wait()
        x.close()
        shutil.rmtree(work, ignore_errors=True)


def session_kana(source, out):
    """The kana forms a child sees: the kana subject dialog and a practice run's instructions."""
    text = settings("CondType=2\n").replace("KanaMode=0", "KanaMode=1")
    work, folder = copy_program_folder(source, text, SUBJECT)
    x = XServer()
    program = start_program(x, folder)
    try:
        if not x.find(lambda t, g: t == "検査基本情報入力", 12):
            raise RuntimeError("the test-site dialog did not appear")
        time.sleep(0.5)
        x.key("Return")
        main = x.find(lambda t, g: t == MAIN_TITLE)
        if not main:
            raise RuntimeError("no main window")
        time.sleep(0.8)
        x.open_menu_item(main, "s")
        subject = x.find(lambda t, g: t == "みみずくけんさのにゅうりょく")
        if subject:
            time.sleep(0.6)
            x.grab(subject, os.path.join(out, "subject_dialog_kana.png"))
            x.key("Escape")
            time.sleep(0.6)
        else:
            log("the kana subject dialog did not appear; subject_dialog_kana.png not taken")
        x.open_menu_item(main, "p")
        stim = x.find(lambda t, g: g.width == SCREEN_W and g.height == SCREEN_H and t != MAIN_TITLE, 5)
        if stim:
            time.sleep(3.0)  # the instructions come a second after the window; the rest is for a busy machine
            x.grab(stim, os.path.join(out, "stim_instruction_kana.png"))
            x.key("Escape")
            time.sleep(1.0)
    finally:
        program.terminate()
        program.wait()
        x.close()
        shutil.rmtree(work, ignore_errors=True)


def simulate_result_file(folder):
    """Writes the result file of a simulated test into the folder's MASKDATA/ and returns its path."""
    cond = os.path.join(folder, "COND")
    simulated = subprocess.run(
        [os.path.join(folder, "owlwatch-tool"), "simulate", "--settings", os.path.join(cond, "OWLSTEST.INI"),
         "--subject", os.path.join(cond, "PATIENT.INF"), "--seed", "7", "--start", RESULT_START,
         "--responder", RESULT_RESPONDER, "--out", os.path.join(folder, "MASKDATA")],
        capture_output=True, text=True, env=dict(os.environ, TZ="Asia/Tokyo"))
    if simulated.returncode != 0:
        raise RuntimeError("the simulator wrote no result file: " + simulated.stderr.strip())
    return simulated.stdout.strip()


def session_result(source, out):
    """The main window with the results of a test: a result file written by the simulator for the
    default test (小児標準１, ten minutes), opened from the command line as the examiner may."""
    work, folder = copy_program_folder(source, settings("CondType=1\nRespMaxScale=1000\n"), SUBJECT)
    try:
        result_file = simulate_result_file(folder)
        x = XServer()
        try:
            program = start_program(x, folder, [result_file])
            try:
                if not x.find(lambda t, g: t == "検査基本情報入力", 12):
                    raise RuntimeError("the test-site dialog did not appear")
                time.sleep(0.5)
                x.key("Return")
                # The window's title names the file once its results are shown.
                shown_title = os.path.basename(result_file) + " - " + MAIN_TITLE
                main = x.find(lambda t, g: t == shown_title)
                if not main:
                    raise RuntimeError("the program did not show the simulated result file " + result_file)
                time.sleep(0.5)
                x.grab(main, os.path.join(out, "main_result.png"))
            finally:
                program.terminate()
                program.wait()
        finally:
            x.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


# The simulated test: its start (the subject is 11 years old then) and an attentive child who
# answers about nine targets in ten in about 420 ms and now and then presses too early or on the
# other figure.
RESULT_START = "2026-06-12 10:30:00"
RESULT_RESPONDER = "hit=0.9,fa=0.05,rt=420,sd=80,early=0.02"


# Tab presses from the subject dialog's ID field to its age button and to its start button.
AGE_BUTTON_TABS = 6
START_BUTTON_TABS = 13


def main():
    args = sys.argv[1:]
    best_effort = "--best-effort" in args
    args = [a for a in args if a != "--best-effort"]
    if len(args) != 2:
        print(__doc__)
        return 2
    source, out = os.path.abspath(args[0]), os.path.abspath(args[1])
    if not os.access(os.path.join(source, "owlwatch"), os.X_OK):
        log("no program in %s: build the owlwatch target first" % source)
        return 2
    os.makedirs(out, exist_ok=True)
    sessions = [("screens", lambda: session_screens(source, out)), ("kana", lambda: session_kana(source, out)),
                ("result", lambda: session_result(source, out))]
    # Each session has its own display and program folder, so they run side by side: the whole set
    # takes about as long as the longest session.
    failures = []

    def run(name, job):
        began = time.time()
        try:
            job()
        except Exception as error:  # reported below; the other sessions go on
            failures.append("%s: %s" % (name, error))
        log("session %s took %.1f s" % (name, time.time() - began))

    threads = [threading.Thread(target=run, args=session) for session in sessions]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for failure in failures:
        log("failed: " + failure)
    if failures and not best_effort:
        return 1
    # The manual's build depends on this file, so a new set of pictures rebuilds the PDF.
    with open(os.path.join(out, ".stamp"), "w") as f:
        f.write(time.strftime("%Y-%m-%d %H:%M:%S\n"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
