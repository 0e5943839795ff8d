#!/usr/bin/python3
"""The desktop loaders as applications use them.

  desktop_check.py fixtures --pctconv P --qt-tool Q... --fixtures DIR [--also DIR]... --work DIR
      every picture through gdk-pixbuf (this process, by file and in small
      pieces) and through Qt (Q), against pctconv's decode, and those at the
      top of --fixtures against their reference pixels; damaged pictures
      refused by both
  desktop_check.py save --pctconv P --qt-tool Q... --fixtures DIR --work DIR
      gdk_pixbuf_save(..., "pict") and QImageWriter, read back by pctconv
      and ImageMagick
  desktop_check.py thumbnail --fixtures DIR --work DIR
      gdk-pixbuf-thumbnailer makes a thumbnail of a picture
  desktop_check.py viewer --viewer eog|QT_VIEW --fixtures DIR --work DIR
      an image viewer under Xvfb shows a picture: a screenshot holds its pixels

gdk-pixbuf and Qt find the loaders as they do for any application: the
installed ones, or those named by GDK_PIXBUF_MODULE_FILE and QT_PLUGIN_PATH.
"""
import argparse
import os
import pathlib
import random
import subprocess
import sys
import time

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

IMAGEMAGICK = "/usr/bin/convert"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def rgb_of(pixbuf):
    """(width, height, bytes of RGB rows without padding)."""
    w, h, n, stride = (pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_n_channels(),
                       pixbuf.get_rowstride())
    data = pixbuf.get_pixels()
    rows = []
    for y in range(h):
        row = data[y * stride:y * stride + w * n]
        rows.append(row if n == 3 else bytes(b for i, b in enumerate(row) if i % n < 3))
    return w, h, b"".join(rows)


def read_ppm(path):
    data = pathlib.Path(path).read_bytes()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", path
    return int(fields[1]), int(fields[2]), data[at + 1:]


def load_by_file(path):
    return rgb_of(GdkPixbuf.Pixbuf.new_from_file(str(path)))


def load_in_pieces(path, piece=5):
    """Feeds the file in pieces; returns the picture and how its rows came."""
    loader = GdkPixbuf.PixbufLoader()
    rows_seen = []
    loader.connect("area-updated", lambda _l, x, y, w, h: rows_seen.append((y, h)))
    data = pathlib.Path(path).read_bytes()
    try:
        for at in range(0, len(data), piece):
            loader.write(data[at:at + piece])
    finally:
        loader.close()
    return rgb_of(loader.get_pixbuf()), rows_seen


def gdk_error(function, *args):
    try:
        function(*args)
    except GLib.Error as error:
        return error.message or "(empty message)"
    return None


def pctconv_decode(pctconv, picture, work):
    out = work / (picture.stem + ".bmp")
    result = subprocess.run([pctconv, "decode", str(picture), str(out)], capture_output=True)
    if result.returncode != 0:
        return None
    return load_by_file(out)


def mean_difference(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / max(1, len(a))


def matches_reference(picture, rgb):
    ref = picture.with_suffix(".ref.ppm")
    if not ref.exists():
        return True  # drawings checked by other means
    candidates = [ref, picture.with_name(picture.stem + ".ref-hibyte.ppm")]
    for candidate in candidates:
        if candidate.exists() and read_ppm(candidate) == rgb:
            return True
    w, h, want = read_ppm(ref)
    # Pixels of a lossy codec inside the picture come close, not exact.
    return "jpeg" in picture.name and (w, h) == rgb[:2] and mean_difference(want, rgb[2]) <= 3


def check_fixtures(args, work):
    pictures = sorted(pathlib.Path(args.fixtures).rglob("*.pct"))
    for folder in args.also or []:
        pictures += sorted(pathlib.Path(folder).rglob("*.pct"))
    if not pictures:
        fail("no pictures in " + args.fixtures)
    qt_results = []  # (tool, dump folder, lines by picture)
    for number, tool in enumerate(args.qt_tool):
        qt_dump = work / f"qt{number}"
        qt_dump.mkdir()
        qt = run_qt(tool, ["read", "--dump", str(qt_dump)] + [str(p) for p in pictures])
        if qt.returncode != 0:
            fail(f"Qt reader {tool}: " + qt.stdout + qt.stderr)
        qt_results.append((tool, qt_dump,
                           {line.split(": ", 1)[0]: line for line in qt.stdout.splitlines()}))
    read, refused = 0, 0
    for picture in pictures:
        want = pctconv_decode(args.pctconv, picture, work)
        if want is None:
            # The plug-in refuses it: so must every loader, with a message.
            refused += 1
            for how, function in (("by file", load_by_file), ("in pieces", load_in_pieces)):
                if gdk_error(function, picture) is None:
                    fail(f"{picture.name}: gdk-pixbuf {how} read what pctconv refuses")
            for tool, _, lines in qt_results:
                line = lines.get(str(picture), "(no line)")
                if ": error: " not in line:
                    fail(f"{picture.name}: {tool} read what pctconv refuses: {line}")
            continue
        read += 1
        try:
            by_file = load_by_file(picture)
            in_pieces, rows_seen = load_in_pieces(picture)
        except GLib.Error as error:
            fail(f"{picture.name}: gdk-pixbuf: {error.message}")
            continue
        if by_file != want or in_pieces != want:
            fail(f"{picture.name}: gdk-pixbuf pixels differ from pctconv's decode")
        # What file managers ask first: the format and size alone.
        info, width, height = GdkPixbuf.Pixbuf.get_file_info(str(picture))
        if info is None or info.get_name() != "pict" or (width, height) != want[:2]:
            fail(f"{picture.name}: file information {info and info.get_name()} {width}x{height}")
        if sum(h for _, h in rows_seen) != want[1] or rows_seen[0][0] != 0:
            fail(f"{picture.name}: rows reported {rows_seen[:4]}... for {want[1]} rows")
        # The pixel-map pictures at the top must match their references; the
        # drawings and older pictures in the folders below are checked against
        # theirs by the renderer's own tests, and here against pctconv.
        top_level = picture.parent.resolve() == pathlib.Path(args.fixtures).resolve()
        if top_level and not matches_reference(picture, want):
            fail(f"{picture.name}: pixels differ from the reference")
        for tool, qt_dump, lines in qt_results:
            line = lines.get(str(picture), "(no line)")
            qt_ppm = qt_dump / (picture.stem + ".ppm")
            if ": ok " not in line or not qt_ppm.exists() or read_ppm(qt_ppm) != want:
                fail(f"{picture.name}: {tool}: {line}")
    print(f"{read} pictures read alike through gdk-pixbuf, {len(qt_results)} Qt readers and "
          f"pctconv; {refused} refused by all")

    # Damaged pictures: the header cut short, the rows cut short, garbage.
    whole = (pathlib.Path(args.fixtures) / "im-d32-320x240.pct").read_bytes()
    damaged = {"empty": b"", "header-cut-530": whole[:530], "header-cut-700": whole[:700],
               "rows-cut-half": whole[:len(whole) // 2], "preamble-only": bytes(600),
               "not-a-picture": bytes(range(256)) * 4}
    paths = []
    for name, data in damaged.items():
        path = work / f"damaged-{name}.pct"
        path.write_bytes(data)
        paths.append(path)
        for how, function in (("by file", load_by_file), ("in pieces", load_in_pieces)):
            message = gdk_error(function, path)
            if message is None:
                fail(f"{name}: gdk-pixbuf {how} gave a picture")
            elif not message:
                fail(f"{name}: gdk-pixbuf {how} gave no message")
    for tool in args.qt_tool:
        qt = run_qt(tool, ["read"] + [str(p) for p in paths])
        if qt.returncode != 0 or qt.stdout.count(": error: ") != len(paths):
            fail(f"{tool} on damaged pictures: " + qt.stdout + qt.stderr)


def run_qt(tool, arguments):
    """Runs a Qt tool, given as PROGRAM or PROGRAM:PLUGIN_FOLDER."""
    env = dict(os.environ)
    program, _, plugins = tool.partition(":")
    if plugins:
        env["QT_PLUGIN_PATH"] = plugins
    return subprocess.run([program] + arguments, capture_output=True, text=True, env=env)


def read_back(args, picture, work):
    """The pixels of a written picture as pctconv and ImageMagick see them."""
    ours = pctconv_decode(args.pctconv, picture, work)
    theirs = subprocess.run([IMAGEMAGICK, str(picture), "-depth", "8", "ppm:-"],
                            capture_output=True)
    ppm = work / (picture.stem + ".im.ppm")
    ppm.write_bytes(theirs.stdout)
    return ours, (read_ppm(ppm) if theirs.returncode == 0 else None)


def pixbuf_of(rgb):
    width, height, data = rgb
    return GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(data), GdkPixbuf.Colorspace.RGB, False,
                                           8, width, height, width * 3)


def check_save(args, work):
    # The pixels to save come from the reference, not from our loader.
    want = read_ppm(pathlib.Path(args.fixtures) / "im-d32-37x23.ref.ppm")
    pixbuf = pixbuf_of(want)
    saved = work / "saved-gdk.pct"
    pixbuf.savev(str(saved), "pict", [], [])
    with_alpha = work / "saved-gdk-alpha.pct"
    pixbuf.add_alpha(False, 0, 0, 0).savev(str(with_alpha), "pict", [], [])
    for picture in (saved, with_alpha):
        ours, theirs = read_back(args, picture, work)
        if ours != want or theirs != want:
            fail(f"{picture.name}: read back differently by pctconv or ImageMagick")
        if load_by_file(picture) != want:
            fail(f"{picture.name}: read back differently by gdk-pixbuf")
    stream = work / "saved-stream.pct"
    buffer = pixbuf.save_to_bufferv("pict", [], [])
    stream.write_bytes(bytes(buffer[1]))
    if stream.read_bytes() != saved.read_bytes():
        fail("saving to a buffer and to a file differ")

    # Qt: direct colour and an indexed image from a PPM.
    ppm = work / "source.ppm"
    ppm.write_bytes(b"P6\n%d %d\n255\n" % want[:2] + want[2])
    for number, mode in ((n, m) for n in range(len(args.qt_tool)) for m in ("direct", "indexed")):
        tool = args.qt_tool[number]
        out = work / f"saved-qt{number}-{mode}.pct"
        run = run_qt(tool, ["write", str(ppm), str(out)] + (["indexed"] if mode == "indexed" else []))
        if run.returncode != 0:
            fail(f"{tool} write {mode}: {run.stderr}")
            continue
        ours, theirs = read_back(args, out, work)
        if ours is None or theirs is None or ours != theirs or ours[:2] != want[:2]:
            fail(f"Qt {mode}: pctconv and ImageMagick read back different pictures")
        elif mode == "direct" and ours != want:
            fail("Qt direct: pixels changed")
        elif mode == "indexed" and mean_difference(ours[2], want[2]) > 40:
            fail("Qt indexed: pixels far from the source")
    print("saved pictures read back alike by pctconv, ImageMagick and gdk-pixbuf")


def check_thumbnail(args, work):
    source = pathlib.Path(args.fixtures) / "im-d32-320x240.pct"
    out = work / "thumbnail.png"
    run = subprocess.run(["gdk-pixbuf-thumbnailer", "-s", "64", str(source), str(out)],
                         capture_output=True, text=True)
    if run.returncode != 0 or not out.exists():
        fail("gdk-pixbuf-thumbnailer: " + run.stderr)
        return
    thumb = GdkPixbuf.Pixbuf.new_from_file(str(out))
    full = pixbuf_of(read_ppm(source.with_suffix(".ref.ppm")))
    expected = full.scale_simple(thumb.get_width(), thumb.get_height(),
                                 GdkPixbuf.InterpType.BILINEAR)
    if max(thumb.get_width(), thumb.get_height()) != 64:
        fail(f"thumbnail is {thumb.get_width()}x{thumb.get_height()}")
    elif mean_difference(rgb_of(thumb)[2], rgb_of(expected)[2]) > 12:
        fail("thumbnail does not look like the picture")
    else:
        print(f"thumbnail {thumb.get_width()}x{thumb.get_height()} made")


def find_picture(screen, picture):
    """Whether the picture's rows appear, one under another, in the screenshot."""
    sw, sh, srgb = screen
    pw, ph, prgb = picture
    first = prgb[:pw * 3]
    at = srgb.find(first)
    while at >= 0:
        y, x = divmod(at, sw * 3)
        if x % 3 == 0 and y + ph <= sh and all(
                srgb[(y + r) * sw * 3 + x:(y + r) * sw * 3 + x + pw * 3] ==
                prgb[r * pw * 3:(r + 1) * pw * 3] for r in range(ph)):
            return x // 3, y
        at = srgb.find(first, at + 1)
    return None


def check_viewer(args, work):
    # Servers started at the same moment can race for a display number: the
    # loser's viewer cannot connect, and the run is tried again.
    for attempt in range(5):
        if view_once(args, work, last=attempt == 4):
            return


def view_once(args, work, last):
    source = pathlib.Path(args.fixtures) / "im-d32-320x240.pct"
    picture = read_ppm(source.with_suffix(".ref.ppm"))
    read_fd, write_fd = os.pipe()
    xvfb_log = open(work / "xvfb.log", "w")
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[write_fd],
                            stderr=xvfb_log)
    os.close(write_fd)
    display = ":" + os.read(read_fd, 64).decode().strip()
    os.close(read_fd)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1")
    viewer = None
    shot = work / "screen.ppm"
    try:
        # The server takes connections once a screenshot of it can be had.
        # One that never does (it lost its display to a server still going
        # away, or ended) is started again rather than shown a viewer.
        # On a loaded machine (a test run on one busy core) a server may take
        # many seconds to start: it is given half a minute.
        serving = False
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if subprocess.run(["import", "-display", display, "-window", "root", str(shot)],
                              capture_output=True).returncode == 0:
                serving = True
                break
            if xvfb.poll() is not None:
                break
            time.sleep(0.25)
        if not serving:
            server_log = (work / "xvfb.log").read_text()[-1000:]
            if last:
                fail(f"the X server on {display} took no connection: {server_log}")
                return True
            print(f"the X server on {display} took no connection, starting another: {server_log}")
            time.sleep(random.uniform(0.5, 2.0))
            return False
        command = [args.viewer, str(source)]
        log = open(work / "viewer.log", "w")
        viewer = subprocess.Popen(command, env=env, stdout=log, stderr=log)
        found = None
        deadline = time.monotonic() + 30
        while found is None and time.monotonic() < deadline and viewer.poll() is None:
            time.sleep(1)
            subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8",
                            str(shot)], capture_output=True, env=env)
            if shot.exists() and shot.stat().st_size > 0:
                found = find_picture(read_ppm(shot), picture)
        png = work / ("screenshot-" + os.path.basename(args.viewer) + ".png")
        subprocess.run([IMAGEMAGICK, str(shot), str(png)], capture_output=True)
        log_text = (work / "viewer.log").read_text()
        # A viewer that could not reach the server, or ended before it showed
        # anything, is started again on a fresh server.
        if found is None and not last and ("display" in log_text or viewer.poll() is not None):
            print(f"{args.viewer} did not show the picture, trying again: {log_text[-300:]}")
            time.sleep(random.uniform(0.5, 2.0))
            return False
        if found is None:
            ended = "" if viewer.poll() is None else f", it ended with status {viewer.returncode}"
            fail(f"{args.viewer}: the picture's pixels are not on screen (see {png}{ended}): " +
                 log_text[-2000:])
        else:
            print(f"{args.viewer}: the picture is on screen at {found} ({png})")
        return True
    finally:
        if viewer is not None:
            viewer.kill()
            viewer.wait()
        xvfb.terminate()  # lets it remove its socket
        try:
            xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            xvfb.wait()
        xvfb_log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=["fixtures", "save", "thumbnail", "viewer"])
    parser.add_argument("--pctconv")
    parser.add_argument("--qt-tool", action="append", default=[],
                        help="a Qt reader and writer, PROGRAM or PROGRAM:PLUGIN_FOLDER")
    parser.add_argument("--viewer")
    parser.add_argument("--fixtures", required=True, help="pictures with their references")
    parser.add_argument("--also", action="append", help="more pictures, read as pctconv reads them")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = pathlib.Path(args.work)
    subprocess.run(["rm", "-rf", str(work)])
    work.mkdir(parents=True)
    {"fixtures": check_fixtures, "save": check_save, "thumbnail": check_thumbnail,
     "viewer": check_viewer}[args.check](args, work)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
