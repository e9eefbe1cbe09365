"""A private headless LibreOffice for the developer tools that read Word files through it (python3-uno).

    with Sitzung(timeout, "prefix_") as office:
        office.start()
        versions = office.fassungen(path, read)   # {"accept": read(doc), "reject": read(doc)}

The office runs with a fresh profile in a private temp folder (also its TMPDIR and HOME) and
only ever loads private copies of the inputs, so that no lock file lands beside them. The time
limit counts from entering the session: a call into a hanging LibreOffice does not return to
Python, so when it expires the office itself is killed, the pending call fails and `abgelaufen`
tells that the limit was the cause. Leaving the session ends everything it started and removes
everything it created.

A reading function defined at the top level of a tool's module runs inside the office (through
its Python script provider) and hands back its result as JSON: every call across the pipe costs
milliseconds, so walking a long document from outside takes minutes where inside it takes
seconds. Other reading functions, and every reading where the provider is not installed, run
here across the pipe.
"""
import hashlib
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import uuid

import uno  # noqa: F401  (python3-uno)
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

ACCEPT_ALL = ".uno:AcceptAllTrackedChanges"
REJECT_ALL = ".uno:RejectAllTrackedChanges"

# The script the office runs for a reading function: it imports the function's module from the
# copies of the tools beside it (its "pythonpath" folder) and answers with the result as JSON.
INNEN_SKRIPT = """import importlib
import json


def lesen(doc, modul, name):
    return json.dumps(getattr(importlib.import_module(modul), name)(doc))


g_exportedScripts = (lesen,)
"""
INNEN_URL = "vnd.sun.star.script:semvora_innen.py$lesen?language=Python&location=user"


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def table_rows(table, cell_text):
    """The rows of a text table in order, each the list of cell_text(text) of its cells left to right."""
    rows = {}
    for name in table.getCellNames():
        letters = "".join(ch for ch in name if ch.isalpha())
        row = int("".join(ch for ch in name if ch.isdigit()))
        rows.setdefault(row, []).append((len(letters), letters, cell_text(table.getCellByName(name).getString())))
    return [[cell[2] for cell in sorted(rows[row])] for row in sorted(rows)]


def body(doc, cell_text=lambda text: text):
    """The body of a text document in order: ("row", cells) for every table row (see table_rows)
    and ("paragraph", item) for every other element. Headers, footers, notes and frames are not
    part of it."""
    items = doc.getText().createEnumeration()
    while items.hasMoreElements():
        item = items.nextElement()
        if item.supportsService("com.sun.star.text.TextTable"):
            for cells in table_rows(item, cell_text):
                yield "row", cells
        else:
            yield "paragraph", item


def ist_markenkopf(cells):
    """The first row of the brand header that opens the report appendix (mark and "powered by")."""
    return len(cells) >= 2 and cells[0].strip().startswith("Semvora") and cells[-1].strip().startswith("powered by")


def bis_anhang(doc):
    """The body (as body() gives it) up to the report appendix. Where the brand header's first
    row stands, the appendix opens there (a Word package that keeps its own last section, whose
    content may hold empty paragraphs with page breaks of its own); otherwise at the first empty
    paragraph with a page break before it."""
    from com.sun.star.style.BreakType import PAGE_BEFORE

    teile = list(body(doc))
    for i, (kind, item) in enumerate(teile):
        if kind == "row" and ist_markenkopf(item):
            return teile[:i]
    for i, (kind, item) in enumerate(teile):
        if kind == "row":
            continue
        try:
            if item.getString() == "" and item.getPropertyValue("BreakType") == PAGE_BEFORE:
                return teile[:i]
        except Exception:
            pass
    return teile


def _kill(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def single_office_pipe(profile_url):
    """The name of the single-instance pipe of an office on that profile, the URL spelled as the
    office spells it: the MD5 digest of its UTF-16 code units, each byte in hex without a leading zero."""
    digest = hashlib.md5(profile_url.encode("utf-16-le")).digest()
    return "SingleOfficeIPC_" + "".join("%x" % b for b in digest)


def _remove_pipe(name):
    # A killed office leaves its pipes behind in the system temp folder (it ignores TMPDIR there):
    # removed only when still a socket of this user.
    path = "/tmp/OSL_PIPE_%d_%s" % (os.getuid(), name)
    try:
        st = os.lstat(path)
        if stat.S_ISSOCK(st.st_mode) and st.st_uid == os.geteuid():
            os.unlink(path)
    except OSError:
        pass


class Sitzung:
    def __init__(self, timeout, pipe_prefix):
        self.timeout = timeout
        self.pipe_prefix = pipe_prefix
        self.workdir = None
        self.proc = self.ctx = self.desktop = None
        self.pipes = []
        self._started = []  # every office process, as soon as it exists, for the time limit
        self._expired = threading.Event()
        self._timer = None
        self._copies = 0
        self._innen = None  # the office's reading script, once it answered

    def __enter__(self):
        self.workdir = tempfile.mkdtemp(prefix="semvora_lo_")
        self._timer = threading.Timer(self.timeout, self._watchdog)
        self._timer.daemon = True
        self._timer.start()
        return self

    def __exit__(self, *exc):
        self._timer.cancel()
        self.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)
        return False

    def _watchdog(self):
        self._expired.set()
        for proc in self._started:
            if proc.returncode is None:
                _kill(proc)

    def abgelaufen(self):
        return self._expired.is_set()

    def grund(self, error):
        """What to report for an error that ended the session."""
        return "time limit of %d s expired" % self.timeout if self.abgelaufen() else str(error)

    def start(self):
        """Starts the office and connects to it; raises when it does not come up."""
        pipe = self.pipe_prefix + uuid.uuid4().hex
        profile = uno.systemPathToFileUrl(os.path.join(self.workdir, "profile"))
        self.pipes = [pipe, single_office_pipe(profile)]
        office = shutil.which("soffice") or "/usr/bin/soffice"
        self.proc = subprocess.Popen(
            [office, "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
             "-env:UserInstallation=" + profile, "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
            env=dict(os.environ, TMPDIR=self.workdir, HOME=self.workdir))
        self._started.append(self.proc)
        if self.abgelaufen():
            raise TimeoutError()
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + min(self.timeout, 60)
        while True:
            try:
                self.ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except NoConnectException:
                if self.proc.poll() is not None or time.time() > deadline:
                    raise RuntimeError("LibreOffice did not start")
                time.sleep(0.25)
        self.desktop = self.ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", self.ctx)
        if self.abgelaufen():
            raise TimeoutError()
        self._innen_einrichten()

    def _innen_einrichten(self):
        """Puts the reading script and copies of the tools into the profile's script folder and
        asks the office for it; without the Python script provider readings stay outside."""
        self._innen = None
        ordner = os.path.join(self.workdir, "profile", "user", "Scripts", "python")
        pfad = os.path.join(ordner, "pythonpath")
        os.makedirs(pfad, exist_ok=True)
        with open(os.path.join(ordner, "semvora_innen.py"), "w", encoding="utf-8") as f:
            f.write(INNEN_SKRIPT)
        werkzeuge = os.path.dirname(os.path.abspath(__file__))
        for name in os.listdir(werkzeuge):
            if name.endswith(".py"):
                shutil.copyfile(os.path.join(werkzeuge, name), os.path.join(pfad, name))
        haupt = sys.modules.get("__main__")
        if haupt is not None and getattr(haupt, "__file__", None):
            shutil.copyfile(haupt.__file__, os.path.join(pfad, self._modulname(haupt) + ".py"))
        try:
            fabrik = self.ctx.ServiceManager.createInstanceWithContext(
                "com.sun.star.script.provider.MasterScriptProviderFactory", self.ctx)
            self._innen = fabrik.createScriptProvider("").getScript(INNEN_URL)
        except Exception:
            self._innen = None

    @staticmethod
    def _modulname(modul):
        """The name the module is imported by inside the office (a tool run as a program by its file's)."""
        if modul.__name__ != "__main__":
            return modul.__name__
        return os.path.splitext(os.path.basename(modul.__file__))[0]

    def _drinnen(self, read, doc):
        """(True, result) when read ran inside the office, (False, None) when it cannot."""
        modul = sys.modules.get(getattr(read, "__module__", None) or "")
        name = getattr(read, "__name__", "")
        if self._innen is None or modul is None or getattr(modul, name, None) is not read:
            return False, None
        antwort = self._innen.invoke((doc, self._modulname(modul), name), (), ())
        return True, json.loads(antwort[0])

    def stop(self):
        """Ends the office (asked first, unless the time limit already killed it)."""
        if self.desktop is not None and not self.abgelaufen():
            try:
                self.desktop.terminate()
            except Exception:
                pass
        if self.proc is not None:
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
            _kill(self.proc)
            self.proc.wait()
        for pipe in self.pipes:
            _remove_pipe(pipe)
        self.pipes = []
        self.proc = self.ctx = self.desktop = self._innen = None

    def restart(self):
        self.stop()
        self.start()

    def fassungen(self, path, read, felder=False):
        """{"accept": read(doc), "reject": read(doc)} for the file at path with all tracked changes
        accepted and with all rejected; raises when LibreOffice cannot load it. With felder every
        field is computed anew before reading: LibreOffice computes a field that rejecting puts
        back, and cross-references anew once accepting or rejecting changed the document, while it
        shows an untouched file's fields as last saved; so both sides of a comparison are read
        with their fields computed."""
        copy = os.path.join(self.workdir, "input%d.docx" % self._copies)
        self._copies += 1
        shutil.copyfile(path, copy)
        return {"accept": self._text(copy, ACCEPT_ALL, read, felder), "reject": self._text(copy, REJECT_ALL, read, felder)}

    def fassung(self, path, seite, read, felder=False):
        """read(doc) for the file at path with all tracked changes accepted (seite "accept") or
        all rejected ("reject"), one side alone: a caller that must tell which of the two the
        office died on asks for each in turn."""
        copy = os.path.join(self.workdir, "input%d.docx" % self._copies)
        self._copies += 1
        shutil.copyfile(path, copy)
        return self._text(copy, ACCEPT_ALL if seite == "accept" else REJECT_ALL, read, felder)

    def lesen(self, path, read, felder=False):
        """read(doc) for the file at path as it is (with felder its fields computed anew, see
        fassungen); raises when LibreOffice cannot load it."""
        copy = os.path.join(self.workdir, "input%d.docx" % self._copies)
        self._copies += 1
        shutil.copyfile(path, copy)
        return self._text(copy, None, read, felder)

    def _text(self, path, command, read, felder=False):
        url = uno.systemPathToFileUrl(os.path.abspath(path))
        doc = self.desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
        if doc is None:
            raise RuntimeError("cannot load")
        try:
            if command:
                dispatcher = self.ctx.ServiceManager.createInstanceWithContext(
                    "com.sun.star.frame.DispatchHelper", self.ctx)
                frame = doc.getCurrentController().getFrame()
                dispatcher.executeDispatch(frame, command, "", 0, ())
            if felder:
                doc.getTextFields().refresh()
            drinnen, ergebnis = self._drinnen(read, doc)
            return ergebnis if drinnen else read(doc)
        finally:
            doc.close(True)
