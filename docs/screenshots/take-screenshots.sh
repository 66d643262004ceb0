#!/bin/sh
# Takes the README's screenshots from the real game, headless, with the embedded leaderboard:
#   docs/screenshots/take-screenshots.sh BUILD_DIR/bin/kestrin-dash
# Four rivals play a run first so that the game-over window has rows; then one scripted session plays the
# menu, the settings, a run, a catch, the continue, the turbo it starts, the game-over window and, left
# alone at the menu, the attract mode's demo.
set -eu
game=${1:?usage: take-screenshots.sh PATH/TO/kestrin-dash}
here=$(cd "$(dirname "$0")" && pwd)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

play() { # player, locale, seed, script, further options
    player=$1 locale=$2 seed=$3 script=$4
    shift 4
    LC_ALL=$locale "$game" --headless --frames 9000 --seed "$seed" --data-dir "$data" --player "$player" \
        --script "$script" --trace /dev/null "$@"
}

rival=$data/rival.script
printf '%s\n' 'on Show_MenuWindow +30 click menu.start' \
    'on Show_GameConitnueWindow +30 click continue.free' \
    'on Show_GameConitnueWindow +30 click continue.giveup' \
    'on Show_GameOverWindow +60 quit' >"$rival"
first=$data/first.script
printf '%s\n' 'on Show_MenuWindow +30 click menu.start' \
    'on Show_GameTutorial +30 click tutorial.left' '+30 click tutorial.right' \
    'on Show_GameConitnueWindow +30 click continue.free' \
    'on Show_GameConitnueWindow +30 click continue.giveup' \
    'on Show_GameOverWindow +60 quit' >"$first"

play Falcon de_DE.UTF-8 11 "$first"
play Merlin fr_FR.UTF-8 12 "$rival"
play Hobby en_GB.UTF-8 13 "$rival"
play Kite nl_NL.UTF-8 14 "$rival"

shots=$data/shots.script
sed "s|@OUT@|$here|g" "$here/screenshots.script" >"$shots"
play Kestrel en_US.UTF-8 1 "$shots" --attract 20
