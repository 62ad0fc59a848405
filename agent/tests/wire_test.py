#!/usr/bin/env python3
"""Wire tests of the agent's local RPC channel against the running program.

The encoder here is written from the channel's byte layout alone and shares
nothing with the product's codec: words are little-endian, strings UTF-16LE
with their byte length and zero padding to a multiple of 4.

Usage: wire_test.py <path to vekagent>
"""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

AGENT = None
PROGRAM = 0x20000000
# An instrumented agent on a loaded machine binds its device libraries slowly.
START_LIMIT_S = 90


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def word(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def string(text):
    data = text.encode("utf-16-le")
    return word(len(data)) + data + b"\0" * ((4 - (4 + len(data)) % 4) % 4)


def block(data):
    return word(len(data)) + data + b"\0" * ((4 - (4 + len(data)) % 4) % 4)


def call(xid, procedure, args=b"", rpcvers=2, prog=PROGRAM, vers=1, flavour=0):
    body = struct.pack("<IIIIIiII", xid, 0, rpcvers, prog, vers, procedure, flavour, flavour)
    if flavour in (1, 2):
        body += b"\0" * 400
    body += args
    return word(0x80000000 | len(body)) + body


class Agent:
    """One agent in a terminal root of its own on a port of its own."""

    def __init__(self):
        self.root = tempfile.TemporaryDirectory()
        self.port = free_port()
        self.env = dict(os.environ, VEK_ROOT=self.root.name, VEK_AGENT_PORT=str(self.port))
        self.process = None

    def start(self):
        self.process = subprocess.Popen([AGENT, "-start"], env=self.env)
        deadline = time.monotonic() + START_LIMIT_S
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return self
            except OSError:
                if self.process.poll() is not None:
                    raise RuntimeError("agent ended at start")
                time.sleep(0.02)
        raise RuntimeError("agent did not listen")

    def run(self, *args, timeout=30):
        return subprocess.run([AGENT, *args], env=self.env, timeout=timeout,
                              capture_output=True)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.run("-stop")
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.root.cleanup()

    def rss_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0


class Client:
    def __init__(self, agent):
        self.socket = socket.create_connection(("127.0.0.1", agent.port), timeout=10)
        self.xid = 100

    def close(self):
        self.socket.close()

    def send_raw(self, data):
        self.socket.sendall(data)

    def read_exact(self, count):
        data = b""
        while len(data) < count:
            piece = self.socket.recv(count - len(data))
            if not piece:
                raise EOFError("closed")
            data += piece
        return data

    def read_record(self):
        mark = struct.unpack("<I", self.read_exact(4))[0]
        return mark, self.read_exact(mark & 0x7FFFFFFF)

    def call(self, procedure, args=b"", **kw):
        self.xid += 1
        self.send_raw(call(self.xid, procedure, args, **kw))
        mark, body = self.read_record()
        return mark, body

    def accepted(self, procedure, args=b"", **kw):
        """Accept state and results (result byte first) of an accepted reply."""
        mark, body = self.call(procedure, args, **kw)
        xid, mtype, state, _verf, accept = struct.unpack("<IIIII", body[:20])
        assert (xid, mtype, state) == (self.xid, 1, 0), body
        assert mark == 0x80000000 | len(body)
        return accept, body[20:]

    def is_closed(self):
        self.socket.settimeout(10)
        try:
            return self.socket.recv(1) == b""
        except ConnectionResetError:
            return True


def words(data):
    return list(struct.unpack("<%dI" % (len(data) // 4), data))


class WireFormat(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.agent = Agent().start()

    @classmethod
    def tearDownClass(cls):
        cls.agent.stop()

    def client(self, attach="VekRuntime"):
        c = Client(self.agent)
        self.addCleanup(c.close)
        if attach:
            self.assertEqual(c.accepted(1, string(attach)), (0, word(1)))
        return c

    def test_call_without_arguments_is_36_bytes(self):
        record = call(7, 21)
        self.assertEqual(len(record), 36)
        self.assertEqual(record[:4], word(0x80000000 | 32))
        c = self.client()
        c.send_raw(record)
        mark, body = c.read_record()
        self.assertEqual(mark, 0x80000000 | 32)
        self.assertEqual(words(body), [7, 1, 0, 0, 0, 1, 0, 0])

    def test_string_encodings_and_padding(self):
        self.assertEqual(string(""), word(0))
        self.assertEqual(string("A"), word(2) + b"A\0" + b"\0\0")
        self.assertEqual(string("AB"), word(4) + b"A\0B\0")
        self.assertEqual(block(b"AK"), word(2) + b"AK\0\0")
        c = self.client()
        for name in ["H", "Ho", "Hos", "\u00e9t\u00e9"]:
            args = string(name) + word(3) + word(4) + string("P") + string("") + string("10.0.0.5:6000")
            self.assertEqual(c.accepted(2, args), (0, word(1)))
            accept, results = c.accepted(6, string(name))
            self.assertEqual(accept, 0)
            expected = word(1) + word(3) + word(4) + string("P") + string("") + string("10.0.0.5:6000")
            self.assertEqual(results, expected, name)

    def test_string_of_63_characters_fits_and_64_is_garbage(self):
        c = self.client()
        for length, expected in [(63, (0, word(1))), (64, (4, b""))]:
            args = string("h" * length) + word(0) + word(0) + string("") + string("") + string("")
            self.assertEqual(c.accepted(2, args), expected, length)
        # The address field takes 127 characters, not 128.
        for length, accept in [(127, 0), (128, 4)]:
            args = string("h") + word(0) + word(0) + string("") + string("") + string("a" * length)
            self.assertEqual(c.accepted(2, args)[0], accept, length)

    def test_rpc_version_3_gets_the_denied_reply(self):
        c = self.client()
        c.send_raw(call(4242, 21, rpcvers=3))
        mark, body = c.read_record()
        self.assertEqual(mark, 0x80000000 | 16)
        self.assertEqual(words(body), [4242, 1, 1, 0])

    def test_wrong_program_and_version(self):
        c = self.client()
        self.assertEqual(c.accepted(21, prog=0x20000001), (1, b""))
        self.assertEqual(c.accepted(21, vers=2), (2, b""))

    def test_unknown_procedures_get_accept_state_3(self):
        c = self.client()
        for procedure in (0, 22, -2):
            mark, body = c.call(procedure)
            self.assertEqual(mark, 0x80000000 | 20, procedure)
            self.assertEqual(words(body), [c.xid, 1, 0, 0, 3])

    def test_procedure_before_attach_answers_result_0(self):
        c = self.client(attach=None)
        args = string("H") + word(0) + word(0) + string("") + string("") + string("")
        self.assertEqual(c.accepted(2, args), (0, word(0)))
        self.assertEqual(c.accepted(21), (0, word(0) + word(0) + word(0)))
        self.assertEqual(c.accepted(16), (0, word(0) + block(b"\0" * 280)))
        # Core rows work unattached: unknown host gives 0, 0 and three empty strings.
        self.assertEqual(c.accepted(6, string("nohost")),
                         (0, word(0) * 3 + string("") * 3))

    def test_attach_in_another_letter_case_binds_the_same_application(self):
        first = self.client("CaseApp")
        self.assertEqual(first.accepted(20, word(7) + word(8)), (0, word(1)))
        second = self.client("CASEAPP")
        self.assertEqual(second.accepted(21), (0, word(1) + word(7) + word(8)))
        # The second Attach on one connection wins.
        self.assertEqual(second.accepted(1, string("OtherApp")), (0, word(1)))
        self.assertEqual(second.accepted(21), (0, word(1) + word(0) + word(0)))

    def test_set_address_rules(self):
        c = self.client("AddressApp")
        self.assertEqual(c.accepted(20, word(0) + word(0)), (0, word(1)))
        self.assertEqual(c.accepted(20, word(9) + word(0)), (0, word(1)))
        self.assertEqual(c.accepted(21), (0, word(1) + word(9) + word(0)))
        other = self.client("AddressOther")
        self.assertEqual(other.accepted(20, word(9) + word(0)), (0, word(0)))
        # The agent's own application holds 255, 255.
        self.assertEqual(other.accepted(20, word(255) + word(255)), (0, word(0)))

    def test_send_with_a_two_byte_command_block_is_decoded(self):
        c = self.client()
        args = string("NoHost") + block(b"AK") + block(b"data")
        self.assertEqual(c.accepted(12, args), (0, word(0) + word(0)))
        # A command block longer than the 2-byte buffer is refused.
        args = string("NoHost") + block(b"AKX") + block(b"data")
        self.assertEqual(c.accepted(12, args), (4, b""))

    def test_receive_reply_carries_an_empty_block_and_status(self):
        c = self.client()
        args = string("NoHost") + block(b"**") + word(0)
        self.assertEqual(c.accepted(13, args), (0, word(0) + block(b"") + word(0)))

    def test_extra_bytes_are_garbage_and_stop_with_extra_word_keeps_running(self):
        c = self.client()
        self.assertEqual(c.accepted(21, word(0)), (4, b""))
        self.assertEqual(c.accepted(-1, word(0)), (4, b""))
        self.assertEqual(self.agent.process.poll(), None)
        fresh = self.client()
        self.assertEqual(fresh.accepted(21)[0], 0)

    def test_flavours_1_and_2_skip_the_400_byte_area(self):
        c = self.client()
        for flavour in (1, 2):
            self.assertEqual(c.accepted(21, flavour=flavour), (0, word(1) + word(0) + word(0)))
        # Any other flavour has the plain 32-byte header.
        self.assertEqual(c.accepted(21, flavour=7), (0, word(1) + word(0) + word(0)))

    def test_reply_message_type_is_dropped_without_reply(self):
        c = self.client()
        body = struct.pack("<IIIIIiII", 5, 1, 2, PROGRAM, 1, 21, 0, 0)
        c.send_raw(word(0x80000000 | len(body)) + body)
        self.assertEqual(c.accepted(21)[0], 0)  # the next call is answered in order


class HostileRecords(unittest.TestCase):
    """Records no client sends: no crash, no hang, no growth; a good call after."""

    def test_hostile_records_then_a_good_call(self):
        agent = Agent().start()
        self.addCleanup(agent.stop)
        header = struct.pack("<IIIIIiII", 1, 0, 2, PROGRAM, 1, 21, 0, 0)
        cases = {
            "huge mark": word(0xFFFFFFFF),
            "mark past the cap": word(0x80000000 | (64 * 1024 + 1)),
            "short body then close": word(0x80000000 | 100) + header[:10],
            "body of 8 bytes": word(0x80000000 | 8) + header[:8],
            "body shorter than the header": word(0x80000000 | 20) + header[:20],
            "flavour 1 without its area": word(0x80000000 | 32) + header[:24] + word(1) + word(1),
            "zero-length body": word(0x80000000),
        }
        closes = {"huge mark", "mark past the cap", "body of 8 bytes",
                  "body shorter than the header", "flavour 1 without its area",
                  "zero-length body"}
        before = agent.rss_kib()
        for round_ in range(20):
            for name, data in cases.items():
                c = Client(agent)
                c.send_raw(data)
                if name == "short body then close":
                    c.close()
                    continue
                if name in closes:
                    self.assertTrue(c.is_closed(), name)
                c.close()
            # Truncated string: length word far past the body; answered with state 4.
            c = Client(agent)
            self.assertEqual(c.accepted(1, word(0xFFFFFFF0) + b"ab"), (4, b""))
            self.assertEqual(c.accepted(1, word(200) + b"abcd"), (4, b""))
            self.assertEqual(c.accepted(2, string("H") + word(1)), (4, b""))
            c.close()
        growth = agent.rss_kib() - before
        self.assertLess(growth, 16 * 1024, "agent memory grew by %d KiB" % growth)
        good = Client(agent)
        self.assertEqual(good.accepted(1, string("VekRuntime")), (0, word(1)))
        self.assertEqual(good.accepted(21), (0, word(1) + word(0) + word(0)))
        good.close()
        self.assertIsNone(agent.process.poll())


class StartAndStop(unittest.TestCase):
    def test_usage_and_other_arguments(self):
        agent = Agent()
        self.addCleanup(agent.root.cleanup)
        usage = agent.run()
        self.assertEqual(usage.returncode, 0)
        self.assertEqual(usage.stdout, b"-start or -stop\r\n-pause or -resume\r\n")
        self.assertEqual(agent.run("-pause").returncode, 0)
        # "-stop" with no agent running ends at once, exit code 0.
        self.assertEqual(agent.run("-stop", timeout=10).returncode, 0)

    def test_second_start_exits_at_once_and_stop_ends_with_50_clients(self):
        agent = Agent()
        agent.process = subprocess.Popen([AGENT, "-START"], env=agent.env)
        self.addCleanup(agent.stop)
        deadline = time.monotonic() + START_LIMIT_S
        while True:
            try:
                socket.create_connection(("127.0.0.1", agent.port), timeout=1).close()
                break
            except OSError:
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.02)
        second = agent.run("-start", timeout=10)
        self.assertEqual(second.returncode, 0)
        self.assertIsNone(agent.process.poll())

        clients = [Client(agent) for _ in range(50)]
        for c in clients:
            self.assertEqual(c.accepted(1, string("VekRuntime")), (0, word(1)))
        stopped = agent.run("-stop", timeout=20)
        self.assertEqual(stopped.returncode, 0)
        self.assertEqual(agent.process.wait(timeout=20), 0)
        for c in clients:
            self.assertTrue(c.is_closed())
            c.close()
        # The event went with the agent: a new agent starts.
        again = Agent()
        again.root.cleanup()
        again.root = agent.root
        again.env = agent.env
        again.port = agent.port
        again.start()
        self.assertIsNone(again.process.poll())
        again.run("-stop")
        self.assertEqual(again.process.wait(timeout=20), 0)


if __name__ == "__main__":
    AGENT = sys.argv.pop(1)
    unittest.main(verbosity=2)
