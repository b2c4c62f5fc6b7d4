#!/usr/bin/env python3
"""Runs a command so that everything it starts is counted and nothing it starts outlives the run.

    reaped_run.py SECONDS LEFTOVERS_FILE -- COMMAND...

This process becomes a child subreaper: a descendant whose parent ends (the player's decoding process
once the player has exited) is handed to it instead of to init, and is waited for here. So its processor
time and peak memory count in this process's children, as /usr/bin/time -v reads them, whether or not
the command waited for it itself.

The command runs in a session of its own. Past SECONDS its process group gets SIGTERM, and SIGKILL 5 s
later; the exit status is then 124, as timeout(1) gives. Otherwise the status is the command's own, or
128 + the signal that ended it.

Once the command has ended, descendants still alive 2 s later are left behind: each is written to
LEFTOVERS_FILE as "pid name" on a line of its own, then ended (SIGKILL) and waited for, and so is
whatever they leave in turn.
"""
import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def children():
    """The processes whose parent is this one, as (pid, name, state)."""
    me = os.getpid()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == me:
            found.append((int(entry), name, fields[0]))
    return found


def reap():
    """Waits for every child that has ended; returns how many were waited for."""
    count = 0
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return count
        if pid == 0:
            return count
        count += 1


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.exit("usage: reaped_run.py SECONDS LEFTOVERS_FILE -- COMMAND...")
    seconds, leftovers_file, command = float(sys.argv[1]), sys.argv[2], sys.argv[4:]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("reaped_run.py: cannot become a child subreaper")

    process = subprocess.Popen(command, start_new_session=True)
    deadline = time.monotonic() + seconds
    signalled = None
    while True:
        try:
            status = process.wait(timeout=max(0.0, deadline - time.monotonic()))
            break
        except subprocess.TimeoutExpired:
            signalled = signal.SIGKILL if signalled else signal.SIGTERM
            try:
                os.killpg(process.pid, signalled)
            except ProcessLookupError:
                pass
            deadline = time.monotonic() + (5 if signalled == signal.SIGTERM else 3600)

    # Descendants that end within 2 s of the command (a decoding process that sees its socket close)
    # are waited for; those still alive then are left behind.
    settle = time.monotonic() + 2.0
    while time.monotonic() < settle:
        reap()
        if not [c for c in children() if c[2] != "Z"]:
            break
        time.sleep(0.05)
    left = {}
    while True:
        reap()
        for pid, name, state in children():
            if state == "Z":
                continue
            left.setdefault(pid, name)
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break  # no child left at all
        time.sleep(0.05)
    with open(leftovers_file, "w") as f:
        for pid, name in left.items():
            f.write("%d %s\n" % (pid, name))

    if signalled is not None:
        return 124
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main())
