#!/usr/bin/env python3
"""Runs every example of a language page through the real runtime.

usage: run_examples.py --bin PROGRAM_FOLDER PAGE.md [PAGE.md...]

An example of a page is a fenced block whose info string is `vek`: the lines
of a program. The blocks after it, up to the next `vek` block without a
name, belong to it:

  ```vek NAME        another program file of the example (NAME.vek, or a
                     terminal path such as \\Data\\x.ini for a file it reads)
  ```drive           steps that drive the running example, one a line:
                       wait-input                the script waits for input
                       screen TEXT               the window dump shows TEXT
                       advance MS                the terminal's clock moves on
                       key/type/scan/tap/say ... passed to veksim
  ```result          what the example leaves behind, one a line:
                       NAME = VALUE   variable NAME holds exactly VALUE
                                      ("..." around VALUE keeps its blanks)
                       NAME ~ REGEX   variable NAME matches REGEX, whole
                       error: TEXT    a message box showed TEXT (without
                                      such a line no message box may show)
                       status: N      vek ends with exit status N (else 0)
  ```file PATH       the file PATH of the terminal holds exactly these lines
  ```log             texts that lines of the runtime's log hold, one a line

The example runs as the program "example" that a small "system.sys" calls;
when it returns (its last line, or BQX|1), "system.sys" writes the variables
that the result block names into a file, and the runtime ends. Each example
gets a terminal root of its own and runs headless on the manual clock: after
its drive steps the clock is moved on a second at a time until the runtime
ends, so that waits, time-outs and message boxes pass without real time.
"""

import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

RESULTS_FILE = "doc-results.txt"
EXAMPLE_PROGRAM = "example"
MESSAGE_LOG = os.path.join("Program Files", "VEK", "log", "VekError001.log")
RUNTIME_LOG = os.path.join("My Documents", "Vek.log", "VekClient001.log")
PROGRAM_FOLDER = os.path.join("Program Files", "VEK", "Projects", "Default")
SYSTEM_FOLDER = os.path.join("Program Files", "VEK", "System")
RUN_LIMIT_S = 90  # real time a whole example may take
SETTLE_MS = 200  # real time the script has to reach its next wait before the clock moves
CONTROL_PORT_FILE = "vek.control"  # in the run folder: the control channel's port


class Example:
    def __init__(self, page, line):
        self.page = page
        self.line = line  # line of the page where the example starts
        self.program = []
        self.files = {}  # terminal path or program name -> lines
        self.drive = []
        self.results = []  # (name, kind, value)
        self.errors = []
        self.status = 0  # the exit status vek must end with
        self.expected_files = {}
        self.log_texts = []

    def where(self):
        return "%s:%d" % (os.path.basename(self.page), self.line)


def parse_page(path):
    """The examples of a page, in order."""
    examples = []
    current = None
    with open(path, encoding="utf-8") as page:
        lines = page.read().split("\n")
    i = 0
    while i < len(lines):
        fence = re.match(r"^```(\S+)(?:\s+(.*))?$", lines[i])
        if not fence:
            i += 1
            continue
        kind, argument = fence.group(1), (fence.group(2) or "").strip()
        start = i + 1
        i += 1
        body = []
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        i += 1
        if kind == "vek" and not argument:
            current = Example(path, start)
            current.program = body
            examples.append(current)
        elif kind in ("vek", "drive", "result", "file", "log"):
            if current is None:
                raise SystemExit("%s:%d: a %s block without an example before it" % (path, start, kind))
            if kind == "vek":
                current.files[argument] = body
            elif kind == "drive":
                current.drive.extend(l for l in body if l.strip())
            elif kind == "file":
                current.expected_files[argument] = body
            elif kind == "log":
                current.log_texts.extend(l for l in body if l.strip())
            else:
                for line in body:
                    read_result(current, line, start)
    return examples


def read_result(example, line, start):
    if not line.strip():
        return
    if line.startswith("error:"):
        example.errors.append(line[len("error:"):].strip())
        return
    if line.startswith("status:"):
        try:
            example.status = int(line[len("status:"):].strip())
        except ValueError:
            raise SystemExit("%s:%d: unreadable status line %r" % (example.page, start, line))
        return
    match = re.match(r"^(\S+) ([=~]) ?(.*)$", line)
    if not match:
        raise SystemExit("%s:%d: unreadable result line %r" % (example.page, start, line))
    name, kind, value = match.groups()
    if kind == "=" and len(value) >= 2 and value.startswith('"') and value.endswith('"'):
        value = value[1:-1]
    example.results.append((name, kind, value))


def crlf(lines):
    # The terminal's own line ends; the last line has one too.
    return "".join(l + "\r\n" for l in lines).encode("cp1252")


def terminal_path(root, path):
    parts = [p for p in path.replace("\\", "/").split("/") if p]
    return os.path.join(root, *parts)


def build_root(example, root):
    os.makedirs(os.path.join(root, SYSTEM_FOLDER))
    os.makedirs(os.path.join(root, PROGRAM_FOLDER))
    # Off AC power, so that a key wait does not see the power key at once.
    with open(os.path.join(root, "terminal.ini"), "w") as profile:
        profile.write("[Power]\nAcOnline=0\n")
    system = ["BRM|" + EXAMPLE_PROGRAM]
    if example.results:
        system.append("FDF|QZ|\\" + RESULTS_FILE + "||||;|0|0")
        for name, _, _ in example.results:
            system.append("FWR|QZ|F|%s=&%s" % (name, name))
        system.append("FCL|QZ")
    with open(os.path.join(root, SYSTEM_FOLDER, "system.sys"), "wb") as out:
        out.write(crlf(system))
    with open(os.path.join(root, PROGRAM_FOLDER, EXAMPLE_PROGRAM + ".vek"), "wb") as out:
        out.write(crlf(example.program))
    for name, body in example.files.items():
        if "\\" in name:
            target = terminal_path(root, name)
        else:
            target = os.path.join(root, PROGRAM_FOLDER, name if "." in name else name + ".vek")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(crlf(body))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Run:
    """One example's runtime, with its own root, and the tools that drive it."""

    def __init__(self, bin_dir, root):
        self.bin = bin_dir
        self.root = root
        env = dict(os.environ, VEK_CONTROLLER_PORT=str(free_port()))
        env.pop("VEK_ROOT", None)
        self.log = open(os.path.join(root, "..", "vek.out"), "wb")
        self.process = subprocess.Popen(
            [os.path.join(bin_dir, "vek"), "--root", root, "--presenter", "headless", "--manual-clock"],
            stdout=self.log, stderr=subprocess.STDOUT, env=env)
        self.deadline = time.monotonic() + RUN_LIMIT_S

    def tool(self, name, *args, check=True):
        result = subprocess.run([os.path.join(self.bin, name), "--root", self.root] + list(args),
                                capture_output=True, timeout=max(5, self.deadline - time.monotonic()))
        if check and result.returncode != 0:
            raise Failure("%s %s failed (%d): %s" % (name, " ".join(args), result.returncode,
                                                       (result.stdout + result.stderr).decode(errors="replace").strip()))
        return result.stdout.decode("cp1252", errors="replace")

    def sim(self, *args, check=True):
        return self.tool("veksim", *args, check=check)

    def channel(self, command):
        """A command on the runtime's control channel (what vekctl sends), its
        reply; None while the runtime has not opened the channel yet. Spoken
        to directly: a tool started for each look at the screen and each step
        of the clock cost more than the example itself in a sanitizer build."""
        try:
            with open(os.path.join(self.root, ".vekrun", CONTROL_PORT_FILE)) as f:
                port = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            return None
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
                s.sendall(command.encode("cp1252") + b"\n")
                reply = b""
                while True:
                    part = s.recv(65536)
                    if not part:
                        break
                    reply += part
        except OSError:
            return None
        return reply.decode("cp1252", errors="replace")

    def command(self, command):
        """A command that must answer OK; the rest of its reply."""
        while True:
            reply = self.channel(command)
            if reply is not None:
                break
            self.wait_for_channel()
        status, _, rest = reply.partition("\n")
        if status != "OK":
            raise Failure("%s failed: %s" % (command, reply.strip()))
        return rest

    def wait_for_channel(self):
        if self.process.poll() is not None:
            raise Failure("the runtime ended (status %d) before the screen showed what was asked"
                          % self.process.returncode)
        self.check_time()
        time.sleep(0.02)

    def dump(self):
        return self.command("dump")

    def check_time(self):
        if time.monotonic() > self.deadline:
            raise Failure("the example did not end within %d s" % RUN_LIMIT_S)

    def step(self, line):
        verb, _, rest = line.strip().partition(" ")
        if verb == "wait-input":
            self.sim("wait-input", "--timeout", "60")
        elif verb == "screen":
            while rest not in self.dump():
                self.check_time()
                time.sleep(0.02)
        elif verb == "advance":
            self.command("advance " + rest)
        elif verb in ("key", "type", "scan", "tap", "trigger", "say"):
            self.sim(verb, *([rest] if verb == "type" else rest.split()))
        else:
            raise Failure("unknown drive step %r" % line)

    def finish(self):
        """Moves the clock on until the runtime ends; its exit status."""
        while self.process.poll() is None:
            self.check_time()
            # The clock moves a second at a time, and only once the script
            # waits on a timer or has had a moment to reach its next wait
            # (a box that closes itself, a beep): moved while the script
            # still runs, it would run ahead of what the script measures.
            self.channel("wait-timer %d" % SETTLE_MS)
            self.channel("advance 1000")
            try:
                self.process.wait(timeout=0.02)
            except subprocess.TimeoutExpired:
                pass
        return self.process.returncode

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


class Failure(Exception):
    pass


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("cp1252").replace("\r\n", "\n").replace("\r", "\n")


def check(example, root, status):
    problems = []
    log_path = os.path.join(root, MESSAGE_LOG)
    messages = read_text(log_path) if os.path.exists(log_path) else ""
    for wanted in example.errors:
        if wanted not in messages:
            problems.append("no message box showed %r" % wanted)
    if messages and not example.errors:
        problems.append("message boxes showed:\n" + messages.strip())
    if status != example.status:
        problems.append("vek ended with status %d, not %d" % (status, example.status))
    if example.results:
        results_path = os.path.join(root, RESULTS_FILE)
        got = {}
        if os.path.exists(results_path):
            for line in read_text(results_path).split("\n"):
                name, _, value = line.partition("=")
                got.setdefault(name, value)
        for name, kind, value in example.results:
            if name not in got:
                problems.append("%s was not written (did the example return to its caller?)" % name)
            elif kind == "=" and got[name] != value:
                problems.append("%s is %r, not %r" % (name, got[name], value))
            elif kind == "~" and not re.fullmatch(value, got[name]):
                problems.append("%s is %r, which does not match %r" % (name, got[name], value))
    if example.log_texts:
        log_path = os.path.join(root, RUNTIME_LOG)
        log = read_text(log_path).split("\n") if os.path.exists(log_path) else []
        for wanted in example.log_texts:
            if not any(wanted in line for line in log):
                problems.append("no line of the log holds %r" % wanted)
    for path, lines in example.expected_files.items():
        host = terminal_path(root, path)
        if not os.path.exists(host):
            problems.append("the file %s was not written" % path)
            continue
        actual = read_text(host).rstrip("\n").split("\n")
        if actual != lines:
            problems.append("the file %s holds:\n%s\nand not:\n%s" % (path, "\n".join(actual), "\n".join(lines)))
    return problems


def run_example(bin_dir, example, keep):
    work = tempfile.mkdtemp(prefix="vekdoc-")
    root = os.path.join(work, "root")
    run = None
    try:
        build_root(example, root)
        run = Run(bin_dir, root)
        for line in example.drive:
            run.step(line)
        status = run.finish()
        problems = check(example, root, status)
    except (Failure, subprocess.TimeoutExpired) as e:
        problems = [str(e)]
        if run is not None and run.process.poll() is None:
            try:
                problems.append("the screen:\n" + (run.channel("dump") or "(no control channel)"))
            except OSError:
                pass
    finally:
        if run is not None:
            run.stop()
    if problems:
        output_path = os.path.join(work, "vek.out")
        if os.path.exists(output_path):
            output = read_text(output_path).strip()
            if output:
                problems.append("vek wrote:\n" + output)
    if problems and keep:
        problems.append("the terminal root is kept in " + root)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return problems


def main():
    parser = argparse.ArgumentParser(description="Runs the examples of the language manual.")
    parser.add_argument("--bin", required=True, help="the folder of vek and veksim")
    parser.add_argument("--keep", action="store_true", help="keep the terminal root of a failed example")
    parser.add_argument("--only", type=int, help="run only the example that starts at this line")
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()
    failed = 0
    total = 0
    for page in args.pages:
        for example in parse_page(page):
            if args.only is not None and example.line != args.only:
                continue
            total += 1
            problems = run_example(args.bin, example, args.keep)
            if problems:
                failed += 1
                print("FAIL %s\n  %s" % (example.where(), "\n  ".join("\n  ".join(p.split("\n")) for p in problems)))
            else:
                print("ok   %s" % example.where())
    if total == 0:
        print("no examples found")
        return 1
    print("%d of %d examples passed" % (total - failed, total))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
