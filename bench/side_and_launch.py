#!/usr/bin/env python3
"""Measures the whole program in a pseudo-terminal: processor use and wake-ups of the blank
and clock screens over 10 seconds, how soon a key is seen there, the bytes of each clock
redraw, and the time the launcher adds around a child program (from the Enter of a
selection to the child's first instruction, and from the child's start to the redrawn
menu). build/jx_bench measures the rest.

Usage: bench/side_and_launch.py [path/to/jxlist]   (needs a C compiler for the stamp child)
"""
import fcntl, os, pty, select, shutil, struct, subprocess, sys, tempfile, termios, time

BINARY = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/jxlist")
HZ = os.sysconf("SC_CLK_TCK")

STAMP_C = r"""
#include <stdio.h>
#include <time.h>
int main(int argc, char** argv) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    FILE* f = fopen(STAMP_FILE, "a");
    fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    fclose(f);
    return 0;
}
"""


class Session:
    def __init__(self, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.environ.update(env)
            os.execv(BINARY, [BINARY])
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def read(self, seconds, until=None):
        """Reads for `seconds`, answering cursor reports; returns (chunks, time `until` seen)."""
        end = time.time() + seconds
        chunks, data = [], b""
        while time.time() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.005)
            if not ready:
                continue
            chunk = os.read(self.fd, 65536)
            chunks.append(chunk)
            data += chunk
            if b"\x1b[6n" in chunk:
                os.write(self.fd, b"\x1b[1;1R")
            if until is not None and until in data:
                return chunks, time.time_ns()
        return chunks, None

    def send(self, keys):
        os.write(self.fd, keys)

    def cpu_ns(self):
        with open(f"/proc/{self.pid}/schedstat") as f:
            return int(f.read().split()[0])

    def wake_ups(self):
        """Voluntary and involuntary context switches so far: how often it was woken."""
        count = 0
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    count += int(line.split()[1])
        return count

    def close(self):
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)


def config(home, lines):
    rows = ["Bench", "C", home.lstrip("/")] + lines
    rows += [""] * (28 - len(rows))
    return "".join(row + "\r\n" for row in rows)


def main():
    work = tempfile.mkdtemp(prefix="jxbench-")
    try:
        os.mkdir(f"{work}/bin")
        stamp_file = f"{work}/stamp.txt"
        source = f"{work}/stamp.c"
        with open(source, "w") as f:
            f.write(STAMP_C)
        subprocess.run(["cc", "-O2", f'-DSTAMP_FILE="{stamp_file}"', "-o", f"{work}/stamp",
                        source], check=True)
        # Slot 6 names a program in its own directory (found there, letter case aside);
        # slot 7 one that is nowhere, so the whole PATH is searched before the start.
        programs = [""] * 5 + ["STAMP", "NOSUCHPROGRAM"] + [""] * 5
        dirs = [""] * 5 + [work.lstrip("/")] * 2 + [""] * 5
        with open(f"{work}/JXLIST.CFG", "w") as f:
            f.write(config(work, programs + dirs))

        # The stamp program stands in for the command interpreter, so that its first
        # instruction is the child's first instruction.
        s = Session(work, {"TERM": "xterm", "COMSPEC": f"{work}/stamp"})
        s.read(0.5)
        s.send(b"\r")
        s.read(0.5)

        results = []
        for name, keys in (("blank screen", b"\r"), ("clock screen", b"t\r")):
            s.send(keys)
            s.read(1.0)
            before, woken = s.cpu_ns(), s.wake_ups()
            chunks, _ = s.read(10.0)
            used = (s.cpu_ns() - before) / 1e6
            per_second = (s.wake_ups() - woken) / 10.0
            share = used / 100
            if name == "blank screen":
                results.append((f"{name}: processor over 10 s",
                                f"{used:.1f} ms ({share:.3f}% of a core)",
                                "<= 0.05%", share <= 0.05))
                results.append((f"{name}: wake-ups a second", f"{per_second:.1f}",
                                "0 while nothing changes", per_second < 1))
            else:
                results.append((f"{name}: processor over 10 s",
                                f"{used:.1f} ms ({share:.3f}% of a core)"))
                results.append((f"{name}: wake-ups a second", f"{per_second:.1f}"))
            if name == "clock screen":
                sizes = [len(c) for c in chunks]
                results.append(("clock screen: bytes per redraw", f"{sizes}"))
            t0 = time.time_ns()
            s.send(b"z")
            _, seen = s.read(1.0, until=b"Selection")
            results.append((f"{name}: key to first output", f"{(seen - t0) / 1e6:.2f} ms"))
            s.read(0.3)
            s.send(b"\x15")  # Ctrl+U: erase the "z" from the menu's line
            s.read(0.2)

        s.read(0.2)
        for slot, what in ((b"6", "program in the slot's directory"),
                           (b"7", "program found nowhere (whole PATH searched)")):
            if os.path.exists(stamp_file):
                os.remove(stamp_file)
            starts, backs = [], []
            for _ in range(20):
                s.send(slot)
                s.read(0.1)
                t0 = time.time_ns()
                s.send(b"\r")
                _, back = s.read(2.0, until=b"Selection")
                starts.append(t0)
                backs.append(back)
                s.read(0.1)
            with open(stamp_file) as f:
                stamps = [int(x) for x in f.read().split()]
            enter = sorted((st - t0) / 1e6 for st, t0 in zip(stamps, starts))
            back = sorted((b - st) / 1e6 for b, st in zip(backs, stamps))
            results.append((f"Enter to the child's first instruction, {what}",
                            f"median {enter[len(enter) // 2]:.2f} ms, max {enter[-1]:.2f} ms"))
            results.append((f"child's start to the menu redrawn, {what}",
                            f"median {back[len(back) // 2]:.2f} ms, max {back[-1]:.2f} ms"))
        s.close()
        missed = 0
        for what, value, *goal in results:
            verdict = ""
            if goal:
                verdict = "ok" if goal[1] else "MISSED"
                missed += not goal[1]
            print(f"{what:72} {value:36} {goal[0] if goal else '':24} {verdict}")
        print(f"\n{missed} goal{'' if missed == 1 else 's'} missed")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
