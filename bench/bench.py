#!/usr/bin/env python3
"""Benchmarks mossbell against peers doing the same work, and prints the table.

Every command is timed by a direct spawn (posix_spawn, then wait4: nothing
else inside the timed region). Each group runs interleaved, in a freshly
shuffled order each round, and every board is reset before each run as a
real board is between calls (the history as it was, the converter's output
written anew). A row reports the median of the per-round ratios, with the
spread of those ratios (the 10th to the 90th percentile). The list rows
compare reading time: a command on the list minus the same command on a
tiny list, in the same round, for mossbell and for each peer alike.

Peak memory is read by a small launcher (bench/peak.c), since a child
spawned from this interpreter inherits its resident size in wait4's figure.

Usage: bench.py MOSSBELL INSTALLER SCANNER FLOOR PEAK WORKDIR
Environment: BENCH_ROUNDS (default 21), BENCH_BIG=0 leaves out the 1000 MB
list (its memory row then compares the 100 MB list).
"""
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CALLER = b"JOHN DOE"
TINY_LIST = b"SYSOP\r\nGUEST\r\n"  # 14 bytes
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "21"))
BIG = os.environ.get("BENCH_BIG", "1") != "0"

mossbell, installer, scanner, floor, peak, workdir = sys.argv[1:7]
devnull = os.open(os.devnull, os.O_WRONLY)
base_env = dict(os.environ)


class Board:
    """A board directory whose caller is CALLER, with do-nothing converters."""

    def __init__(self, where, exclusion=TINY_LIST):
        self.dir = where
        os.makedirs(os.path.join(where, "bin"), exist_ok=True)
        subprocess.run([installer, "--batch", "--caller-record", "USER.BBS",
                        "--bulletin-base", "LAST"], cwd=where, check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(where, "USER.BBS"), "wb") as out:
            out.write(CALLER.ljust(157, b"\0"))
        for program in ("ansi2mec", "mecca"):
            path = os.path.join(where, "bin", program)
            with open(path, "w") as out:
                out.write("#!/bin/sh\n:\n")
            os.chmod(path, 0o755)
        with open(os.path.join(where, "DONOT.INC"), "wb") as out:
            out.write(exclusion)
        with open(os.path.join(where, "MOSSBELL.DAT"), "rb") as history:
            self.history = history.read()
        self.env = dict(base_env, PATH=os.path.join(where, "bin") + ":" + base_env["PATH"])
        self.reset()

    def reset(self):
        """The board as between two calls: the history as it was, the
        converter's output written anew, no floor history."""
        for name, data in (("MOSSBELL.DAT", self.history), ("LAST.mec", b"MEC\r\n")):
            with open(os.path.join(self.dir, name), "wb") as out:
                out.write(data)

    def list_file(self, data_path):
        """Makes DONOT.INC the file at `data_path` (a hard link: no copy)."""
        target = os.path.join(self.dir, "DONOT.INC")
        os.unlink(target)
        os.link(data_path, target)


def timed(argv, board):
    """Milliseconds from spawn to reaped end."""
    board.reset()
    os.chdir(board.dir)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, board.env, file_actions=actions)
    os.wait4(pid, 0)
    end = time.perf_counter_ns()
    return (end - start) / 1e6


def peak_kib(argv, board):
    """The child's peak resident set, by the small launcher."""
    board.reset()
    out = subprocess.run([peak] + argv, cwd=board.dir, env=board.env, capture_output=True,
                         text=True, check=True)
    return int(out.stdout.split()[-1])


def rounds(commands):
    """Runs each named command once per round, shuffled anew each round.
    Returns {name: [ms per round]}."""
    times = {name: [] for name in commands}
    order = list(commands)
    shuffler = random.Random(1)
    for _ in range(ROUNDS):
        shuffler.shuffle(order)
        for name in order:
            argv, board = commands[name]
            times[name].append(timed(argv, board))
    return times


def spread(values):
    values = sorted(values)
    low = values[int(0.1 * (len(values) - 1))]
    high = values[int(round(0.9 * (len(values) - 1)))]
    return statistics.median(values), low, high


table = []


def row(what, ours, peer_name, peer, target=None):
    """A row from per-round values: the median ratio ours/peer and its spread."""
    ratios = [a / b for a, b in zip(ours, peer) if b > 0]
    median, low, high = spread(ratios)
    met = "" if target is None else ("met" if median <= target else "missed")
    table.append("| %s | %.2f ms | %s %.2f ms | %.2fx (%.2f-%.2f) | %s | %s |" % (
        what, statistics.median(ours), peer_name, statistics.median(peer), median, low, high,
        "-" if target is None else "<= %.2fx" % target, met))


def write_list(path, megabytes, names):
    """A list of `megabytes` MB: the names, CR LF ended, repeated."""
    block = b"".join(name + b"\r\n" for name in names)
    size = megabytes * 1_000_000
    with open(path, "wb") as out:
        written = 0
        while written + len(block) <= size:
            out.write(block)
            written += len(block)
        rest = size - written
        if rest > 0:
            out.write(block[: block.rfind(b"\r\n", 0, rest) + 2])


def random_names(seed, count, lengths):
    generator = random.Random(seed)
    letters = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ     abcdefghijklmnopqrstuvwxyz'-."
    names = []
    while len(names) < count:
        length = generator.choice(lengths)
        name = bytes(generator.choice(letters) for _ in range(length)).strip() or b"X"
        if name != CALLER:
            names.append(name)
    return names


def main():
    disk = tempfile.mkdtemp(prefix="bench-disk.", dir=workdir)
    shm = tempfile.mkdtemp(prefix="mossbell-bench.", dir="/dev/shm")
    try:
        run(disk, shm)
    finally:
        os.chdir("/")
        shutil.rmtree(disk, ignore_errors=True)
        shutil.rmtree(shm, ignore_errors=True)
    print_table()


def run(disk, shm):
    # 1. The whole run against the floors.
    tmpfs_board = Board(os.path.join(shm, "run"))
    disk_board = Board(os.path.join(disk, "run"))
    times = rounds({
        "ours tmpfs": ([mossbell], tmpfs_board),
        "floor tmpfs": ([floor], tmpfs_board),
        "ours ext4": ([mossbell], disk_board),
        "floor ext4": ([floor, "durable"], disk_board),
    })
    row("whole run, tmpfs / spawn floor", times["ours tmpfs"], "floor", times["floor tmpfs"],
        1.05)
    row("whole run, ext4 / durable floor", times["ours ext4"], "floor", times["floor ext4"],
        1.05)

    # 2. Reading a 100 MB list, caller absent: random names of 3 to 30 bytes,
    # and names all of the caller's length.
    lists = os.path.join(disk, "lists")
    os.makedirs(lists)
    random_list = os.path.join(lists, "random.inc")
    same_list = os.path.join(lists, "same.inc")
    tiny_list = os.path.join(lists, "tiny.inc")
    write_list(random_list, 100, random_names(20, 400_000, range(3, 31)))
    write_list(same_list, 100, random_names(21, 400_000, [len(CALLER)]))
    with open(tiny_list, "wb") as out:
        out.write(TINY_LIST)
    boards = {}
    for name, path in (("random", random_list), ("same", same_list), ("tiny", tiny_list)):
        boards[name] = Board(os.path.join(disk, name))
        boards[name].list_file(path)
    pattern = CALLER.decode("latin-1") + "\r"
    peers = {
        "grep -Fxc": lambda f: ["/usr/bin/grep", "-Fxc", pattern, f],
        "rg -Fxc --no-mmap -j1": lambda f: [shutil.which("rg"), "-Fxc", "--no-mmap", "-j1",
                                            pattern, f],
        "rg -Fxc": lambda f: [shutil.which("rg"), "-Fxc", pattern, f],
        "wc -l": lambda f: ["/usr/bin/wc", "-l", f],
        "cat": lambda f: ["/usr/bin/cat", f],
        "scanner": lambda f: [scanner, CALLER.decode("latin-1"), f],
    }
    targets = {"grep -Fxc": 0.5, "rg -Fxc --no-mmap -j1": 1.0, "cat": 1.5}
    commands = {"ours random": ([mossbell], boards["random"]),
                "ours same": ([mossbell], boards["same"]),
                "ours tiny": ([mossbell], boards["tiny"])}
    for peer, argv in peers.items():
        for variant in ("random", "same", "tiny"):
            commands[peer + " " + variant] = (argv("DONOT.INC"), boards[variant])
    times = rounds(commands)

    def reading(name, variant):
        return [a - b for a, b in zip(times[name + " " + variant], times[name + " tiny"])]

    for peer in peers:
        row("100 MB list reading (random names) / " + peer, reading("ours", "random"), peer,
            reading(peer, "random"), targets.get(peer))
    for peer in ("scanner", "grep -Fxc", "rg -Fxc --no-mmap -j1"):
        row("100 MB list reading (caller's length) / " + peer, reading("ours", "same"), peer,
            reading(peer, "same"), 1.5 if peer == "scanner" else None)
    row("100 MB list reading, caller's length / random names", reading("ours", "same"),
        "ours, random names", reading("ours", "random"))

    # 3. Scaling, interleaved: time per MB above a tiny list, and peak memory.
    sizes = [1, 10, 100] + ([1000] if BIG else [])
    scaled = {"tiny": ([mossbell], boards["tiny"])}
    names = random_names(20, 400_000, range(3, 31))
    for megabytes in sizes:
        path = os.path.join(lists, "%d.inc" % megabytes)
        write_list(path, megabytes, names)
        board = Board(os.path.join(disk, "scale%d" % megabytes))
        board.list_file(path)
        scaled[str(megabytes)] = ([mossbell], board)
    times = rounds(scaled)
    peaks = {name: [peak_kib(*scaled[name]) for _ in range(3)] for name in scaled}
    global scaling
    scaling = []
    for megabytes in sizes:
        per = [(a - b) / megabytes for a, b in zip(times[str(megabytes)], times["tiny"])]
        scaling.append("| %d MB list | %.2f ms | %.3f ms/MB (%.3f-%.3f) | %d KiB |" % (
            (megabytes, statistics.median(times[str(megabytes)])) + spread(per) +
            (max(peaks[str(megabytes)]),)))
    largest = str(sizes[-1])
    growth = max(peaks[largest]) - max(peaks["1"])
    scaling.append("| peak memory, %s MB list minus 1 MB list | | | %+d KiB (target <= +1024 KiB: %s) |"
                   % (largest, growth, "met" if growth <= 1024 else "missed"))

    # 4. A plain run's own instructions and system calls (children excluded).
    global counts
    plain = boards["tiny"]
    plain.reset()
    grind = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                            mossbell], cwd=plain.dir, env=plain.env, capture_output=True,
                           text=True)
    found = re.search(r"Collected : (\d+)", grind.stderr)
    instructions = int(found.group(1)) if found else -1
    plain.reset()
    trace = os.path.join(disk, "strace.txt")
    subprocess.run(["strace", "-c", "-o", trace, mossbell], cwd=plain.dir, env=plain.env,
                   capture_output=True)
    calls, per_call = system_calls(trace)
    counts = [
        "| own instructions, plain run (callgrind, children excluded) | %d | <= 250000 | %s |"
        % (instructions, "met" if 0 <= instructions <= 250_000 else "missed"),
        "| own system calls, plain run (strace -c, children excluded) | %d | <= 80 | %s |"
        % (calls, "met" if 0 <= calls <= 80 else "missed"),
    ]
    counts.append("")
    counts.append("System calls by name: " + ", ".join("%s %d" % c for c in per_call))


def system_calls(path):
    """The total of strace -c's calls column, and the calls by name."""
    total, by_name, columns = -1, [], None
    with open(path) as summary:
        for line in summary:
            fields = line.split()
            if fields[:2] == ["%", "time"]:
                columns = fields
                continue
            if columns is None or not fields or fields[0].startswith("-"):
                continue
            # % time, seconds, usecs/call, calls, [errors,] name: errors may be empty
            name = fields[-1]
            calls = int(fields[3])
            if name == "total":
                total = calls
            else:
                by_name.append((name, calls))
    return total, sorted(by_name, key=lambda c: -c[1])


scaling = []
counts = []


def print_table():
    print()
    print("mossbell benchmarks, %s, %s, %d cores; %d interleaved rounds, shuffled each round"
          % (time.strftime("%Y-%m-%d", time.gmtime()), " ".join(os.uname()[i] for i in (0, 2, 4)),
             os.cpu_count(), ROUNDS))
    print()
    print("| row | ours (median) | peer (median) | ratio: median of rounds (10th-90th) "
          "| target | |")
    print("|---|---|---|---|---|---|")
    print("\n".join(table))
    print()
    print("| scaling | time | per MB above a 14-byte list | peak RSS |")
    print("|---|---|---|---|")
    print("\n".join(scaling))
    print()
    print("| count | value | target | |")
    print("|---|---|---|---|")
    print("\n".join(counts))


if __name__ == "__main__":
    main()
