#!/usr/bin/python3
# The program as a screen reader meets it: on a private X server and session
# bus with the desktop's accessibility bus, the tree read over AT-SPI must show
# the named buttons, the forum check list, the topic grid as a table of the
# listed topics, the message text, and a press action that opens a dialog.
#
#   atspi_e2e.py MIRT MIRT_SEARCH ARCHIVE_FIXTURE
#
# Exit status: 0 passed, 1 failed, 77 skipped (no X server, bus or pyatspi).
import importlib.util
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# The whole run, program start to exit; the usual run takes a few seconds.
OVERALL_SECONDS = 40


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


def kill_group(proc):
    """Ends proc's process group (and so everything it started) and reaps proc."""
    if proc is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            break
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            try:
                os.killpg(proc.pid, 0)
            except ProcessLookupError:
                break
            proc.poll()
            time.sleep(0.05)
        else:
            continue
        break
    try:
        proc.wait(timeout=3)
    except subprocess.TimeoutExpired:
        pass


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def start_xvfb():
    """Starts Xvfb on a display number it picks itself; returns (proc, display)."""
    r, w = os.pipe()
    try:
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            start_new_session=True,
        )
    except OSError as e:
        os.close(r)
        os.close(w)
        skip("Xvfb does not start: %s" % e)
    os.close(w)
    number = b""
    deadline = time.monotonic() + 10
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([r], [], [], 0.2)
        if ready:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
    os.close(r)
    if not number.strip().isdigit():
        kill_group(proc)
        skip("Xvfb did not report a display within 10 s")
    return proc, ":" + number.strip().decode()


def outer(argv):
    if len(argv) != 4:
        print("usage: atspi_e2e.py MIRT MIRT_SEARCH ARCHIVE_FIXTURE", file=sys.stderr)
        return 2
    for tool in ("Xvfb", "dbus-run-session", "xdotool"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    if not os.access(BUS_LAUNCHER, os.X_OK):
        skip("the accessibility bus launcher (at-spi2-core) is not installed")
    if importlib.util.find_spec("pyatspi") is None:
        skip("python3-pyatspi is not installed for " + sys.executable)

    temp = tempfile.mkdtemp(prefix="mirt-atspi-")
    xvfb = session = None
    try:
        archive = os.path.join(temp, "archive")
        shutil.copytree(argv[3], archive)
        runtime = os.path.join(temp, "run")
        os.mkdir(runtime, 0o700)
        xvfb, display = start_xvfb()
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "QT_ACCESSIBILITY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                     "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"):
            env.pop(name, None)
        env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, HOME=temp, XDG_CONFIG_HOME=os.path.join(temp, "config"),
                   XDG_DATA_HOME=os.path.join(temp, "data"), GTK_A11Y="none")
        session = subprocess.Popen(
            ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inner", argv[1], argv[2], archive],
            env=env,
            start_new_session=True,
        )
        try:
            status = session.wait(timeout=OVERALL_SECONDS)
        except subprocess.TimeoutExpired:
            print("FAIL: the run took longer than %d s" % OVERALL_SECONDS)
            status = 1
        return status
    finally:
        groups = [p.pid for p in (session, xvfb) if p is not None]
        kill_group(session)
        kill_group(xvfb)
        left = [g for g in groups if group_alive(g)]
        shutil.rmtree(temp, ignore_errors=True)
        if left:
            print("FAIL: processes left running in groups %s" % left)
            sys.exit(1)


# ---- inside the private session bus ---------------------------------------

class Failed(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failed(what)
    print("ok: " + what)


def wait_for(what, fn, seconds=10):
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            last = fn()
            if last:
                return last
        except Exception as e:  # the tree may change under us while it builds
            last = e
        time.sleep(0.1)
    raise Failed("%s (waited %d s; last %r)" % (what, seconds, last))


def inner(argv):
    mirt, mirt_search, archive = argv
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    program = None
    try:
        try:
            import pyatspi
        except Exception as e:  # the bindings load but find no bus
            skip("pyatspi does not load: %s" % e)
        try:
            wait_for("the accessibility bus", lambda: pyatspi.Registry.getDesktop(0) is not None, 10)
        except Failed as e:
            skip(str(e))

        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        program = subprocess.Popen([mirt, "--folder", archive], env=env)
        return run_checks(pyatspi, program, mirt_search, archive)
    except Failed as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        for p in (program, launcher):
            if p is not None and p.poll() is None:
                p.kill()
                p.wait()


def find_all(node, pred, depth=0, out=None):
    out = [] if out is None else out
    if node is None or depth > 12:
        return out
    if pred(node):
        out.append(node)
    for i in range(node.childCount):
        find_all(node.getChildAtIndex(i), pred, depth + 1, out)
    return out


def role(node):
    return node.getRoleName()


def has_state(node, state):
    return node.getState().contains(state)


def tool_lines(mirt_search, archive, *args):
    out = subprocess.run([mirt_search, "--folder", archive, "--format=tsv", *args], capture_output=True, check=True,
                         env=dict(os.environ, LC_ALL="C.UTF-8")).stdout.decode("utf-8")
    return out


def press(pyatspi, node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("press" in [n.lower() for n in names], "%s offers a press action (%s)" % (node.name, names))
    action.doAction([n.lower() for n in names].index("press"))


def run_checks(pyatspi, program, mirt_search, archive):
    desktop = pyatspi.Registry.getDesktop(0)

    def app():
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.get_process_id() == program.pid:
                return a
        return None

    application = wait_for("the program on the accessibility bus", app)
    frame = wait_for("the main window", lambda: [c for c in application if c is not None and role(c) == "frame"])[0]
    check(frame.name == "MIRT v09.06.10", "the main window is a frame named by its title (%r)" % frame.name)

    # The buttons by name, each a push button with a press action.
    buttons = {b.name: b for b in find_all(frame, lambda n: role(n) == "push button")}
    for name in ("Find", "Info", "Exit", "Back", "Next", "Search", "Cfg", "Topic(s)", "Name", "Date", "Forum"):
        check(name in buttons, "push button %r is there" % name)
    check(buttons["Find"].description == "Search in Forums", "the Find button's tooltip is its description")
    check(not find_all(frame, lambda n: role(n) == "label" and n.childCount > 0), "no label holds other controls")
    wrap = [n for n in find_all(frame, lambda n: role(n) == "check box") if n.name == "Word wrap"]
    check(len(wrap) == 1, "the word wrap check box is there by name")
    # (Inside each, Qt's own box names itself by its current item, as Qt does on this desktop.)
    boxes = sorted(n.name for n in find_all(frame, lambda n: role(n) == "combo box"))
    check({"Search for", "Search in", "Search mode", "Search scope"} <= set(boxes),
          "the search boxes are combo boxes named for what they hold (%s)" % boxes)

    # The forum list: check boxes with the forum names and their marks.
    forums_out = tool_lines(mirt_search, archive, "forums").splitlines()
    forum_names = [line.split("\t")[1] for line in forums_out if line.strip()]
    # The items are the list's first children; a scroll bar may follow them.
    def items(n):
        return [n.getChildAtIndex(i).name for i in range(min(n.childCount, len(forum_names)))]
    lists = [n for n in find_all(frame, lambda n: role(n) == "list") if items(n) == forum_names]
    check(len(lists) == 1, "one list holds the forums %s" % forum_names)
    check(lists[0].name == "Forums", "the forum list is named (%r)" % lists[0].name)
    forum_list = lists[0]
    items = [forum_list.getChildAtIndex(i) for i in range(len(forum_names))]
    check(all(role(i) == "check box" for i in items), "the forums read as check boxes")
    check(all(has_state(i, pyatspi.STATE_CHECKED) for i in items), "every forum starts marked")
    toggle = items[1].queryAction()
    toggle.doAction([toggle.getName(i).lower() for i in range(toggle.nActions)].index("toggle"))
    wait_for("the second forum unmarked", lambda: not has_state(items[1], pyatspi.STATE_CHECKED))
    check(has_state(items[0], pyatspi.STATE_CHECKED), "the toggle action unmarked only its own forum")

    # Load the first forum as a keyboard user does: focus the list, a key.
    forum_list.queryComponent().grabFocus()
    wait_for("the forum list focused", lambda: has_state(forum_list, pyatspi.STATE_FOCUSED))
    subprocess.run(["xdotool", "key", "Home"], check=True)
    tables = wait_for("a table in the main window", lambda: find_all(frame, lambda n: role(n) == "table"))
    check(len(tables) == 1, "the topic grid is the one table")
    table = tables[0].queryTable()
    topics = [line.split("\t") for line in tool_lines(mirt_search, archive, "list", "1").splitlines() if line]
    wait_for("a row per topic of forum 1", lambda: table.nRows == len(topics))
    check(table.nColumns == 4, "the table has four columns")
    headers = [table.getColumnHeader(c).name if table.getColumnHeader(c) else None for c in range(4)]
    check(headers[1:] == ["Name", "Date", "Forum"] and headers[0] == "%d Topic(s)" % len(topics),
          "the columns are named as the sort headers (%s)" % headers)
    for r, record in enumerate(topics):
        cells = [table.getAccessibleAt(r, c).name for c in range(4)]
        # The date reads as the grid paints it, in its short form.
        month, day = record[2].split()[0][:3], record[2].split()[1].rstrip(",")
        check(cells[:2] == record[:2] and cells[2].startswith("%s %s," % (month, day)) and cells[3] == forum_names[0],
              "row %d reads %s" % (r, cells))
        check(role(table.getAccessibleAt(r, 0)) == "table cell", "row %d's cells are table cells" % r)

    # Selecting a row shows its message; the viewer's text is the message.
    check(table.addRowSelection(1), "a row can be selected through the table")
    check(table.isRowSelected(1), "the selected row reads as selected")
    viewers = find_all(frame, lambda n: role(n) == "text" and has_state(n, pyatspi.STATE_MULTI_LINE))
    check(len(viewers) == 1, "the message viewer is the one multi-line text")
    viewer = viewers[0].queryText()
    expected = tool_lines(mirt_search, archive, "show", "1", "1")
    wait_for("the viewer showing the selected topic", lambda: viewer.getText(0, -1) == expected)
    check(viewer.characterCount == len(expected), "the viewer counts %d characters" % len(expected))
    check(viewer.caretOffset == 0, "the caret reads at the message's start (%d)" % viewer.caretOffset)
    viewer.setCaretOffset(3)
    wait_for("the caret moved by the reader", lambda: viewer.caretOffset == 3)
    check(viewer.getCharacterExtents(3, pyatspi.DESKTOP_COORDS)[2] > 0, "a character has a rectangle")

    # Pressing Info opens the information dialog, read as a dialog.
    press(pyatspi, buttons["Info"])
    dialog = wait_for("the information dialog",
                      lambda: [c for c in application if c is not None and role(c) == "dialog"])[0]
    check(dialog.name == "Information", "the dialog reads with its title (%r)" % dialog.name)
    links = sorted(n.name for n in find_all(dialog, lambda n: role(n) == "link"))
    check(links == ["Click to visit Dusmere's online Forums...", "Click to visit my Dusmere webpage..."],
          "the dialog's two link labels read as links (%s)" % links)
    inside = {b.name: b for b in find_all(dialog, lambda n: role(n) == "push button")}
    check("Close" in inside, "the dialog's Close button is there (%s)" % sorted(inside))
    press(pyatspi, inside["Close"])
    wait_for("the dialog closed", lambda: not [c for c in application if c is not None and role(c) == "dialog"])

    # Cfg opens the configuration dialog: its check boxes, groups and buttons by name.
    press(pyatspi, buttons["Cfg"])
    dialog = wait_for("the configuration dialog",
                      lambda: [c for c in application if c is not None and role(c) == "dialog"])[0]
    check(dialog.name == "Configure...", "the dialog reads with its title (%r)" % dialog.name)
    checks = sorted(n.name for n in find_all(dialog, lambda n: role(n) == "check box"))
    check(checks == ["Ping when search is done", "Show Grid-lines  (Ctrl+G)", "Show tooltips", "Wordwrap  (Ctrl+W)"],
          "the dialog's check boxes by name (%s)" % checks)
    # Qt gives a group box the desktop's panel role.
    groups = sorted(n.name for n in find_all(dialog, lambda n: role(n) == "panel" and n.name))
    check(groups == ["Editor", "General"], "the dialog's groups (%s)" % groups)
    check(len(find_all(dialog, lambda n: role(n) == "combo box")) >= 2, "the font and size boxes are combo boxes")
    inside = {b.name: b for b in find_all(dialog, lambda n: role(n) == "push button")}
    check(sorted(inside) == ["Cancel", "Ok"], "the dialog's buttons (%s)" % sorted(inside))
    check(has_state(inside["Ok"], pyatspi.STATE_IS_DEFAULT), "Ok is the default button")
    press(pyatspi, inside["Cancel"])
    wait_for("the dialog closed", lambda: not [c for c in application if c is not None and role(c) == "dialog"])

    # Exit ends the program.
    press(pyatspi, buttons["Exit"])
    try:
        status = program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failed("the program did not end after Exit was pressed")
    check(status == 0, "the program ended by Exit with status 0")
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--inner":
        sys.exit(inner(sys.argv[2:]))
    sys.exit(outer(sys.argv))
