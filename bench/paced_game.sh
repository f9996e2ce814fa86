#!/bin/sh
# The game as a player runs it: `Torvane` itself, its own race loop paced
# to the display, in a real window on an X display (Xvfb, no window
# manager), its settings the defaults but for "Fullscreen". A race is
# started by keys from the start of the game (Enter ends the title card,
# Esc the start-up video, then Enter five times: the arcade race with its
# default choices), and once it is under way the CPU time of each kind of
# the game's threads is read from /proc over the measured seconds: the
# main thread (the loops, the drawing), the worker pool's (all together),
# the video thread (the present, the telemetry window's picture) and the
# rest (sound, SDL's own). Per cent of one core; the load average beside
# it. A screenshot of the desktop at the end of the measurement shows what
# was measured (a race under way).
#
# Usage: bench/paced_game.sh <build dir> <desktop WxH> <window|fullscreen> [seconds] [screenshot.png]
#   window:     a 640 x 480 window; on a desktop more than 80 pixels wider
#               the race's telemetry window opens beside it
#   fullscreen: the 640 x 480 picture scaled to the whole desktop
set -eu
build=$(cd "${1:?build directory}" && pwd)
size=${2:-1024x768}
mode=${3:-window}
seconds=${4:-10}
shot=${5:-}
game=$build/Torvane
settings=$build/torvane-settings
[ -x "$game" ] && [ -x "$settings" ] || { echo "build the game and torvane-settings first (target game)" >&2; exit 2; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 2; }

work=$(mktemp -d)
server=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number down a pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
read -r number <"$work/display"
export DISPLAY=":$number" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy TORVANE_HOME="$work/home"
mkdir -p "$TORVANE_HOME"
full=0
[ "$mode" = fullscreen ] && full=1
"$settings" set Fullscreen "$full" >/dev/null

cp -r "$build/data" "$work/data"
(cd "$work/data" && exec "$game") >"$work/game.log" 2>&1 &
pid=$!

until xdotool search --onlyvisible --name '^Torvane$' >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "the game ended:" >&2; cat "$work/game.log" >&2; exit 1; }
    sleep 0.5
done
sleep 2
xdotool key Return   # the title card
sleep 2
xdotool key Escape   # the start-up video
sleep 3
for _ in 1 2 3 4 5; do
    xdotool key Return
    sleep 1.5
done
sleep 12             # loading, the start sequence

# CPU seconds of each kind of thread so far: main workers video other.
threads() {
    for task in /proc/"$pid"/task/*; do
        name=$(cat "$task/comm" 2>/dev/null) || continue
        ns=$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null) || continue
        echo "${task##*/} $name $ns"
    done | awk -v main="$pid" '
        { kind = $1 == main ? 1 : $2 == "torvane-worker" ? 2 : $2 == "torvane-video" ? 3 : 4; t[kind] += $NF }
        END { printf "%.6f %.6f %.6f %.6f\n", t[1] / 1e9, t[2] / 1e9, t[3] / 1e9, t[4] / 1e9 }'
}
load_before=$(cut -d' ' -f1 /proc/loadavg)
before=$(threads)
start=$(date +%s.%N)
sleep "$seconds"
after=$(threads)
end=$(date +%s.%N)
load_after=$(cut -d' ' -f1 /proc/loadavg)
[ -n "$shot" ] && import -display "$DISPLAY" -window root "$shot" 2>/dev/null || true
kill -0 "$pid" 2>/dev/null || { echo "the game ended during the measurement:" >&2; tail -n 20 "$work/game.log" >&2; exit 1; }
echo "$before $after $start $end" | awk -v mode="$mode" -v size="$size" -v l0="$load_before" -v l1="$load_after" '{
    wall = $10 - $9
    m = 100 * ($5 - $1) / wall; w = 100 * ($6 - $2) / wall; v = 100 * ($7 - $3) / wall; o = 100 * ($8 - $4) / wall
    printf "%s %s: cpu %.1f %% (main %.1f, workers %.1f, video %.1f, other %.1f) over %.1f s, load %s to %s\n",
        mode, size, m + w + v + o, m, w, v, o, wall, l0, l1
}'
