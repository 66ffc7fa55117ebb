#!/usr/bin/env bash
# Installs a build into a scratch folder and checks what a desktop and a
# package need: the validators of the desktop entry and of the AppStream
# metadata pass, every icon size is there and the scalable icon is the drawing
# of the window's icon, the manual pages carry the project's version.
#
#   check_installed.sh BUILD_DIR MAKE_ICONS SOURCE_DIR VERSION
set -euo pipefail
build=$1 make_icons=$2 source=$3 version=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

for program in tavelin tavelin-batch; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done

desktop=$share/applications/org.tavelin.Tavelin.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
grep -qx 'Exec=tavelin %f' "$desktop" || fail "the desktop entry does not start tavelin with the file"
grep -qx 'Icon=tavelin' "$desktop" || fail "the desktop entry names another icon"
appstreamcli validate --no-net "$share/metainfo/org.tavelin.Tavelin.metainfo.xml" ||
    fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$share/metainfo/org.tavelin.Tavelin.metainfo.xml" ||
    fail "the metadata does not name release $version"

for size in 32 64 128 256; do
    png=$share/icons/hicolor/${size}x$size/apps/tavelin.png
    if [ ! -f "$png" ]; then
        fail "no $size px icon"
        continue
    fi
    # Width and height from the PNG header.
    dimensions=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')
    [ "$dimensions" = "${size}x$size" ] || fail "the $size px icon is $dimensions"
done
"$make_icons" svg "$scratch/drawn.svg"
cmp -s "$scratch/drawn.svg" "$share/icons/hicolor/scalable/apps/tavelin.svg" ||
    fail "the scalable icon is not the window icon's drawing: run make_icons svg $source/packaging/icons/tavelin.svg"

for page in tavelin tavelin-batch; do
    man=$share/man/man1/$page.1.gz
    if [ ! -f "$man" ]; then
        fail "no manual page $page(1)"
        continue
    fi
    text=$(gzip -dc "$man")
    grep -q "^\.TH " <<<"$text" || fail "$page(1) has no title line"
    if [ "$page" = tavelin-batch ]; then
        # troff writes each hyphen of an option as \-.
        grep -qF -- '\-\-max\-iterations' <<<"$text" || fail "$page(1) does not list the options of its --help"
        grep -q "^\.TH .*\"$page $version\"" <<<"$text" || fail "$page(1) does not carry version $version"
    fi
done

for example in neck.png neck.cfg; do
    cmp -s "$source/examples/$example" "$share/doc/tavelin/examples/$example" ||
        fail "share/doc/tavelin/examples/$example is not the example"
done

[ "$failed" -eq 0 ] && echo "Installed files: all checks passed."
exit "$failed"
