#!/usr/bin/env bash
# The Debian package as a user gets it: built with cpack in the native build
# folder, installed with apt-get, used through the installed loaders (the
# gdk-pixbuf and Qt checks with nothing pointing at the build tree, the
# thumbnailer, pctconv, a host built with pkg-config), then removed, leaving
# nothing behind. Needs root (or sudo).
#   tests/desktop/deb_check.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
work="$(mktemp -d)"
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then $SUDO apt-get remove -y -q kelpct32 >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && rm -f kelpct32_*.deb && cpack -G DEB >/dev/null)
deb="$(ls "$build"/kelpct32_*.deb)"
echo "== built $(basename "$deb")"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "   Depends: $depends"
for needed in libgdk-pixbuf-2.0-0 libqt6gui6 libqt5gui5 libstdc++6 shared-mime-info; do
  grep -q "$needed" <<<"$depends" || { echo "the package does not depend on $needed"; exit 1; }
done

if dpkg-query -W kelpct32 >/dev/null 2>&1; then $SUDO apt-get remove -y -q kelpct32 >/dev/null; fi
$SUDO apt-get install -y -q "$deb" >/dev/null
installed=1
echo "== installed"

moduledir="$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)"
cache="$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)"
grep -q "libpixbufloader-kelpct32.so" "$cache" || { echo "the loaders cache does not list the loader"; exit 1; }
cp "$source_dir/tests/data/fixtures/nb-i8-8x5.pct" "$work/no-name"
type="$(gio info -a standard::content-type "$work/no-name" | sed -n 's/.*content-type: //p')"
[ "$type" = "image/x-pict" ] || { echo "the MIME database calls the picture $type"; exit 1; }
[ -f /usr/share/thumbnailers/kelpct32.thumbnailer ] || { echo "no thumbnailer entry"; exit 1; }

# Applications find everything where the system keeps it.
env -u GDK_PIXBUF_MODULE_FILE -u QT_PLUGIN_PATH -u XDG_DATA_DIRS QT_QPA_PLATFORM=offscreen \
  /usr/bin/python3 "$here/desktop_check.py" fixtures --pctconv /usr/bin/pctconv \
  --qt-tool "$build/bin/qt_image_tool" --qt-tool "$build/bin/qt5_image_tool" --fixtures "$source_dir/tests/data/fixtures" \
  --also "$source_dir/tests/data/legacy" --also "$source_dir/tests/data/drawing" \
  --also "$source_dir/tests/data/quicktime" --work "$work/fixtures"
env -u GDK_PIXBUF_MODULE_FILE -u XDG_DATA_DIRS \
  /usr/bin/python3 "$here/desktop_check.py" thumbnail --fixtures "$source_dir/tests/data/fixtures" \
  --work "$work/thumbnail"
cc -std=c99 -Wall -Werror "$source_dir/tests/install/consumer/consumer.c" \
  $(pkg-config --cflags --libs kelpct32) -o "$work/consumer"
"$work/consumer" "$source_dir/tests/data/fixtures/im-i8-37x23.pct"
ls /usr/share/man/man1/pctconv.1* >/dev/null 2>&1 || { echo "no pctconv man page"; exit 1; }

$SUDO apt-get remove -y -q kelpct32 >/dev/null
installed=0
echo "== removed"
for gone in /usr/bin/pctconv /usr/share/man/man1/pctconv.1 /usr/include/kelpct32.h "$moduledir/libpixbufloader-kelpct32.so" \
            /usr/share/mime/packages/kelpct32.xml /usr/share/thumbnailers/kelpct32.thumbnailer; do
  [ ! -e "$gone" ] || { echo "left behind: $gone"; exit 1; }
done
if ls /usr/lib*/libkelpct32.so* /usr/lib/*/libkelpct32.so* >/dev/null 2>&1; then
  echo "left behind: libkelpct32"; exit 1
fi
if grep -q "kelpct32" "$cache"; then echo "the loaders cache still lists the loader"; exit 1; fi
echo "== the package installs, works and removes cleanly"
