#!/usr/bin/env python3
"""Times sg-render's batch against its peer on whole archives, side by side.

Folders of N files, copies of the corpus under new names (hard links where
the file system allows: the same bytes), for N in --sizes:

  batch    `sg-render -o OUT/ DIR/*` against Debian's ansilove on the same
           processors, `xargs -0 -P P -I@ ansilove -S -q -o OUT/@.png @`
           (P the processors given): wall time, and our processor time a
           file, which should stay flat as the folder grows;
  one      `sg-render DIR/NAME -o x.png` of one small file in the largest
           folder against the same file alone in a folder;
  packs    the batch of every entry of a zip of the smallest folder and of
           3,000 files (`sg-render -o OUT/ pack.zip/NAME ...`) against the
           same batch of the folder, and one entry of a zip of a 3,000-file folder
           against the file unpacked;
  thumbs   the batch with --thumbnail=160 against it without.

Every command runs pinned to the same processors (taskset -c, --cpus), the
runs of each pair alternating so that the machine's load falls on both
alike; the figures are the median and the spread (least to most) of the
runs. Needs ansilove for the peer (apt-get install ansilove); without it the
peer's columns are left out. Only Python's standard library.

Usage: bench/batch_time.py BUILD_DIR CORPUS_DIR [--sizes 338,1000,3000,10000]
       [--runs 5] [--cpus 0-7] [--parts batch,one,packs,thumbs] [--no-peer]
       [--work DIR]
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile


def parse():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("build")
    p.add_argument("corpus")
    p.add_argument("--sizes", default="338,1000,3000,10000")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--cpus", default=None, help="processors for taskset -c (default: all allowed)")
    p.add_argument("--parts", default="batch,one,packs,thumbs")
    p.add_argument("--no-peer", action="store_true", help="sg-render alone, for larger folders")
    p.add_argument("--work", default=None, help="where the folders are made (default: a new one in /tmp)")
    return p.parse_args()


def cpu_list(spec):
    cpus = set()
    for part in spec.split(","):
        a, _, b = part.partition("-")
        cpus.update(range(int(a), int(b or a) + 1))
    return sorted(cpus)


def timed(argv, cwd=None, stdin=None):
    """Wall seconds and processor seconds (user + system) of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, input=stdin, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"batch_time: {' '.join(argv[:6])} ... exited with {done.returncode}: "
                 f"{done.stderr.decode(errors='replace')[:400]}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def spread(values, scale=1000, unit="ms"):
    v = sorted(x * scale for x in values)
    return f"{statistics.median(v):,.0f} {unit} ({v[0]:,.0f}-{v[-1]:,.0f})"


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


class Bench:
    def __init__(self, args):
        self.render = os.path.join(args.build, "host", "sg-render")
        if not os.access(self.render, os.X_OK):
            sys.exit(f"batch_time: no {self.render} (build first)")
        self.art = sorted(
            os.path.join(args.corpus, n) for n in os.listdir(args.corpus)
            if os.path.isfile(os.path.join(args.corpus, n)) and not n.startswith("."))
        if not self.art:
            sys.exit(f"batch_time: no corpus at {args.corpus}")
        self.cpus = cpu_list(args.cpus) if args.cpus else sorted(os.sched_getaffinity(0))
        self.pin = ["taskset", "-c", ",".join(map(str, self.cpus))]
        self.runs = args.runs
        self.peer = None if args.no_peer else shutil.which("ansilove")
        self.work = args.work or tempfile.mkdtemp(prefix="sg-batch-time-")
        self.made = {}

    def folder(self, count):
        """A folder of count copies of the corpus files, each named NNNNN-NAME."""
        if count in self.made:
            return self.made[count]
        path = os.path.join(self.work, f"art{count}")
        if not os.path.isdir(path) or len(os.listdir(path)) != count:
            fresh(path)
            for i in range(count):
                src = self.art[i % len(self.art)]
                dst = os.path.join(path, f"{i:05d}-{os.path.basename(src)}")
                try:
                    os.link(src, dst)
                except OSError:
                    shutil.copyfile(src, dst)
        self.made[count] = path
        return path

    def ours(self, files, out, extra=()):
        fresh(out)
        return timed(self.pin + [self.render, *extra, "-o", out + "/", *files])

    def theirs(self, folder, out):
        fresh(out)
        names = "\0".join(sorted(os.listdir(folder))).encode()
        return timed(self.pin + ["xargs", "-0", "-P", str(len(self.cpus)), "-I@", "ansilove", "-S",
                                 "-q", "-o", f"{out}/@.png", "@"], cwd=folder, stdin=names)

    def batch(self, sizes):
        print(f"## batch: sg-render -o OUT/ DIR/* against xargs -P{len(self.cpus)} ansilove -S,"
              f" {len(self.cpus)} processors, {self.runs} runs each, alternating")
        print("| files | sg-render wall | ansilove wall | ratio of medians | "
              "our processor time a file | ansilove's a file |")
        print("|---|---|---|---|---|---|")
        flat = {}
        for n in sizes:
            folder = self.folder(n)
            files = [os.path.join(folder, f) for f in sorted(os.listdir(folder))]
            ours, theirs = [], []
            for _ in range(self.runs):
                ours.append(self.ours(files, os.path.join(self.work, "out")))
                if self.peer:
                    theirs.append(self.theirs(folder, os.path.join(self.work, "peer")))
            wall = [w for w, _ in ours]
            cpu = statistics.median(c for _, c in ours) / n
            flat[n] = cpu
            row = [f"{n:,}", spread(wall)]
            if theirs:
                peer_wall = [w for w, _ in theirs]
                row += [spread(peer_wall),
                        f"{statistics.median(wall) / statistics.median(peer_wall):.2f}x",
                        f"{cpu * 1000:.2f} ms",
                        f"{statistics.median(c for _, c in theirs) / n * 1000:.2f} ms"]
            else:
                row += ["(no ansilove)", "", f"{cpu * 1000:.2f} ms", ""]
            print("| " + " | ".join(row) + " |", flush=True)
        if len(flat) > 1:
            low, high = min(flat), max(flat)
            print(f"\nprocessor time a file at {high:,} files against {low:,}: "
                  f"{flat[high] / flat[low]:.2f}x")
        return flat

    def one(self, sizes):
        n = max(sizes)
        folder = self.folder(n)
        # A small file: by a long name, which DOS knows by an alias, so that
        # its folder must be read and named; and by a name that is its own
        # DOS name (8.3, upper case), which needs no listing.
        long_name = min(os.listdir(folder),
                        key=lambda f: (os.path.getsize(os.path.join(folder, f)), f))
        short_name = "ONEFILE.ANS"
        shutil.copyfile(os.path.join(folder, long_name), os.path.join(folder, short_name))
        alone = os.path.join(self.work, "alone")
        fresh(alone)
        for name in (long_name, short_name):
            shutil.copyfile(os.path.join(folder, long_name), os.path.join(alone, name))
        out = os.path.join(self.work, "one.png")
        print(f"\n## one file: sg-render DIR/NAME -o x.png, in a folder of {n:,} and alone,"
              f" {self.runs * 4} runs each, alternating")
        try:
            for name in (long_name, short_name):
                big, small = [], []
                for _ in range(self.runs * 4):
                    big.append(timed(self.pin + [self.render, os.path.join(folder, name), "-o", out])[0])
                    small.append(timed(self.pin + [self.render, os.path.join(alone, name), "-o", out])[0])
                print(f"{name}: in the folder {spread(big)}, alone {spread(small)}:"
                      f" {statistics.median(big) / statistics.median(small):.2f}x")
        finally:
            os.remove(os.path.join(folder, short_name))

    def zipped(self, folder):
        pack = folder + ".zip"
        if not os.path.exists(pack):
            with zipfile.ZipFile(pack + ".new", "w", zipfile.ZIP_DEFLATED) as z:
                for f in sorted(os.listdir(folder)):
                    z.write(os.path.join(folder, f), f)
            os.rename(pack + ".new", pack)
        return pack

    def packs(self, sizes):
        # 3,000: a pack holds at most 4,096 entries.
        for n in sorted({min(sizes), 3000}):
            folder = self.folder(n)
            names = sorted(os.listdir(folder))
            pack = self.zipped(folder)
            print(f"\n## packs: every entry of a zip of {len(names):,} files against the folder,"
                  f" {self.runs} runs each, alternating")
            from_pack, from_folder = [], []
            for _ in range(self.runs):
                from_pack.append(self.ours([f"{pack}/{name}" for name in names],
                                           os.path.join(self.work, "out")))
                from_folder.append(self.ours([os.path.join(folder, name) for name in names],
                                             os.path.join(self.work, "out")))
            pw, fw = [w for w, _ in from_pack], [w for w, _ in from_folder]
            pc, fc = [c for _, c in from_pack], [c for _, c in from_folder]
            print(f"wall: zip {spread(pw)}, folder {spread(fw)}: "
                  f"{statistics.median(pw) / statistics.median(fw):.2f}x; processor time: zip "
                  f"{spread(pc)}, folder {spread(fc)}: "
                  f"{statistics.median(pc) / statistics.median(fc):.2f}x")

        big = self.folder(3000)
        pack = self.zipped(big)
        name = min(os.listdir(big), key=lambda f: (os.path.getsize(os.path.join(big, f)), f))
        out = os.path.join(self.work, "one.png")
        print(f"one entry, {name}, of a zip of 3,000 files against the file unpacked,"
              f" {self.runs * 4} runs each:")
        entry, unpacked = [], []
        for _ in range(self.runs * 4):
            entry.append(timed(self.pin + [self.render, f"{pack}/{name}", "-o", out])[0])
            unpacked.append(timed(self.pin + [self.render, os.path.join(big, name), "-o", out])[0])
        print(f"zip {spread(entry)}, unpacked {spread(unpacked)}: "
              f"{statistics.median(entry) / statistics.median(unpacked):.2f}x")

    def thumbs(self, sizes):
        for n in sorted({min(sizes), max(sizes)}):
            folder = self.folder(n)
            files = [os.path.join(folder, f) for f in sorted(os.listdir(folder))]
            print(f"\n## thumbnails: the batch of {n:,} with --thumbnail=160 against without,"
                  f" {self.runs} runs each, alternating")
            with_t, without = [], []
            for _ in range(self.runs):
                with_t.append(self.ours(files, os.path.join(self.work, "out"), ["--thumbnail=160"]))
                without.append(self.ours(files, os.path.join(self.work, "out")))
            ww, wo = [w for w, _ in with_t], [w for w, _ in without]
            cw, co = [c for _, c in with_t], [c for _, c in without]
            print(f"wall: {spread(ww)} against {spread(wo)}: "
                  f"{statistics.median(ww) / statistics.median(wo):.2f}x; processor time: "
                  f"{spread(cw)} against {spread(co)}: {statistics.median(cw) / statistics.median(co):.2f}x")


def main():
    args = parse()
    bench = Bench(args)
    sizes = [int(s) for s in args.sizes.split(",")]
    parts = args.parts.split(",")
    print(f"sg-render {bench.render}; processors {','.join(map(str, bench.cpus))};"
          f" load average {os.getloadavg()[0]:.1f}; work in {bench.work}")
    try:
        if "batch" in parts:
            bench.batch(sizes)
        if "one" in parts:
            bench.one(sizes)
        if "packs" in parts:
            bench.packs(sizes)
        if "thumbs" in parts:
            bench.thumbs(sizes)
    finally:
        print(f"\nload average at the end {os.getloadavg()[0]:.1f}")
        if not args.work:
            shutil.rmtree(bench.work, ignore_errors=True)


if __name__ == "__main__":
    main()
