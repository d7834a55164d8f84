#!/usr/bin/env python3
"""End-to-end tests of the `pipetask` executable.

Each case runs the built executable as a user would. Cases named echo_* load the stand-in
plug-in (tests/host/echo_plugin.c), which speaks the module boundary without running scripts,
so they test the host itself: formats, sources, events, log lines, send functions, exit codes.
Cases named script_* load the real libpipetask.so and run the scripts of examples/; when that
plug-in cannot run a trivial script they fail at once with the reason.

    e2e.py --list
    e2e.py --pipetask build/pipetask --echo-plugin build/.../pt_echo_plugin.so \
           --source-dir . CASE
"""
import argparse
import json
import math
import os
import pty
import pwd
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


class Skip(Exception):
    """A case whose optional dependency (a broker, a packaging tool) is not installed."""


class Ctx:
    def __init__(self, args):
        self.pipetask = args.pipetask
        self.echo = args.echo_plugin
        self.src = args.source_dir
        self.real_plugin = os.path.join(os.path.dirname(args.pipetask), "libpipetask.so")
        self.tmp = tempfile.mkdtemp(prefix="pipetask-e2e-")
        # The folders where the host could leave files; every run sees these, and cases
        # check that they stay empty.
        self.tmpdir = os.path.join(self.tmp, "tmpdir")
        self.rundir = os.path.join(self.tmp, "rundir")
        self.home = os.path.join(self.tmp, "home")
        for d in (self.tmpdir, self.rundir, self.home):
            os.mkdir(d)
        self.env = dict(os.environ, TMPDIR=self.tmpdir, XDG_RUNTIME_DIR=self.rundir,
                        HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        self.brokers = []  # stopped when the case ends, whatever its outcome

    def close(self, passed):
        """Stops the case's brokers; removes its folder unless the case failed (kept for a look)."""
        for b in self.brokers:
            b.stop()
        if passed:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def no_leftovers(self, what=""):
        for d in (self.tmpdir, self.rundir, self.home):
            left = []
            for root, dirs, files in os.walk(d):
                left += [os.path.join(root, n) for n in dirs + files]
            if left:
                raise AssertionError(f"{what}: files left behind: {left}")

    def popen(self, *args, plugin="echo", **kw):
        cmd = [self.pipetask] + list(args)
        if plugin == "echo":
            cmd += ["--plugin", self.echo]
        return subprocess.Popen(cmd, env=self.env, **kw)

    def path(self, name, content=None):
        p = os.path.join(self.tmp, name)
        if content is not None:
            mode = "wb" if isinstance(content, bytes) else "w"
            with open(p, mode) as f:
                f.write(content)
        return p

    def script(self, text="begin end.\n", name="s.pas"):
        return self.path(name, text)

    def run(self, *args, input=None, plugin="echo", timeout=30, exe=None):
        cmd = [exe or self.pipetask] + list(args)
        if plugin == "echo" and args and args[0] == "run":
            cmd += ["--plugin", self.echo]
        p = subprocess.run(cmd, input=input, capture_output=True, timeout=timeout, env=self.env)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def echo_run(self, data, *extra, fmt=None, script=None):
        inp = self.path("in.txt", data)
        args = ["run", "--script", script or self.script(), "--input", inp]
        if fmt:
            args += ["--format", fmt]
        return self.run(*args, *extra)


def eq(actual, expected, what=""):
    if actual != expected:
        raise AssertionError(f"{what}\n--- expected:\n{expected!r}\n--- actual:\n{actual!r}")


def contains(text, part, what=""):
    if part not in text:
        raise AssertionError(f"{what}: {part!r} not found in:\n{text}")


def lines_of(text):
    return [l for l in text.split("\n") if l]


# ---- formats and files ------------------------------------------------------------------

@case
def echo_jsonl_file(c):
    data = ('{"t":21.5,"unit":"C","n":7}\n'
            '[{"a":1},{"a":2,"b":null}]\n'
            '\n'
            '{"broken":\n'
            '42\n'
            '{"big":3000000000,"s":"caf\\u00e9"}\n')
    rc, out, err = c.echo_run(data)
    eq(rc, 4, err)  # finished, with lines skipped
    eq(out, '{"t":21.5,"unit":"C","n":7}\n{"a":1}\n{"a":2,"b":null}\n'
            '{"big":3000000000,"s":"caf\u00e9"}\n')
    contains(err, "in.txt:4: skipped: invalid JSON")
    contains(err, "in.txt:5: skipped: expected a JSON object or an array of objects")


@case
def echo_csv_file(c):
    data = "name,temp,ok\nprobe,21.5,1\n\"x,y\",\"7\",\n short \n"
    rc, out, err = c.echo_run(data, fmt="csv")
    eq(rc, 4, err)
    eq(out, 'name,temp,ok\nprobe,21.5,1\n"x,y","7",\n')
    contains(err, "in.txt:4: skipped: expected 3 fields, found 1")
    rc, out, err = c.echo_run(data, "--output-format", "jsonl", fmt="csv")
    eq(out, '{"name":"probe","temp":21.5,"ok":1}\n{"name":"x,y","temp":"7","ok":null}\n')


@case
def echo_raw_file_and_garbage(c):
    data = b"t=21.5 h=40\r\n\xff\xfe binary\nlast line without break"
    rc, out, err = c.echo_run(data, fmt="raw")
    eq(rc, 4, err)
    eq(out, "t=21.5 h=40\nlast line without break\n")
    contains(err, "in.txt:2: skipped: invalid UTF-8 at column 1")


@case
def echo_long_lines_are_skipped(c):
    data = '{"a":1}\n{"pad":"' + "x" * 5000 + '"}\n{"a":3}\n'
    rc, out, err = c.echo_run(data, "--max-line", "100")
    eq(rc, 4, err)
    eq(out, '{"a":1}\n{"a":3}\n')
    contains(err, "in.txt:2: skipped: the line is longer than the limit")


@case
def echo_standard_input_and_output_file(c):
    outp = c.path("out.jsonl")
    rc, out, err = c.run("run", "--script", c.script(), "--output", outp,
                         input=b'{"x":1}\n{"x":2}')
    eq(rc, 0, err)
    eq(out, "")
    eq(open(outp).read(), '{"x":1}\n{"x":2}\n')


# ---- events, log lines, send functions ---------------------------------------------------

@case
def echo_events_and_log_lines(c):
    data = ('{"v":1,"event":"overheat"}\n'
            '{"v":2,"log":"hello log"}\n'
            '{"v":3,"queue":"waited line"}\n'
            '{"v":4,"discard":true}\n')
    rc, out, err = c.echo_run(data)
    eq(rc, 0, err)
    eq(lines_of(out), ['{"v":1,"event":"overheat"}', '{"v":2,"log":"hello log"}',
                       '{"v":3,"queue":"waited line"}'])
    contains(err, '{"event":"OVERHEAT","n":1}')
    contains(err, "info: Echo. hello log")
    contains(err, "info: Echo. waited line")   # fetched with GetLogEx after 0x0711
    contains(err, "info: Echo. discarded")
    contains(err, 'info: Echo. "Echo" script has been compiled successfully')
    # Quiet: information lines (sent directly or waited for) are left out, errors stay
    # with their position, and the error still fails the run.
    rc, out, err = c.echo_run(data + '{"v":5,"error":"bad row"}\n', "-q")
    eq(rc, 4, err)
    eq(len(lines_of(out)), 3)
    contains(err, '{"event":"OVERHEAT","n":1}')
    contains(err, ":5: error: Echo. bad row")
    if "info:" in err:
        raise AssertionError("information line under -q:\n" + err)
    # Events to a file of their own, and none on standard error then.
    ev = c.path("events.jsonl")
    rc, out, err = c.echo_run(data, "--events", ev)
    eq(rc, 0, err)
    eq(open(ev).read(), '{"event":"OVERHEAT","n":1}\n')
    if "OVERHEAT" in err:
        raise AssertionError("event also on standard error:\n" + err)


@case
def echo_many_events_are_all_delivered(c):
    data = "".join('{"i":%d,"event":"tick"}\n' % i for i in range(500))
    ev = c.path("events.jsonl")
    rc, out, err = c.echo_run(data, "--events", ev)
    eq(rc, 0, err)
    eq(len(lines_of(open(ev).read())), 500)


@case
def echo_reply_file_for_file_sources(c):
    data = '{"send":"ping\\n"}\n{"byte":300}\n{"send":"x"}\n'
    rep = c.path("reply.bin")
    rc, out, err = c.echo_run(data, "--reply", rep)
    eq(rc, 0, err)
    eq(open(rep, "rb").read(), b"ping\n,x")  # SendByte passes the low 8 bits: 300 -> 44
    contains(err, "info: Echo. sent 1")
    # Without --reply the bytes are dropped and the script sees failure.
    rc, out, err = c.echo_run(data)
    contains(err, "info: Echo. sent 0")


@case
def echo_failed_packets_and_stats(c):
    data = '{"a":1}\n{"fail":1}\n[{"a":2},{"discard":1}]\n{oops\n'
    rc, out, err = c.echo_run(data, "--stats")
    eq(rc, 4, err)
    eq(out, '{"a":1}\n{"a":2}\n')
    contains(err, "stats: 3 packets, 4 rows in, 2 rows out")
    contains(err, "1 malformed lines skipped, 1 packets failed")
    contains(err, "rows/s")


@case
def echo_compile_error_exits_1(c):
    s = c.script("begin COMPILE-ERROR end.\n")
    rc, out, err = c.run("run", "--script", s, input=b'{"a":1}\n')
    eq(rc, 1, err)
    eq(out, "")
    contains(err, "error: Echo. 3:7: ';' expected")
    contains(err, "pipetask: the script does not compile")


# ---- exit codes, positions, signals, pipes, leftovers ------------------------------------

@case
def echo_exit_codes_tell_what_happened(c):
    last = lambda err: lines_of(err)[-1]
    table = [
        ('{"a":1}\n{"b":2}\n', 0, None),
        ('{"a":1}\n{"fail":1}\n{"fail":1}\n', 4,
         "pipetask: finished with 2 packets failed at run time and 0 input lines skipped"),
        ('{"a":1}\n{"error":"boom"}\n', 4,
         "pipetask: finished with 1 packet failed at run time and 0 input lines skipped"),
        ('oops\n{"a":1}\n', 4,
         "pipetask: finished with 0 packets failed at run time and 1 input line skipped"),
    ]
    for data, code, tail in table:
        rc, out, err = c.echo_run(data)
        eq(rc, code, f"{data!r}: {err}")
        if tail:
            eq(last(err), tail, data)
    c.no_leftovers("after runs")


@case
def echo_errors_name_the_input_line_and_repeats_collapse(c):
    data = '{"a":1}\n' + '{"error":"Division by zero"}\n' * 1000 + '{"error":"other"}\n{"x":1}\n'
    rc, out, err = c.echo_run(data)
    eq(rc, 4, err)
    err = err.replace(c.tmp + "/", "")
    eq(out, '{"a":1}\n{"x":1}\n')
    errs = [l for l in lines_of(err) if "error:" in l or "repeated" in l]
    eq(errs, ["in.txt:2: error: Echo. Division by zero",
              "in.txt:1001: ... repeated 999 times",
              "in.txt:1002: error: Echo. other"])
    # Malformed lines collapse the same way; different reasons stay apart.
    rc, out, err = c.echo_run("x\n" * 500 + "[1]\n")
    eq(rc, 4, err)
    err = err.replace(c.tmp + "/", "")
    skipped = [l for l in lines_of(err) if l.startswith("in.txt:")]
    eq(len(skipped), 3, err)
    contains(skipped[0], "in.txt:1: skipped: invalid JSON")
    eq(skipped[1], "in.txt:500: ... repeated 499 times")
    contains(skipped[2], "in.txt:501: skipped: element 0 of the array is not an object")


def wait_for_lines(stream, n, timeout=20):
    """Reads (unbuffered) until n lines arrived; answers them."""
    fd = stream.fileno()
    buf = b""
    deadline = time.time() + timeout
    while buf.count(b"\n") < n and time.time() < deadline:
        r, _, _ = select.select([fd], [], [], 0.5)
        if r:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            buf += chunk
    return buf.decode().splitlines()


@case
def echo_signals_finish_the_packet_and_clean_up(c):
    for sig, code in [(signal.SIGINT, 130), (signal.SIGTERM, 143)]:
        p = c.popen("run", "--script", c.script(), "--stats=json", stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            p.stdin.write(b'{"n":1}\n{"n":2}\n')
            p.stdin.flush()
            eq(len(wait_for_lines(p.stdout, 2)), 2, "rows before the signal")
            # A packet in hand when the signal comes is finished and written.
            p.stdin.write(b'{"sleep":400,"n":3}\n')
            p.stdin.flush()
            time.sleep(0.15)
            p.send_signal(sig)
            out, err = p.communicate(timeout=20)
        finally:
            if p.poll() is None:
                p.kill()
        err = err.decode()
        eq(p.returncode, code, err)
        eq(lines_of(out.decode()), ['{"sleep":400,"n":3}'])
        contains(err, "info: Echo. unloading")           # UNLOAD was sent
        stats = json.loads(lines_of(err)[-1])
        eq((stats["packets"], stats["rows_out"]), (3, 3))
        c.no_leftovers(f"after {sig.name}")


@case
def echo_second_sigint_ends_at_once(c):
    p = c.popen("run", "--script", c.script(), stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        p.stdin.write(b'{"sleep":20000}\n')
        p.stdin.flush()
        time.sleep(0.5)
        p.send_signal(signal.SIGINT)
        time.sleep(0.2)
        p.send_signal(signal.SIGINT)
        p.communicate(timeout=5)  # well before the packet in hand would end
    finally:
        if p.poll() is None:
            p.kill()
    eq(p.returncode, 130)
    c.no_leftovers("after a second SIGINT")


@case
def echo_closed_output_ends_quietly(c):
    data = "".join('{"i":%d,"pad":"%s"}\n' % (i, "x" * 100) for i in range(100000))
    inp = c.path("big.jsonl", data)
    p = c.popen("run", "--script", c.script(), "--input", inp,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = p.stdout.readline()
    p.stdout.close()  # like `| head -1`
    err = p.stderr.read().decode()
    p.wait(timeout=30)
    contains(first.decode(), '"i":0')
    eq(p.returncode, 0, err)
    if "Broken pipe" in err or "cannot write" in err:
        raise AssertionError("a closed output was reported:\n" + err)
    c.no_leftovers("after a closed output")


@case
def echo_inline_script_and_script_from_stdin(c):
    # -e hands the text to the plug-in as the configured script.
    rc, out, err = c.run("run", "-e", "begin COMPILE-ERROR end.", input=b'{"a":1}\n')
    eq(rc, 1, err)
    rc, out, err = c.run("run", "-e", "begin end.", "-l", "JScript", "-q", input=b'{"a":1}\n')
    eq((rc, out), (0, '{"a":1}\n'), err)
    rc, out, err = c.run("run", "-e", "x", "-l", "Cobol", input=b"")
    eq(rc, 2, err)
    # --script - reads the script from standard input; the data comes from --input.
    inp = c.path("d.jsonl", '{"a":1}\n')
    rc, out, err = c.run("run", "--script", "-", "-i", inp, input=b"begin COMPILE-ERROR end.\n")
    # (PascalScript unless --language says otherwise, as for -e)
    eq(rc, 1, err)
    rc, out, err = c.run("run", "-s", "-", "-i", inp, input=b"begin end.\n")
    eq((rc, out), (0, '{"a":1}\n'), err)
    c.no_leftovers()


@case
def script_inline_expression(c):
    need_script_runtime(c)
    # A PascalScript text without a main block is the body of one; a full program stays as is.
    for text in ("SetVariable('f', GetVariable('c') * 1.8 + 32);",
                 "begin SetVariable('f', GetVariable('c') * 1.8 + 32) END.  "):
        rc, out, err = c.run("run", "-q", "-e", text, input=b'{"c":21.5}\n', plugin=None)
        eq((rc, out), (0, '{"c":21.5,"f":70.7}\n'), err)
    c.no_leftovers()


def rows_come_out_as(c, script, lines, want):
    """Runs the inline script over the JSON lines: the rows out must be `want`, in order."""
    rc, out, err = c.run("run", "-q", "-e", script, input=("\n".join(lines) + "\n").encode(),
                         plugin=None)
    eq(rc, 0, err)
    got = lines_of(out)
    eq(len(got), len(want))
    for n, (g, w) in enumerate(zip(got, want)):
        eq(g, w, f"row {n + 1}")


@case
def script_rows_of_changing_shapes(c):
    need_script_runtime(c)
    # Packets of changing names, counts and rows in turn, read ahead by the reading thread
    # into lists whose items are reused: every row comes out as it went in plus the script's
    # item, in order, with nothing left over from the packet before.
    shapes = [lambda i: {"a": i, "b": "x"}, lambda i: {"a": i},
              lambda i: {"b": "y\u00e9", "a": i, "c": True},
              lambda i: [{"a": i}, {"b": 2, "c": None}, {}], lambda i: {"z": 1.5}, lambda i: {},
              lambda i: {"A": i, "a": -i}]
    lines, want = [], []
    for i in range(30000):
        v = shapes[i * 7 % 11 % len(shapes)](i)
        lines.append(json.dumps(v, separators=(",", ":"), ensure_ascii=False))
        for row in (v if isinstance(v, list) else [v]):
            if not row:
                continue  # the plug-in runs no script on a row without items
            want.append(json.dumps({**row, "k": 1}, separators=(",", ":"), ensure_ascii=False))
    rows_come_out_as(c, "SetVariable('k', 1);", lines, want)


@case
def script_array_values_keep_their_place(c):
    need_script_runtime(c)
    # Rows are copied for the writing thread, but an array is shared by reference: its rows
    # are written by the thread that runs packets, after every row before them.
    script = ("var a: Variant; begin if GetVariable('n') mod 700 = 0 then begin "
              "a := VarArrayCreate([0, 2], 12); a[0] := GetVariable('n'); a[1] := 'a'; "
              "a[2] := 2.5; SetVariable('x', a); end; SetVariable('t', 'row'); end.")
    lines, want = [], []
    for i in range(20000):
        lines.append('{"n":%d}' % i)
        extra = ',"x":[%d,"a",2.5]' % i if i % 700 == 0 else ""
        want.append('{"n":%d%s,"t":"row"}' % (i, extra))
    rows_come_out_as(c, script, lines, want)


@case
def script_rows_of_ten_thousand_items(c):
    need_script_runtime(c)
    # Rows far larger than the blocks that carry rows to the writing thread, between small
    # ones: every item comes out, in order.
    lines, want = [], []
    for i in range(40):
        width = 10000 if i % 10 == 3 else 3
        row = {("f%d" % k): (k if k % 2 else "t%d" % k) for k in range(width)}
        row["n"] = i
        lines.append(json.dumps(row, separators=(",", ":")))
        want.append(json.dumps({**row, "k": 1}, separators=(",", ":")))
    rows_come_out_as(c, "SetVariable('k', 1);", lines, want)


@case
def configure_without_a_display_fails_at_once(c):
    need_script_runtime(c)
    # The dialog cannot appear: one line says why, the file keeps its configuration, and the
    # command ends at once with exit code 3.
    env = {k: v for k, v in c.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    # Likewise with the dialog asked for in German.
    for extra in ([], ["--ui-language", "DE"]):
        ini = c.path("cfg.ini", "[Probe.Common]\r\nScript=begin end.\r\nLanguage=0\r\n")
        p = subprocess.run([c.pipetask, "configure", "--config", ini, "--section", "Probe"] + extra,
                           capture_output=True, timeout=30, env=env)
        err = p.stderr.decode()
        eq(p.returncode, 3, err)
        eq(len([l for l in lines_of(err) if "options dialog cannot be shown" in l]), 1, err)
        contains(err, "no display")
        eq(open(ini, newline="").read(), "[Probe.Common]\r\nScript=begin end.\r\nLanguage=0\r\n")


@case
def echo_several_inputs_in_order_with_short_options(c):
    a = c.path("a.csv", "x,y\n1,2\n3,4\n")
    b = c.path("b.csv", "y,x\n5,6\nbad,\"\n")  # its own header; a broken last line
    outp = c.path("out.csv")
    rc, out, err = c.run("run", "-s", c.script(), "-i", a, "-i", b, "-f", "csv",
                         "-o", outp, "-q", "--stats=json")
    eq(rc, 4, err)
    eq(open(outp).read(), "x,y\n1,2\n3,4\n6,5\n")
    contains(err, b + ":3: skipped:")
    stats = json.loads([l for l in lines_of(err) if l.startswith("{")][0])
    eq((stats["packets"], stats["rows_out"], stats["malformed_lines"]), (3, 3, 1))
    if "info:" in err:
        raise AssertionError("-q left information lines:\n" + err)


@case
def script_runtime_errors_are_counted_and_located(c):
    need_script_runtime(c)
    inp = c.path("d.jsonl", "".join('{"a":%d}\n' % (i % 4) for i in range(1, 401)))
    rc, out, err = c.run("run", "-e", "begin SetVariable('b', 12 div GetVariable('a')); end.",
                         "-i", inp, "-q", plugin=None)
    eq(rc, 4, err)
    err = err.replace(c.tmp + "/", "")
    eq(len(lines_of(out)), 300)
    errs = lines_of(err)
    # Every fourth row divides by zero: each failure is reported with its line (they are
    # not consecutive duplicates of each other only when the position differs, which is why
    # the text is compared without it).
    contains(errs[0], "d.jsonl:4: error: ")
    contains(errs[0], "Division by zero")
    eq(errs[1], "d.jsonl:400: ... repeated 99 times")
    eq(errs[-1], "pipetask: finished with 100 packets failed at run time and 0 input lines skipped")
    c.no_leftovers()

# ---- TCP and serial ----------------------------------------------------------------------

def recv_until(sock, n, timeout=10):
    sock.settimeout(timeout)
    got = b""
    while len(got) < n:
        chunk = sock.recv(4096)
        if not chunk:
            break
        got += chunk
    return got


@case
def echo_tcp_connect_with_replies(c):
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    port = srv.getsockname()[1]
    got = {}

    def serve():
        conn, _ = srv.accept()
        conn.sendall(b'{"n":1,"send":"hello"}\n{"n":2}\n')
        got["reply"] = recv_until(conn, 5)
        conn.sendall(b'{"n":3}\n{"n":4,"cut')  # the peer goes away in the middle of a line
        conn.close()

    t = threading.Thread(target=serve)
    t.start()
    rc, out, err = c.run("run", "--script", c.script(), "--input", f"tcp://127.0.0.1:{port}")
    t.join()
    eq(rc, 4, err)  # the cut line counts as skipped
    eq(got["reply"], b"hello")
    eq(lines_of(out), ['{"n":1,"send":"hello"}', '{"n":2}', '{"n":3}'])
    contains(err, f"tcp://127.0.0.1:{port}:4: skipped: the input ended in the middle of the line")


@case
def echo_tcp_listen(c):
    p = subprocess.Popen([c.pipetask, "run", "--script", c.script(), "--plugin", c.echo,
                          "--input", "tcp-listen://127.0.0.1:0"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = p.stderr.readline().decode()
        while line and "listening on" not in line:
            line = p.stderr.readline().decode()
        contains(line, "info: listening on tcp://127.0.0.1:")
        port = int(line.strip().rsplit(":", 1)[1])
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(b'{"send":"pong"}\n')
        eq(recv_until(s, 4), b"pong")
        s.sendall(b'{"last":true}\n')
        s.close()
        out, err = p.communicate(timeout=20)
    finally:
        if p.poll() is None:
            p.kill()
    eq(p.returncode, 0, err.decode())
    eq(lines_of(out.decode()), ['{"send":"pong"}', '{"last":true}'])


def wait_until_open(p, path, timeout=20):
    """Waits until process p holds path open (a slow build may take a while to get there)."""
    deadline = time.time() + timeout
    while time.time() < deadline and p.poll() is None:
        try:
            for fd in os.listdir(f"/proc/{p.pid}/fd"):
                try:
                    if os.readlink(f"/proc/{p.pid}/fd/{fd}") == path:
                        time.sleep(0.2)  # and configured it
                        return
                except OSError:
                    pass
        except OSError:
            pass
        time.sleep(0.02)


@case
def echo_serial_on_a_pseudo_terminal(c):
    master, slave = pty.openpty()
    tty.setraw(slave)
    name = os.ttyname(slave)
    p = subprocess.Popen([c.pipetask, "run", "--script", c.script(), "--plugin", c.echo,
                          "--input", f"serial:{name}?baud=115200", "--format", "raw"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        wait_until_open(p, name)
        os.close(slave)
        os.write(master, b"t=1\nt=2\n")
        # The raw row has DATA only; a reply needs a jsonl "send" item, so check rows here.
        deadline = time.time() + 10
        os.write(master, b"t=3\n")
        time.sleep(0.3)
        os.close(master)  # hang-up: the serial input ends
        out, err = p.communicate(timeout=max(1, deadline - time.time()))
    finally:
        if p.poll() is None:
            p.kill()
    eq(p.returncode, 0, err.decode())
    eq(lines_of(out.decode()), ["t=1", "t=2", "t=3"])


@case
def echo_serial_replies_reach_the_device(c):
    master, slave = pty.openpty()
    tty.setraw(slave)
    name = os.ttyname(slave)
    p = subprocess.Popen([c.pipetask, "run", "--script", c.script(), "--plugin", c.echo,
                          "--input", f"serial:{name}"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        wait_until_open(p, name)
        os.close(slave)
        os.write(master, b'{"send":"ACK"}\n')
        got = b""
        deadline = time.time() + 10
        while len(got) < 3 and time.time() < deadline:
            r, _, _ = select.select([master], [], [], 0.5)
            if r:
                got += os.read(master, 100)
        os.close(master)
        out, err = p.communicate(timeout=20)
    finally:
        if p.poll() is None:
            p.kill()
    eq(got, b"ACK")
    eq(p.returncode, 0, err.decode())


# ---- MQTT, with a real broker ------------------------------------------------------------

MOSQUITTO = "/usr/sbin/mosquitto"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Broker:
    """A mosquitto broker on a free loopback port for the life of a case."""

    def __init__(self, c, persistent=False, passwords=None, tls=None):
        if not os.path.exists(MOSQUITTO):
            raise Skip(f"{MOSQUITTO} is not installed (Debian package mosquitto)")
        self.port = free_port()
        self.dir = os.path.join(c.tmp, f"broker-{self.port}")
        os.mkdir(self.dir)
        # Run as ourselves: as root, mosquitto would switch to its own user, which cannot
        # read this case's folder.
        conf = [f"listener {self.port} 127.0.0.1", "max_queued_messages 1000000",
                "max_inflight_messages 100", f"user {pwd.getpwuid(os.getuid()).pw_name}"]
        if persistent:
            conf += ["persistence true", f"persistence_location {self.dir}/"]
        if tls:
            conf += [f"cafile {tls['ca']}", f"certfile {tls['cert']}", f"keyfile {tls['key']}"]
        if passwords:
            pw = os.path.join(self.dir, "passwords")
            with open(pw, "w") as f:
                for user, password in passwords.items():
                    f.write(f"{user}:{password}\n")
            subprocess.run(["mosquitto_passwd", "-U", pw], check=True, capture_output=True)
            conf += ["allow_anonymous false", f"password_file {pw}"]
        else:
            conf += ["allow_anonymous true"]
        self.conf = os.path.join(self.dir, "mosquitto.conf")
        with open(self.conf, "w") as f:
            f.write("\n".join(conf) + "\n")
        self.proc = None
        c.brokers.append(self)
        self.start()

    def start(self):
        self.log = open(os.path.join(self.dir, "log"), "ab")
        self.proc = subprocess.Popen([MOSQUITTO, "-c", self.conf], stdout=self.log,
                                     stderr=subprocess.STDOUT)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise AssertionError("the broker did not start")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None

    def url(self, topic, **opts):
        q = "&".join(f"{k}={v}" for k, v in opts.items())
        return f"mqtt://127.0.0.1:{self.port}/{topic}" + (f"?{q}" if q else "")


class Running:
    """A pipetask process whose standard error is collected by a thread."""

    def __init__(self, c, *args, ready=None, plugin="echo", stdin=None):
        self.p = c.popen(*args, plugin=plugin, stdin=stdin or subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.err = []
        self.ready = threading.Event()
        self.out = []

        def pump_err():
            for line in self.p.stderr:
                line = line.decode()
                self.err.append(line)
                if ready and ready in line:
                    self.ready.set()

        def pump_out():
            for line in self.p.stdout:
                self.out.append(line.decode())

        self.threads = [threading.Thread(target=pump_err, daemon=True),
                        threading.Thread(target=pump_out, daemon=True)]
        for t in self.threads:
            t.start()
        if ready and not self.ready.wait(20):
            self.p.kill()
            raise AssertionError(f"never saw {ready!r}:\n" + "".join(self.err))

    def stop(self, sig=signal.SIGTERM, timeout=20):
        if self.p.poll() is None:
            self.p.send_signal(sig)
        try:
            self.p.wait(timeout=timeout)
        finally:
            if self.p.poll() is None:
                self.p.kill()
        for t in self.threads:
            t.join(5)
        return self.p.returncode

    def wait(self, timeout=60):
        try:
            self.p.wait(timeout=timeout)
        finally:
            if self.p.poll() is None:
                self.p.kill()
        for t in self.threads:
            t.join(5)
        return self.p.returncode

    def stderr(self):
        return "".join(self.err)


def wait_until(cond, timeout=60, what="condition"):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if cond():
            return
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def file_lines(path):
    try:
        with open(path) as f:
            return [l for l in f.read().split("\n") if l]
    except FileNotFoundError:
        return []


SUBSCRIBED = "info: subscribed to"


@case
def mqtt_rows_in_and_out_with_replies(c):
    b = Broker(c)
    out_rows = c.path("rows.jsonl")
    out_packets = c.path("packets.txt")
    replies = c.path("replies.txt")
    rows = Running(c, "run", "-s", c.script(), "-i", b.url("out/rows"), "-o", out_rows,
                   ready=SUBSCRIBED)
    packets = Running(c, "run", "-s", c.script(), "-i", b.url("out/packets"), "-f", "raw",
                      "-o", out_packets, ready=SUBSCRIBED)
    reps = Running(c, "run", "-s", c.script(), "-i", b.url("replies/#"), "-f", "raw",
                   "-o", replies, ready=SUBSCRIBED)
    # The processor: rows in from a wildcard subscription, out per row and per packet.
    proc = Running(c, "run", "-s", c.script(), "-i", b.url("in/+", qos=1),
                   "-o", b.url("out/rows", qos=1), "--reply", b.url("replies/x"),
                   ready=SUBSCRIBED)
    proc2 = Running(c, "run", "-s", c.script(), "-i", b.url("in/+", qos=1),
                    "-o", b.url("out/packets", per="packet"), ready=SUBSCRIBED)
    data = '{"a":1}\n{"a":2,"send":"pong"}\n[{"a":3},{"a":4}]\n'
    rc, out, err = c.run("run", "-s", c.script(), "-i", c.path("d.jsonl", data),
                         "-o", b.url("in/dev1", qos=1, per="packet"))
    eq(rc, 0, err)
    wait_until(lambda: len(file_lines(out_rows)) >= 4 and len(file_lines(out_packets)) >= 3
               and len(file_lines(replies)) >= 1, 30, "rows, packets and replies")
    for r in (proc, proc2, rows, packets, reps):
        eq(r.stop(), 143, r.stderr())
    eq(file_lines(out_rows), ['{"a":1}', '{"a":2,"send":"pong"}', '{"a":3}', '{"a":4}'])
    eq(file_lines(out_packets), ['{"a":1}', '{"a":2,"send":"pong"}', '[{"a":3},{"a":4}]'])
    eq(file_lines(replies), ["pong"])
    c.no_leftovers()


@case
def mqtt_qos1_loses_nothing_across_a_broker_restart(c):
    b = Broker(c, persistent=True)
    n = 2000
    outp = c.path("out.jsonl")
    sub = Running(c, "run", "-s", c.script(), "-i", b.url("in", qos=1, client="e2e-sub"),
                  "-o", outp, ready=SUBSCRIBED)
    # A publisher slowed down by the stand-in plug-in (1 ms a row), so that the restart
    # falls in the middle of the stream.
    data = "".join('{"i":%d,"sleep":1}\n' % i for i in range(n))
    pub = Running(c, "run", "-s", c.script(), "-i", c.path("d.jsonl", data),
                  "-o", b.url("in", qos=1, client="e2e-pub"))
    wait_until(lambda: len(file_lines(outp)) >= 200, 30, "the first rows")
    b.stop()
    time.sleep(0.5)
    b.start()
    eq(pub.wait(120), 0, pub.stderr())
    wait_until(lambda: len(set(file_lines(outp))) >= n, 120, "every row after the restart")
    eq(sub.stop(), 143, sub.stderr())
    got = [json.loads(l)["i"] for l in file_lines(outp)]
    eq(sorted(set(got)), list(range(n)), "every message arrived")  # duplicates are allowed
    contains(sub.stderr(), "reconnect")


@case
def mqtt_shared_subscription_splits_a_stream(c):
    b = Broker(c)
    n = 10000
    outs = [c.path("a.jsonl"), c.path("b.jsonl")]
    workers = [Running(c, "run", "-s", c.script(), "-i",
                       b.url("$share/workers/in", qos=1, client=f"w{k}"), "-o", outs[k],
                       ready=SUBSCRIBED) for k in range(2)]
    data = "".join('{"i":%d}\n' % i for i in range(n))
    rc, out, err = c.run("run", "-s", c.script(), "-i", c.path("d.jsonl", data),
                         "-o", b.url("in", qos=1), timeout=120)
    eq(rc, 0, err)
    wait_until(lambda: sum(len(file_lines(o)) for o in outs) >= n, 60, "the whole stream")
    for w in workers:
        eq(w.stop(), 143, w.stderr())
    parts = [[json.loads(l)["i"] for l in file_lines(o)] for o in outs]
    eq(sorted(parts[0] + parts[1]), list(range(n)), "each message processed exactly once")
    if not parts[0] or not parts[1]:
        raise AssertionError(f"one worker got nothing: {len(parts[0])} / {len(parts[1])}")


@case
def mqtt_bad_brokers_and_messages(c):
    b = Broker(c, passwords={"alice": "secret"})
    s = c.script()
    # Nobody listens: retries, then gives up after --retry with exit 3.
    dead = f"mqtt://127.0.0.1:{free_port()}/in"
    t = time.time()
    rc, out, err = c.run("run", "-s", s, "-i", dead, "--retry", "1")
    eq(rc, 3, err)
    contains(err, f"pipetask: cannot connect to {dead}")
    # Wrong credentials: one clear line, exit 3; the password is never shown.
    for url in (b.url("in").replace("//", "//alice:wrong@"), b.url("in")):
        rc, out, err = c.run("run", "-s", s, "-i", url)
        eq(rc, 3, err)
        contains(err, "refused the connection")
        eq(len(lines_of(err)), 1, err)
        if "wrong" in err:
            raise AssertionError("the password was shown:\n" + err)
    # Malformed locations are usage errors.
    for url in ("mqtt://127.0.0.1/", "mqtt://127.0.0.1:99999/x", "mqtt://h/a#b",
                "mqtt://h/x?qos=7", b"mqtt://h/caf\xff".decode("utf-8", "surrogateescape")):
        rc, out, err = c.run("run", "-s", s, "-i", url)
        eq(rc, 2, f"{url!r}: {err}")
    # Good credentials from the environment; a message over --max-line is skipped with its
    # position; a SIGTERM while the broker is away ends the run.
    c.env["PIPETASK_MQTT_USER"] = "alice"
    c.env["PIPETASK_MQTT_PASSWORD"] = "secret"
    outp = c.path("out.jsonl")
    sub = Running(c, "run", "-s", s, "-i", b.url("in"), "--max-line", "100", "-o", outp,
                  ready=SUBSCRIBED)
    data = '{"a":1}\n{"pad":"%s"}\n{"a":3}\n' % ("x" * 500)
    rc, out, err = c.run("run", "-s", s, "-i", c.path("d.jsonl", data), "-o", b.url("in"))
    eq(rc, 0, err)
    wait_until(lambda: len(file_lines(outp)) >= 2, 30, "the rows")
    b.stop()
    wait_until(lambda: "reconnecting" in sub.stderr(), 30, "the reconnect")
    eq(sub.stop(), 143, sub.stderr())
    eq(file_lines(outp), ['{"a":1}', '{"a":3}'])
    contains(sub.stderr(), f"mqtt://127.0.0.1:{b.port}/in message 2: skipped: ")
    c.no_leftovers()


def mqtt_read_packet(conn):
    """One MQTT control packet: (type byte, body)."""
    def read(n):
        got = b""
        while len(got) < n:
            chunk = conn.recv(n - len(got))
            if not chunk:
                raise EOFError
            got += chunk
        return got
    first = read(1)[0]
    length, mult = 0, 1
    while True:
        b = read(1)[0]
        length += (b & 127) * mult
        mult *= 128
        if b < 128:
            break
    return first, read(length)


def mqtt_publish_packet(topic, payload):
    body = len(topic).to_bytes(2, "big") + topic + payload
    assert len(body) < 128
    return bytes([0x30, len(body)]) + body


@case
def mqtt_connection_dropped_in_the_middle_of_a_message(c):
    # A stand-in broker that speaks just enough MQTT: the first connection ends in the
    # middle of a PUBLISH, the second delivers one more message.
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(2)
    port = srv.getsockname()[1]

    def serve():
        for payload, cut in ((b'{"a":2}', True), (b'{"a":3}', False)):
            conn, _ = srv.accept()
            try:
                kind, _ = mqtt_read_packet(conn)          # CONNECT
                conn.sendall(b"\x20\x02\x00\x00")         # CONNACK, accepted
                kind, body = mqtt_read_packet(conn)       # SUBSCRIBE
                conn.sendall(b"\x90\x03" + body[:2] + b"\x00")  # SUBACK, QoS 0
                if cut:
                    conn.sendall(mqtt_publish_packet(b"in", b'{"a":1}'))
                    conn.sendall(mqtt_publish_packet(b"in", payload)[:6])
                    time.sleep(0.2)
                    conn.close()
                else:
                    conn.sendall(mqtt_publish_packet(b"in", payload))
                    time.sleep(30)
            except (EOFError, OSError):
                pass

    threading.Thread(target=serve, daemon=True).start()
    outp = c.path("out.jsonl")
    sub = Running(c, "run", "-s", c.script(), "-i", f"mqtt://127.0.0.1:{port}/in", "-o", outp,
                  ready=SUBSCRIBED)
    wait_until(lambda: len(file_lines(outp)) >= 2, 30, "the rows of both connections")
    eq(sub.stop(), 143, sub.stderr())
    eq(file_lines(outp), ['{"a":1}', '{"a":3}'])
    contains(sub.stderr(), f"warning: lost the connection to mqtt://127.0.0.1:{port}/in")
    contains(sub.stderr(), "info: reconnected")


def make_certificates(c):
    """A CA and a server certificate for 127.0.0.1, made with the openssl tool."""
    if not shutil.which("openssl"):
        raise Skip("openssl is not installed")
    d = os.path.join(c.tmp, "certs")
    os.mkdir(d)
    p = lambda n: os.path.join(d, n)
    run = lambda *a: subprocess.run(["openssl", *a], check=True, capture_output=True)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=test CA",
        "-keyout", p("ca.key"), "-out", p("ca.pem"))
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
        "-keyout", p("server.key"), "-out", p("server.csr"))
    with open(p("ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    run("x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
        "-CAcreateserial", "-days", "2", "-extfile", p("ext"), "-out", p("server.pem"))
    return {"ca": p("ca.pem"), "cert": p("server.pem"), "key": p("server.key")}


@case
def mqtt_over_tls(c):
    certs = make_certificates(c)
    b = Broker(c, tls=certs)
    url = lambda topic, **o: b.url(topic, **o).replace("mqtt://", "mqtts://")
    outp = c.path("out.jsonl")
    sub = Running(c, "run", "-s", c.script(), "-i", url("in", cafile=certs["ca"]), "-o", outp,
                  ready=SUBSCRIBED)
    rc, out, err = c.run("run", "-s", c.script(), "-i", c.path("d.jsonl", '{"a":1}\n'),
                         "-o", url("in", cafile=certs["ca"], qos=1))
    eq(rc, 0, err)
    wait_until(lambda: len(file_lines(outp)) >= 1, 30, "the row over TLS")
    eq(sub.stop(), 143, sub.stderr())
    eq(file_lines(outp), ['{"a":1}'])
    # A broker whose certificate the system does not trust is not talked to.
    rc, out, err = c.run("run", "-s", c.script(), "-i", url("in"), "--retry", "0")
    eq(rc, 3, err)
    contains(err, "cannot connect to mqtts://127.0.0.1:")
    contains(err, "TLS")


@case
def mqtt_no_message_is_acknowledged_before_its_rows_are_written(c):
    b = Broker(c)
    url = b.url("in", qos=1, client="e2e-ack")
    first, second = c.path("first.jsonl"), c.path("second.jsonl")
    sub = Running(c, "run", "-s", c.script(), "-i", url, "-o", first, ready=SUBSCRIBED)
    rc, out, err = c.run("run", "-s", c.script(), "-i",
                         c.path("d.jsonl", '{"sleep":3000,"v":1}\n'), "-o", b.url("in", qos=1))
    eq(rc, 0, err)
    time.sleep(1)            # the message is in hand, its row not yet written
    sub.p.kill()             # a crash: no acknowledgement may have gone out
    sub.wait(10)
    eq(file_lines(first), [])
    again = Running(c, "run", "-s", c.script(), "-i", url, "-o", second, ready=SUBSCRIBED)
    wait_until(lambda: file_lines(second), 30, "the message again")
    eq(again.stop(), 143, again.stderr())
    eq(file_lines(second), ['{"sleep":3000,"v":1}'])

# ---- install and package -----------------------------------------------------------------

@case
def package_installs_into_a_temporary_root(c):
    build = os.path.dirname(os.path.abspath(c.pipetask))
    cpack = shutil.which("cpack")
    if not cpack or not shutil.which("dpkg-deb"):
        raise Skip("cpack or dpkg-deb is not installed")
    out = os.path.join(c.tmp, "pkg")
    p = subprocess.run([cpack, "-G", "DEB", "-B", out], cwd=build, capture_output=True,
                       timeout=600)
    eq(p.returncode, 0, p.stdout.decode() + p.stderr.decode())
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    eq(len(debs), 1, str(os.listdir(out)))
    root = os.path.join(c.tmp, "root")
    subprocess.run(["dpkg-deb", "-x", os.path.join(out, debs[0]), root], check=True)
    usr = os.path.join(root, "usr")
    found = set()
    for d, _, files in os.walk(usr):
        found |= {os.path.relpath(os.path.join(d, f), usr) for f in files}
    for want in ("bin/pipetask", "include/pipetask/pipetask.h",
                 "share/bash-completion/completions/pipetask",
                 "share/pipetask/examples/convert.pas"):
        if want not in found:
            raise AssertionError(f"{want} is not in the package: {sorted(found)}")
    libs = [f for f in found if f.endswith("/libpipetask.so")]
    pcs = [f for f in found if f.endswith("pkgconfig/pipetask.pc")]
    eq((len(libs), len(pcs)), (1, 1), str(sorted(found)))
    lng = libs[0][:-len(".so")] + ".lng"
    if lng not in found:
        raise AssertionError(f"{lng} is not beside the library: {sorted(found)}")
    pc = open(os.path.join(usr, pcs[0])).read()
    contains(pc, "prefix=/usr")
    if shutil.which("help2man"):
        if "share/man/man1/pipetask.1" not in found:
            raise AssertionError(f"no man page: {sorted(found)}")
    # The installed executable finds the installed plug-in and runs an example.
    ex = os.path.join(usr, "share/pipetask/examples")
    rc, out_, err = c.run("run", "-s", os.path.join(ex, "threshold.pas"),
                          "-i", os.path.join(ex, "threshold.jsonl"), plugin=None,
                          exe=os.path.join(usr, "bin/pipetask"))
    eq(rc, 0, err)
    if not lines_of(out_):
        raise AssertionError("no rows from the installed pipetask:\n" + err)
    # The installed plug-in finds its language file.
    rc, out_, err = c.run("run", "-s", os.path.join(ex, "threshold.pas"),
                          "-i", os.path.join(ex, "threshold.jsonl"), "--ui-language", "DE",
                          plugin=None, exe=os.path.join(usr, "bin/pipetask"))
    eq(rc, 0, err)
    contains(err, "Das Datenpaket wurde verworfen")

# ---- usage and failures ------------------------------------------------------------------

@case
def usage_and_io_errors(c):
    s = c.script()
    table = [
        (["run", "--script", s, "--bogus"], 2, "--bogus"),
        (["run"], 2, "give one of --script FILE, --expr TEXT or --config INI"),
        (["run", "-e", "begin end.", "--script", s], 2, "excludes"),
        (["run", "--script", "-"], 2, "--script - reads the script from standard input"),
        (["run", "--script", s, "-i", "-", "-i", "-"], 2, "standard input can be read only once"),
        (["run", "--script", s, "--stats=xml"], 2, "--stats"),
        (["run", "--script", s, "--format", "xml"], 2, "unknown format 'xml'"),
        (["run", "--script", c.path("a.txt", "x")], 2, "cannot tell the language"),
        (["run", "--script", s, "--language", "Cobol"], 2, "unknown language 'Cobol'"),
        (["run", "--script", c.path("missing.pas")], 3, "cannot read"),
        (["run", "--script", s, "--input", c.path("missing.jsonl")], 3, "cannot open"),
        (["run", "--script", s, "--input", "tcp://127.0.0.1:1"], 3, "cannot connect to tcp://127.0.0.1:1"),
        (["run", "--script", s, "--input", "tcp://nocolon"], 2, "malformed address"),
        (["run", "--script", s, "--input", "serial:/dev/nonexistent-tty"], 3, "cannot open serial:"),
        (["run", "--script", s, "--plugin", c.path("nope.so")], 3, "cannot load the plug-in"),
        (["frobnicate"], 2, "frobnicate"),
    ]
    for args, code, text in table:
        rc, out, err = c.run(*args, plugin="echo" if "--plugin" not in args else None,
                             input=b"")
        eq(rc, code, f"{args}: {err}")
        contains(err, text, str(args))
        eq(len(lines_of(err)), 1, f"{args} should give one line:\n{err}")


@case
def help_texts(c):
    for args, words in [([], ["run", "check", "il", "Exit codes"]),
                        (["run"], ["--script", "--input", "--format", "--events", "--reply",
                                   "--stats", "tcp-listen://HOST:PORT", "serial:DEVICE"]),
                        (["check"], ["FILE", "--language"]),
                        (["il"], ["FILE", "--language"])]:
        rc, out, err = c.run(*args, "--help", plugin=None)
        eq(rc, 0, err)
        for w in words:
            contains(out, w, " ".join(args + ["--help"]))


# ---- check and il (the script front end) -------------------------------------------------

@case
def check_reports_exact_positions(c):
    table = [
        ("begin\n  a := 1\n  b := 2\nend.\n", "s.pas:3:3: ';' expected"),
        ("x := 1\n", "s.pas:1:1: 'BEGIN' expected"),
        ("begin\n  if a > = b then\nend.\n", "s.pas:2:8: 'THEN' expected"),
    ]
    for text, expected in table:
        s = c.script(text)
        rc, out, err = c.run("check", s)
        eq(rc, 1, err)
        eq(lines_of(err), [os.path.join(c.tmp, expected)])
    # Errors found while building the program carry their position too.
    s = c.script("begin\n  x := 1;\nend.\n")
    rc, out, err = c.run("check", s)
    eq(rc, 1, err)
    contains(err, s + ":2:")
    # The host functions are declared as the plug-in declares them.
    s = c.script("begin\n  SetVariable('a', GetVariable('b'));\n"
                 "  if IsVariableStored('n') then PushVariable('n', PopVariable('n'));\n"
                 "  SendEvent('x', ['k', 1]);\n  DbgLog('d');\n  DiscardDataPacket;\n"
                 "  SendByte(1); SendString('s'); SendData('d');\nend.\n")
    rc, out, err = c.run("check", s)
    eq(rc, 0, err)
    eq(out, "Compiled OK\n")



@case
def check_reports_positions_in_every_language(c):
    table = [
        ("s.cpp", "int a, b;\n{\n  a = 1\n  b = 2;\n}\n", "s.cpp:4:3: ';' expected"),
        ("s.cpp", "{\n  If (a) a = 1;\n}\n", "s.cpp:2:10: ';' expected"),
        ("s.cpp", "{\n  y = 1;\n}\n", "s.cpp:2:4: Undeclared identifier: 'y'"),
        ("s.js", "for (;;) x = 1;\n", "s.js:1:7: Expression expected"),
        ("s.js", "try { x = 1; }\ncatch { }\n", "s.js:2:1: 'FINALLY' or 'EXCEPT' expected"),
        ("s.pas", "#language JScript\nif x == 1 y = 2;\n", "s.pas:2:4: '(' expected"),
        ("s.vb", "x = 1\nIf x Then\n  y = 2\nEnd\n", "s.vb:4:4: 'IF' expected"),
        ("s.vb", "For i = 1 To 2\n  x = 1\n", "s.vb:3:1: 'NEXT' expected"),
    ]
    for name, text, expected in table:
        s = c.script(text, name)
        rc, out, err = c.run("check", s)
        eq(rc, 1, err)
        eq(lines_of(err), [os.path.join(c.tmp, expected)])
    # Undeclared names are global variants in JScript and BasicScript; --language overrides the
    # extension.
    for name, text, args in [("ok.js", "x = 1; Print = x;\n", []), ("ok.vb", "x = 1 : y = x\n", []),
                             ("ok.txt", "int x;\n{ x = 0x10; }\n", ["--language", "C++Script"])]:
        rc, out, err = c.run("check", c.script(text, name), *args)
        eq((rc, out), (0, "Compiled OK\n"), err)
    rc, out, err = c.run("il", c.script("{ x++; }\n", "il.cpp"), plugin=None)
    eq(rc, 0, err)
    contains(out, '<modificator text="+"')
    rc, out, err = c.run("il", c.script("For i = 1 To 2 Step 2\nNext\n", "il.vb"), plugin=None)
    eq(rc, 0, err)
    contains(out, '<vbforstmt')


@case
def examples_compile(c):
    for name in sorted(os.listdir(os.path.join(c.src, "examples"))):
        if name.endswith((".pas", ".cpp", ".js", ".vb")):
            rc, out, err = c.run("check", example(c, name), plugin=None)
            eq((rc, out), (0, "Compiled OK\n"), f"{name}: {err}")


@case
def il_prints_the_intermediate_form(c):
    rc, out, err = c.run("il", c.script("begin\nend.\n"), plugin=None)
    eq(rc, 0, err)
    contains(out, "<?xml")
    contains(out, "<program")


# ---- the real plug-in running the examples -----------------------------------------------

def need_script_runtime(c):
    """Fails the case at once, with the reason, when the plug-in cannot run a trivial script."""
    if not os.path.exists(c.real_plugin):
        raise AssertionError(f"{c.real_plugin} is missing")
    probe = c.script("begin\n  SetVariable('probe', 1);\nend.\n", "probe.pas")
    rc, out, err = c.run("run", "--script", probe, input=b'{"a":0}\n', plugin=None)
    if rc != 0 or '"probe":1' not in out:
        raise AssertionError("the plug-in does not run a trivial script: "
                             f"exit {rc}, {out.strip()!r}, {err.strip()[:200]!r}")


def example(c, name):
    return os.path.join(c.src, "examples", name)


@case
def script_unit_conversion(c):
    need_script_runtime(c)
    rc, out, err = c.run("run", "--script", example(c, "convert.pas"),
                         "--input", example(c, "convert.jsonl"), plugin=None)
    eq(rc, 0, err)
    rows = [json.loads(l) for l in lines_of(out)]
    eq(len(rows), 5)
    for r in rows:
        t, rh = r["temp_c"], r["hum"]
        g = math.log(rh / 100) + 17.62 * t / (243.12 + t)
        expected = {"temp_f": t * 1.8 + 32, "wind_ms": r["wind_kmh"] / 3.6,
                    "dew_point_c": 243.12 * g / (17.62 - g)}
        for k, v in expected.items():
            if abs(r[k] - v) > 0.051:  # the script rounds to one decimal
                raise AssertionError(f"{k} of {r}: expected about {v}")
        eq(list(r)[:4], ["station", "temp_c", "hum", "wind_kmh"], "input items keep their order")


@case
def script_threshold_filter(c):
    need_script_runtime(c)
    rc, out, err = c.run("run", "--script", example(c, "threshold.pas"),
                         "--input", example(c, "threshold.jsonl"), plugin=None)
    eq(rc, 0, err)
    rows = [json.loads(l) for l in lines_of(out)]
    if any(r["temp"] > 80 for r in rows):
        raise AssertionError("rows above the threshold were kept:\n" + out)
    contains(err, '"event":"OVERHEAT"')
    contains(err, "Data packet has been discarted")


@case
def script_log_in_the_ui_language(c):
    need_script_runtime(c)
    script = c.script("begin\n  if GetVariable('a') > 1 then DiscardDataPacket;\nend.\n", "d.pas")
    data = b'{"a":1}\n{"a":2}\n'
    rc, out, err = c.run("run", "--script", script, "--ui-language", "DE", input=data, plugin=None)
    eq(rc, 0, err)
    eq(lines_of(out), ['{"a":1}'])
    contains(err, 'Das Skript "PascalScript" wurde erfolgreich kompiliert')
    contains(err, "Das Datenpaket wurde verworfen")
    rc, out, err = c.run("run", "--script", script, input=data, plugin=None)
    contains(err, '"PascalScript" script has been compiled successfully')
    contains(err, "Data packet has been discarted")
    # A language the file does not have: the English texts.
    rc, out, err = c.run("run", "--script", script, "--ui-language", "XX", input=data, plugin=None)
    eq(rc, 0, err)
    contains(err, "Data packet has been discarted")


@case
def script_running_average(c):
    need_script_runtime(c)
    rc, out, err = c.run("run", "--script", example(c, "average.pas"),
                         "--input", example(c, "average.jsonl"), plugin=None)
    eq(rc, 0, err)
    avgs = [json.loads(l)["avg"] for l in lines_of(out)]
    eq(avgs, [10.0, 15.0, 20.0, 25.0])


@case
def script_raw_key_value_parser(c):
    need_script_runtime(c)
    rc, out, err = c.run("run", "--script", example(c, "keyvalue.pas"),
                         "--input", example(c, "keyvalue.txt"), "--format", "raw",
                         "--output-format", "jsonl", plugin=None)
    eq(rc, 0, err)
    first = json.loads(lines_of(out)[0])
    eq(first, {"station": "north", "temp": "21.5", "hum": "40"})


@case
def script_runaway_scripts_end_their_packet(c):
    """Endless loops, deep recursion and a doubling string each end their own packet with a
    clear error within the limits; the packets after them are processed and the process's
    memory stays bounded."""
    need_script_runtime(c)
    import resource
    rc, out, err = c.run("run", "--help", plugin=None)
    contains(out, "default: 10000", "the time limit's default")
    contains(out, "default: 256", "the memory limit's default")
    script = c.script(
        "var s: String;\n"
        "procedure Deep(n: Integer); begin Deep(n + 1); end;\n"
        "begin\n"
        "  s := 'x';\n"
        "  case GetVariable('kind') of\n"
        "    1: while True do;\n"
        "    2: repeat until False;\n"
        "    3: Deep(0);\n"
        "    4: while True do s := s + s;\n"
        "  end;\n"
        "  SetVariable('done', 1);\n"
        "end.\n", "runaway.pas")
    packets = "".join('{"kind":%d}\n{"kind":0}\n' % k for k in (1, 2, 3, 4))
    rc, out, err = c.run("run", "--script", script, "--time-limit", "300", "--memory-limit", "64",
                         input=packets.encode(), plugin=None, timeout=60)
    if rc not in (0, 4):
        raise AssertionError(f"exit code {rc}: {err}")
    eq([json.loads(l) for l in lines_of(out)], [{"kind": 0, "done": 1}] * 4, err)
    for text in ("Script time limit exceeded", "Stack overflow", "Out of memory"):
        contains(err, text)
    # Two packets ran out of time (the host collapses the repeated error line).
    contains(err, "Script time limit exceeded\n<stdin>:3: ... repeated 1 times")
    peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    if peak_mib > 512:
        raise AssertionError(f"the host grew to {peak_mib:.0f} MiB")


@case
def script_sandbox_refuses_changes_and_reads_only_allowed_folders(c):
    """`--sandbox` makes the plug-in refuse file changes, program starts and the environment;
    `--allow-read DIR` lets scripts read below DIR only (and implies the sandbox)."""
    need_script_runtime(c)
    inside = c.path("inside")
    os.mkdir(inside)
    c.path("inside/a.txt", "a")
    secret = c.path("secret.txt", "s")
    script = c.script(
        "var v: Variant;\n"
        "begin\n"
        "  case GetVariable('kind') of\n"
        "    1: v := FileExists('" + inside + "/a.txt');\n"
        "    2: v := FileExists('" + inside + "/../secret.txt');\n"
        "    3: v := DeleteFile('" + secret + "');\n"
        "    4: v := GetEnvironmentVariable('HOME');\n"
        "    5: v := ExecuteFile('/bin/true', '', '', 1);\n"
        "  end;\n"
        "  SetVariable('v', v);\n"
        "end.\n", "sandbox.pas")
    packets = "".join('{"kind":%d}\n' % k for k in range(1, 6)).encode()
    for flags in (["--allow-read", inside], ["--sandbox", "--allow-read", inside]):
        rc, out, err = c.run("run", "--script", script, *flags, input=packets, plugin=None)
        eq(rc, 4, err)  # four packets failed
        eq([json.loads(l) for l in lines_of(out)], [{"kind": 1, "v": True}], err)
        eq(err.count("Not allowed in the sandbox"), 1, err)  # one line, repeated three times
        contains(err, "... repeated 3 times")
    eq(open(secret).read(), "s")
    # Without the sandbox the same script reads and deletes.
    rc, out, err = c.run("run", "--script", script, input=packets, plugin=None)
    eq(rc, 0, err)
    eq(len(lines_of(out)), 5, err)
    eq(os.path.exists(secret), False)
    rc, out, err = c.run("run", "--script", script, "--allow-read", c.path("nowhere"),
                         input=packets, plugin=None)
    eq(rc, 2, err)


@case
def script_examples_give_the_same_output_in_every_language(c):
    need_script_runtime(c)
    runs = [("average", "average.jsonl", []), ("convert", "convert.jsonl", []),
            ("threshold", "threshold.jsonl", ["--events", "EVENTS"]),
            ("keyvalue", "keyvalue.txt", ["--format", "raw", "--output-format", "jsonl"])]
    for name, data, args in runs:
        results = {}
        for ext, language in [("pas", "PascalScript"), ("cpp", "C++Script"), ("js", "JScript"),
                              ("vb", "BasicScript")]:
            # Events go to a file of their own: on a shared stream their place among the rows
            # depends on when the host fetched them.
            events = c.path(f"events.{ext}", "")
            rc, out, err = c.run("run", "--script", example(c, f"{name}.{ext}"),
                                 "--input", example(c, data),
                                 *[events if a == "EVENTS" else a for a in args], plugin=None)
            eq(rc, 0, err)
            with open(events) as f:
                event_lines = f.read()
            # The log names the language once; everything else is the same.
            results[ext] = (out, event_lines, err.replace(f'"{language}"', '"LANGUAGE"'))
        if not results["pas"][0] or (name == "threshold" and "OVERHEAT" not in results["pas"][1]):
            raise AssertionError(f"{name}: no output")
        for ext in ("cpp", "js", "vb"):
            eq(results[ext], results["pas"], f"{name}.{ext} against {name}.pas")


@case
def script_fields_to_xml_example(c):
    """The row-processing example splits a quoted comma list and writes one XML element per row."""
    need_script_runtime(c)
    rc, out, err = c.run("run", "--script", example(c, "fields_to_xml.pas"),
                         "--input", example(c, "fields_to_xml.jsonl"), plugin=None)
    eq(rc, 0, err)
    rows = [json.loads(line) for line in lines_of(out)]
    eq([sorted(r) for r in rows], [["XML", "station"]] * 2, out)
    eq(rows[0]["XML"], '<row station="north" count="3"><field n="0" value="21.5"/>'
       '<field n="1" value="40"/><field n="2" value="light rain"/></row>')
    eq(rows[1]["XML"], '<row station="south" count="4"><field n="0" value="28.0"/>'
       '<field n="1" value="65"/><field n="2" value="dry"/>'
       '<field n="3" value="gusts, &#34;strong&#34;"/></row>')


@case
def script_send_string_over_tcp(c):
    need_script_runtime(c)
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    port = srv.getsockname()[1]
    got = {}

    def serve():
        conn, _ = srv.accept()
        conn.sendall(b'{"cmd":"ping"}\n')
        got["reply"] = recv_until(conn, 6)
        conn.close()

    t = threading.Thread(target=serve)
    t.start()
    s = c.script("begin\n  if GetVariable('cmd') = 'ping' then SendString('pong' + #13#10);\nend.\n")
    rc, out, err = c.run("run", "--script", s, "--input", f"tcp://127.0.0.1:{port}", plugin=None)
    t.join()
    eq(rc, 0, err)
    eq(got["reply"], b"pong\r\n")


@case
def script_check_with_the_real_plugin(c):
    need_script_runtime(c)
    s = c.script("begin\n  Foo(1);\nend.\n")
    rc, out, err = c.run("check", s, plugin=None)
    eq(rc, 1, err)
    contains(err, s)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--pipetask")
    ap.add_argument("--echo-plugin")
    ap.add_argument("--source-dir")
    ap.add_argument("case", nargs="?")
    args = ap.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    c = Ctx(args)
    passed = False
    try:
        CASES[args.case](c)
        passed = True
    except Skip as s:
        print(f"SKIPPED: {s}")
        passed = True
        return 77
    finally:
        c.close(passed)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
