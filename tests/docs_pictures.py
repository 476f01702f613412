#!/usr/bin/env python3
"""The README's pictures that sg takes, taken again as the README says and
compared with those in docs/, pixel for pixel: the test fails when one of
them is not what sg shows now. With SG_DOCS_PICTURES=DIR (relative to the
repository's top: docs), the new pictures replace those in DIR.

    docs_pictures.py SG SOURCE_DIR CORPUS_DIR

A picture of a corpus file is skipped, and said so, where the corpus has no
such file.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

# Each picture: where its file comes from, the name sg is given, and sg's
# host options; the shot is the first screen at rest. The demo's is taken in
# demo/ itself, as the README shows.
PICTURES = [
    ("viewer.png", "source", "demo", "*.ans", []),
    ("as-made-calendar.png", "corpus", "_07_Calendar_2017_July_by_Andy_Herbert.ans",
     "_07_Calendar_2017_July_by_Andy_Herbert.ans", ["--as-made"]),
    ("as-made-mon7-dos.png", "corpus", "MON7.ANS", "MON7.ANS", []),
    ("as-made-mon7.png", "corpus", "MON7.ANS", "MON7.ANS", ["--as-made"]),
]


def differences(new, old):
    """How many pixels differ, and where the first is; a size apart is all."""
    a, b = Image.open(new).convert("RGB"), Image.open(old).convert("RGB")
    if a.size != b.size:
        return a.size[0] * a.size[1], f"{b.size[0]} x {b.size[1]}, not {a.size[0]} x {a.size[1]}"
    pa, pb = a.tobytes(), b.tobytes()
    differing = [i // 3 for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3]]
    if not differing:
        return 0, ""
    first = differing[0]
    return len(differing), f"first at ({first % a.size[0]}, {first // a.size[0]})"


def main():
    sg, source, corpus = sys.argv[1:4]
    keep = os.environ.get("SG_DOCS_PICTURES")
    keep = os.path.join(source, keep) if keep else None
    failed = skipped = 0
    with tempfile.TemporaryDirectory() as work:
        for picture, origin, path, pattern, options in PICTURES:
            if origin == "source":
                folder = os.path.join(source, path)
            else:
                art = os.path.join(corpus, path)
                if not os.path.isfile(art):
                    print(f"skipped {picture}: no {art}")
                    skipped += 1
                    continue
                # A folder of its own, so that the file is the only one DOS lists.
                folder = os.path.join(work, picture)
                os.mkdir(folder)
                shutil.copy(art, folder)
            shot = os.path.join(work, "new-" + picture)
            run = subprocess.run([sg, "--headless", *options, f"--keys=idle shot:{shot} esc",
                                  "--", pattern], cwd=folder, capture_output=True, text=True,
                                 timeout=60)
            if run.returncode != 0:
                print(f"FAIL {picture}: sg ended with {run.returncode}: {run.stderr.strip()}")
                failed += 1
                continue
            if keep:
                # Whole or not at all: a new file renamed over the old.
                target = os.path.join(keep, picture)
                shutil.copy(shot, target + ".new")
                os.replace(target + ".new", target)
                print(f"took {target}")
                continue
            old = os.path.join(source, "docs", picture)
            count, where = differences(shot, old) if os.path.isfile(old) else (1, "missing")
            if count:
                print(f"FAIL docs/{picture}: {count} pixels differ from what sg shows now ({where}); "
                      "SG_DOCS_PICTURES=docs ctest --preset plain -R DocsPictures takes it again")
                failed += 1
            else:
                print(f"ok   docs/{picture}")
    print(f"{len(PICTURES) - failed - skipped} pictures as sg shows them, {failed} not, "
          f"{skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
