"""The DOSBox parity comparator against pairs whose answer is known.

compare_shots_test.py COMPARE_SHOTS.py SG

The machine's own shot of a small file stands for both sides: once as it is,
once shaded as DOSBox widens the DAC's 6-bit values (a few steps off the
machine's 8-bit ones), and once with one glyph broken as a machine without
the 9th-column rule draws it: the full block's 9th column left dark. The
comparator must find the shaded shot equal and the broken one not, also
when both are dimmed as the brightness keys dim the palette.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

compare_shots, sg = sys.argv[1], sys.argv[2]
failures = 0


def check(what, ok, detail):
    global failures
    print(f"{'ok' if ok else 'FAIL'}: {what}: {detail}")
    failures += not ok


def shaded(image):
    """Each lit component a few 8-bit steps up, as DOSBox rounds 6-bit values."""
    return image.point(lambda v: min(255, v + 3) if v else 0)


def dimmed(image, level):
    """The palette at brightness level (of 15), as the viewer sets the DAC:
    each 6-bit component times level / 15, widened to 8 bits again."""
    def dim(v):
        six = round(v * 63 / 255) * level // 15
        return (six << 2) | (six >> 4)
    return image.point(dim)


def without_ninth_column(image, left, top):
    """The cell at pixel (left, top) with its 9th column in the colour of its corner."""
    broken = image.copy()
    background = broken.getpixel((left + 9, top))
    for y in range(top, top + 16):
        broken.putpixel((left + 8, y), background)
    return broken


with tempfile.TemporaryDirectory() as dir:
    # A full block (DBh) first, whose 9th column repeats its 8th; then text,
    # a box line and the brown of colour 6, which DOSBox shades differently.
    with open(os.path.join(dir, "T.ANS"), "wb") as art:
        art.write(b"\x1b[1;33m\xdb\x1b[0;36m Ab \xc4\xc4\xb3\x1b[0;33mbrown\x1b[0m\r\n")
    subprocess.run([sg, "--headless", "--keys=idle shot:machine.png esc", "T.ANS"], cwd=dir,
                   check=True, stdout=subprocess.DEVNULL, timeout=60)
    machine = Image.open(os.path.join(dir, "machine.png")).convert("RGB")
    broken = without_ninth_column(machine, 0, 0)
    if sum(a != b for a, b in zip(machine.getdata(), broken.getdata())) != 16:
        sys.exit("the machine's full block does not fill its 9th column: nothing to break")
    no_status = machine.copy()
    no_status.paste((0, 0, 0), (0, 384, 720, 400))
    pictures = {"machine": machine, "broken": broken, "dosbox": shaded(machine),
                "dosbox_broken": shaded(broken), "cropped": machine.crop((0, 0, 720, 384)),
                "no_status": no_status, "dosbox_no_status": shaded(no_status),
                "machine_dim": dimmed(machine, 12), "dosbox_dim": shaded(dimmed(machine, 12)),
                "dosbox_dim_broken": shaded(dimmed(broken, 12)),
                "dosbox_dimmer": shaded(dimmed(machine, 9))}
    for name, image in pictures.items():
        image.save(os.path.join(dir, name + ".png"))

    # (what, DOSBox's picture, the machine's, exit code, what it prints)
    cases = [
        ("equal but for DOSBox's shading", "dosbox", ["--status-row", "machine"], 0,
         "0 differing pixels"),
        ("one glyph without its 9th column", "dosbox_broken", ["machine"], 1,
         "16 differing pixels in 1 cells"),
        ("equal at a dimmer level", "dosbox_dim", ["--status-row", "machine_dim"], 0,
         "0 differing pixels"),
        ("one glyph without its 9th column at a dimmer level", "dosbox_dim_broken", ["machine_dim"],
         1, "16 differing pixels in 1 cells"),
        ("three levels dimmer than the machine", "dosbox_dimmer", ["machine_dim"], 1,
         "differing pixels in"),
        ("dimmed against the full palette", "dosbox_dim", ["machine"], 1, "differing pixels in"),
        ("the machine's glyph without its 9th column", "dosbox", ["broken"], 1,
         "16 differing pixels"),
        ("equal to the second of two phases", "dosbox", ["broken", "machine"], 0,
         "0 differing pixels against " + os.path.join(dir, "machine.png")),
        ("sizes that differ", "cropped", ["machine"], 1, "720 x 384"),
        ("equal, but the bottom row is not the status row", "dosbox_no_status",
         ["--status-row", "no_status"], 1, "the bottom text row is not the status row"),
    ]
    for what, dosbox, machines, code, says in cases:
        run = subprocess.run([sys.executable, compare_shots, os.path.join(dir, dosbox + ".png")] +
                             [m if m.startswith("-") else os.path.join(dir, m + ".png")
                              for m in machines],
                             capture_output=True, text=True, timeout=60)
        said = (run.stdout + run.stderr).strip()
        check(what, run.returncode == code and says in said, f"exit {run.returncode}: {said}")

sys.exit(1 if failures else 0)
