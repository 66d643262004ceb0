#!/usr/bin/env bash
# Renders the app's icons from the game's own logo art: icons.sh OUT_DIR. The badge (logo_badge.svg) sits on
# the logo's sunburst backdrop (logo_back.svg), centred on its rays:
#   icon-192.png, icon-512.png            rounded square, badge across most of it ("any" purpose)
#   icon-maskable-192.png, -512.png        full square; the whole badge inside the central 80 % circle that
#                                          every launcher mask keeps ("maskable" purpose)
#   apple-touch-icon.png (180)             full square (iOS rounds it itself), badge a little larger
# Needs rsvg-convert (Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../.."
out="$1"
mkdir -p "$out"
art=assets/sprites/ui
# The inside of an SVG file with its gradient ids made unique by PREFIX, to nest it in another picture.
inner() { sed -e 's/<svg[^>]*>//' -e 's#</svg>##' -e "s/id=\"g/id=\"$2-g/g" -e "s/url(#g/url(#$2-g/g" "$1"; }
back="$(inner "$art/logo_back.svg" back)"
badge="$(inner "$art/logo_badge.svg" badge)"
# The title on the badge's banner, as the game writes it there: League Spartan Black, yellow with an ink
# outline. The game's own font is handed to rsvg-convert through a fontconfig file of its own.
title='<text x="320" y="414" text-anchor="middle" dominant-baseline="central" font-family="League Spartan"
font-weight="900" font-size="70" fill="#FFE14D" stroke="#1E1B3A" stroke-width="12" stroke-linejoin="round"
paint-order="stroke">KESTRIN DASH</text>'
fonts="$(mktemp -d)"
trap 'rm -rf "$fonts"' EXIT
cat >"$fonts/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$PWD/assets/fonts</dir><cachedir>$fonts/cache</cachedir></fontconfig>
CONF
export FONTCONFIG_FILE="$fonts/fonts.conf"

# icon SIZE FILE BADGE_WIDTH_FRACTION CORNER_FRACTION
icon() {
    local size="$1" file="$2" width="$3" corner="$4"
    local svg
    svg="$(mktemp --suffix=.svg)"
    # Sizes are worked out in a 1000-unit square; the badge keeps its 640:500 shape, centred.
    local bw bh bx by rx
    bw="$(awk "BEGIN{print 1000*$width}")"
    bh="$(awk "BEGIN{print 1000*$width*500/640}")"
    bx="$(awk "BEGIN{print (1000-$bw)/2}")"
    by="$(awk "BEGIN{print (1000-$bh)/2}")"
    rx="$(awk "BEGIN{print 1000*$corner}")"
    cat >"$svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="$size" height="$size" viewBox="0 0 1000 1000">
<defs><clipPath id="shape"><rect width="1000" height="1000" rx="$rx" ry="$rx"/></clipPath></defs>
<g clip-path="url(#shape)">
<svg x="0" y="0" width="1000" height="1000" viewBox="0 180 720 720" preserveAspectRatio="xMidYMid slice">$back</svg>
</g>
<svg x="$bx" y="$by" width="$bw" height="$bh" viewBox="0 0 640 500">$badge$title</svg>
</svg>
SVG
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$out/$file"
    rm -f "$svg"
}

# A 640x500 badge fits a circle of diameter 0.8 when its width is at most 0.8 * 640 / hypot(640, 500) = 0.63.
icon 192 icon-192.png 0.92 0.18
icon 512 icon-512.png 0.92 0.18
icon 192 icon-maskable-192.png 0.62 0
icon 512 icon-maskable-512.png 0.62 0
icon 180 apple-touch-icon.png 0.84 0
