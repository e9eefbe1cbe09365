#!/usr/bin/python3
"""Body texts of Word files with all tracked changes accepted and with all rejected, read by LibreOffice.

    lo_fassungstexte.py A.docx [B.docx ...] [--timeout 150]

One headless LibreOffice (fresh profile in a private temp folder, macros off) loads every file
twice, accepts all tracked changes once and rejects them once, and prints one JSON list:
[{"file": ..., "accept": [...], "reject": [...]}, ...]. Each list holds the body paragraphs in
order: a table row is one entry with its cells joined by tabs, line breaks are blanks, and
empty entries are left out. Headers, footers, notes and text frames are not part of the body.
A file LibreOffice cannot load gets "error" instead of the two lists. LibreOffice only ever
sees private copies of the inputs. Exit code 0 on success,
2 when LibreOffice cannot be run. Everything it starts is ended and everything it creates is
removed, also when the time limit expires.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

import uno  # noqa: F401  (python3-uno)
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def clean(text):
    for ch in ("\r\n", "\r", "\n", "\u000b", "\u2028", "\u00a0"):
        text = text.replace(ch, " ")
    return " ".join(text.replace("\u2029", " ").split(" ")).strip()


def table_rows(table):
    rows = {}
    for name in table.getCellNames():
        letters = "".join(ch for ch in name if ch.isalpha())
        row = int("".join(ch for ch in name if ch.isdigit()))
        rows.setdefault(row, []).append((len(letters), letters, clean(table.getCellByName(name).getString())))
    return ["\t".join(cell[2] for cell in sorted(rows[row])) for row in sorted(rows)]


def body_paragraphs(doc):
    out = []
    items = doc.getText().createEnumeration()
    while items.hasMoreElements():
        item = items.nextElement()
        if item.supportsService("com.sun.star.text.TextTable"):
            out.extend(table_rows(item))
        else:
            out.append(clean(item.getString()))
    return [p for p in out if p.strip()]


def texts(desktop, ctx, path, command):
    url = uno.systemPathToFileUrl(os.path.abspath(path))
    doc = desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
    if doc is None:
        raise RuntimeError("cannot load")
    try:
        dispatcher = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
        frame = doc.getCurrentController().getFrame()
        dispatcher.executeDispatch(frame, command, "", 0, ())
        return body_paragraphs(doc)
    finally:
        doc.close(True)


def start_office(workdir, timeout):
    pipe = "svfassung_" + uuid.uuid4().hex
    profile = uno.systemPathToFileUrl(os.path.join(workdir, "profile"))
    office = shutil.which("soffice") or "/usr/bin/soffice"
    proc = subprocess.Popen(
        [office, "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
         "-env:UserInstallation=" + profile, "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
        env=dict(os.environ, TMPDIR=workdir, HOME=workdir))
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.time() + min(timeout, 60)
    while True:
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except NoConnectException:
            if proc.poll() is not None or time.time() > deadline:
                raise RuntimeError("LibreOffice did not start")
            time.sleep(0.25)
    return proc, ctx, ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)


def stop_office(proc, desktop):
    if desktop is not None:
        try:
            desktop.terminate()
        except Exception:
            pass
    if proc is not None:
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        proc.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("docx", nargs="+")
    parser.add_argument("--timeout", type=int, default=150)
    args = parser.parse_args()

    workdir = tempfile.mkdtemp(prefix="semvora_lo_")
    proc = desktop = None

    def expired(signum, frame):
        raise TimeoutError("time limit of %d s expired" % args.timeout)

    signal.signal(signal.SIGALRM, expired)
    signal.alarm(args.timeout)
    status = 0
    try:
        proc, ctx, desktop = start_office(workdir, args.timeout)
        results = []
        for number, path in enumerate(args.docx):
            # LibreOffice reads a private copy, so that no lock file ever lands beside the input.
            copy = os.path.join(workdir, "input%d.docx" % number)
            try:
                shutil.copyfile(path, copy)
                results.append({"file": path,
                                "accept": texts(desktop, ctx, copy, ".uno:AcceptAllTrackedChanges"),
                                "reject": texts(desktop, ctx, copy, ".uno:RejectAllTrackedChanges")})
            except TimeoutError:
                raise
            except Exception as e:
                # A file that brings LibreOffice down must not cost the files after it.
                results.append({"file": path, "error": str(e)})
                stop_office(proc, desktop)
                proc = desktop = None
                proc, ctx, desktop = start_office(workdir, args.timeout)
        json.dump(results, sys.stdout, ensure_ascii=False, indent=1)
        print()
    except Exception as e:  # LibreOffice missing, crashed or too slow
        print("lo_fassungstexte: %s" % e, file=sys.stderr)
        status = 2
    finally:
        signal.alarm(0)
        stop_office(proc, desktop)
        shutil.rmtree(workdir, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
