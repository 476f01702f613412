#!/usr/bin/env python3
"""What scripts/setup.sh would install on a fresh, minimal Debian.

    scripts/fresh_packages.py [--viewer] [--names]

apt-get simulates the install (-s, as any user, nothing changed) against a
package database that holds only this machine's required packages and what
they depend on (a minimal Debian, as debootstrap makes one), so that the
answer is the same whatever else this machine has. Prints the packages that
would be installed with their installed sizes, then a total; with --names,
only their names. With --viewer, the set scripts/run.sh installs; without,
what scripts/test.sh installs beyond it.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
STATUS = "/var/lib/dpkg/status"


def stanzas(text):
    for block in text.split("\n\n"):
        fields, key = {}, None
        for line in block.split("\n"):
            m = re.match(r"^([A-Za-z0-9-]+):(.*)$", line)
            if m:
                key = m.group(1)
                fields[key] = m.group(2).strip()
            elif key and line.startswith(" "):
                fields[key] += "\n" + line
        if "Package" in fields:
            yield fields, block.strip()


def minimal_status():
    """This machine's required packages and their dependencies, as a status file."""
    installed, provides = {}, {}
    with open(STATUS, encoding="utf-8") as f:
        for fields, block in stanzas(f.read()):
            if not fields.get("Status", "").endswith(" installed"):
                continue
            installed[fields["Package"]] = (fields, block)
            for p in fields.get("Provides", "").split(","):
                if p.strip():
                    provides.setdefault(p.split()[0], fields["Package"])
    todo = [p for p, (f, _) in installed.items()
            if f.get("Priority") == "required" or f.get("Essential") == "yes"]
    base = set()
    while todo:
        name = todo.pop()
        if name in base:
            continue
        base.add(name)
        fields = installed[name][0]
        for field in ("Pre-Depends", "Depends"):
            for choice in fields.get(field, "").split(","):
                for option in choice.split("|"):
                    dep = option.strip().split(" ")[0].split(":")[0]
                    if dep in installed or dep in provides:
                        todo.append(dep if dep in installed else provides[dep])
                        break
    return "\n\n".join(installed[p][1] for p in sorted(base)) + "\n"


def simulated(packages, status):
    """The packages apt would newly install (not upgrade) for these."""
    run = subprocess.run(
        ["apt-get", "-s", "-o", "Dir::State::status=" + status, "-o", "Debug::NoLocking=1",
         "install", "--no-install-recommends", *packages],
        capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    if run.returncode != 0:
        sys.exit("fresh_packages: apt-get -s failed: " + run.stderr.strip().splitlines()[-1])
    return [m.group(1) for m in re.finditer(r"^Inst (\S+) \(", run.stdout, re.M)]


def installed_sizes(names):
    """Installed-Size of each candidate, in KiB (apt's unit)."""
    run = subprocess.run(["apt-cache", "show", "--no-all-versions", *names],
                         capture_output=True, text=True, check=True)
    return {f["Package"]: int(f.get("Installed-Size", "0")) for f, _ in stanzas(run.stdout)}


def main():
    viewer = "--viewer" in sys.argv[1:]
    names_only = "--names" in sys.argv[1:]
    setup = os.path.join(HERE, "setup.sh")
    lists = {which: subprocess.run([setup, *which, "--list"], capture_output=True, text=True,
                                   check=True).stdout.split()
             for which in (("--viewer",), ())}
    with tempfile.NamedTemporaryFile("w", suffix=".status") as status:
        status.write(minimal_status())
        status.flush()
        for_viewer = simulated(lists[("--viewer",)], status.name)
        new = for_viewer if viewer else [
            p for p in simulated(lists[()], status.name) if p not in set(for_viewer)]
    if names_only:
        print("\n".join(new))
        return
    # In MB of 10^6 bytes, as apt-get itself reports sizes.
    megabytes = {n: kib * 1024 / 1e6 for n, kib in installed_sizes(new).items()}
    for name in sorted(new, key=lambda n: -megabytes.get(n, 0)):
        print(f"{megabytes.get(name, 0):9.1f} MB  {name}")
    total = sum(megabytes.get(n, 0) for n in new)
    what = "scripts/run.sh (setup.sh --viewer)" if viewer else "scripts/test.sh, beyond run.sh's"
    print(f"{len(new)} packages, {total:.0f} MB installed: {what}")


if __name__ == "__main__":
    main()
