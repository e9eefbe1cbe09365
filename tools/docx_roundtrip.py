#!/usr/bin/python3
"""Accept-all / reject-all round trip of tracked-changes DOCX files through LibreOffice.

    docx_roundtrip.py A.docx [B.docx ...] [--expect A.json [B.json ...]] [--timeout 150]

For every file, LibreOffice (headless, with a fresh profile in a private temp folder) loads
it twice, accepts all tracked changes once and rejects them once, and reads the body text up
to the report appendix (the first empty paragraph with a page break before it). Paragraphs
are compared in a normal form: text of table rows joined by tabs with empty cells left out,
line breaks as "\\n", empty paragraphs dropped.

Without --expect the two texts are printed as JSON ({"accept": [...], "reject": [...]} per
file). With --expect (one JSON file of that shape per document), the texts are compared and
the first differences are printed; the exit code is 0 when every document matches, 1 when
one does not, 2 when LibreOffice cannot be run. Everything it starts is ended and everything
it creates is removed, also when the time limit expires.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid

import uno  # noqa: F401  (python3-uno)
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException
from com.sun.star.style.BreakType import PAGE_BEFORE


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def normal(text):
    text = text.replace("\r\n", "\n").replace("\r", "\n").replace("\u000b", "\n").replace("\u2029", "")
    cells = [c for c in text.split("\t") if c.strip()]
    return "\t".join(cells)


def body_paragraphs(doc):
    out = []
    items = doc.getText().createEnumeration()
    while items.hasMoreElements():
        item = items.nextElement()
        if item.supportsService("com.sun.star.text.TextTable"):
            rows = {}
            for name in item.getCellNames():
                row = int("".join(ch for ch in name if ch.isdigit()))
                rows.setdefault(row, []).append(item.getCellByName(name).getString())
            for row in sorted(rows):
                out.append("\t".join(rows[row]))
            continue
        text = item.getString()
        try:
            if text == "" and item.getPropertyValue("BreakType") == PAGE_BEFORE:
                break
        except Exception:
            pass
        out.append(text)
    return [p for p in (normal(t) for t in out) if p.strip()]


def texts(desktop, ctx, path, command):
    url = uno.systemPathToFileUrl(os.path.abspath(path))
    doc = desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
    try:
        smgr = ctx.ServiceManager
        dispatcher = smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
        frame = doc.getCurrentController().getFrame()
        dispatcher.executeDispatch(frame, command, "", 0, ())
        return body_paragraphs(doc)
    finally:
        doc.close(True)


def start_office(workdir, timeout, started):
    pipe = "docxrt_" + uuid.uuid4().hex
    profile = uno.systemPathToFileUrl(os.path.join(workdir, "profile"))
    office = shutil.which("soffice") or "/usr/bin/soffice"
    proc = subprocess.Popen(
        [office, "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
         "-env:UserInstallation=" + profile, "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
        env=dict(os.environ, TMPDIR=workdir, HOME=workdir))
    started.append(proc)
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
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    return proc, ctx, desktop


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


def differences(label, got, want):
    lines = []
    for i in range(max(len(got), len(want))):
        g = got[i] if i < len(got) else "<none>"
        w = want[i] if i < len(want) else "<none>"
        if g != w:
            lines.append("%s paragraph %d:\n  got:  %r\n  want: %r" % (label, i + 1, g, w))
            if len(lines) >= 5:
                break
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("docx", nargs="+")
    parser.add_argument("--expect", nargs="*", default=[])
    parser.add_argument("--timeout", type=int, default=150)
    args = parser.parse_args()
    if args.expect and len(args.expect) != len(args.docx):
        parser.error("--expect needs one file per document")

    workdir = tempfile.mkdtemp(prefix="semvora_lo_")
    started = []  # the office process, as soon as it exists
    desktop = None

    # A call into a hanging LibreOffice does not return to Python, so the time limit ends the
    # office itself; the pending call then fails and the clean-up below runs.
    expired = threading.Event()

    def watchdog():
        expired.set()
        for proc in started:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass

    timer = threading.Timer(args.timeout, watchdog)
    timer.daemon = True
    timer.start()
    status = 0
    try:
        _, ctx, desktop = start_office(workdir, args.timeout, started)
        if expired.is_set():
            raise TimeoutError()
        results = []
        for i, path in enumerate(args.docx):
            got = {"accept": texts(desktop, ctx, path, ".uno:AcceptAllTrackedChanges"),
                   "reject": texts(desktop, ctx, path, ".uno:RejectAllTrackedChanges")}
            if not args.expect:
                results.append({"file": path, **got})
                continue
            with open(args.expect[i], encoding="utf-8") as f:
                want = json.load(f)
            problems = []
            for side in ("accept", "reject"):
                expected = [p for p in (normal(t) for t in want[side]) if p.strip()]
                problems += differences(side, got[side], expected)
            if problems:
                status = 1
                print("%s: MISMATCH" % path)
                print("\n".join(problems))
            else:
                print("%s: ok (%d / %d paragraphs)" % (path, len(got["accept"]), len(got["reject"])))
        if results:
            json.dump(results, sys.stdout, ensure_ascii=False, indent=1)
            print()
    except Exception as e:  # LibreOffice missing, crashed or too slow
        reason = "time limit of %d s expired" % args.timeout if expired.is_set() else str(e)
        print("docx_roundtrip: %s" % reason, file=sys.stderr)
        status = 2
    finally:
        timer.cancel()
        stop_office(started[0] if started else None, desktop if not expired.is_set() else None)
        shutil.rmtree(workdir, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
