#!/usr/bin/env bash
# How a player on keys fares: the headless player's "drive" rider rides
# races from the main menu by keys, at three reaction times, and one line
# is printed per race (docs/play.md, "The keyboard player's report"):
#
#   MODEL CIRCUIT REACTION pos=P laps=L incidents=N falls=F
#
# MODEL is "arcade" (a single race, session 6) or "weekend" (a race
# weekend's Race 1, session 4, the simulation model); both at the default
# skill (0, the easiest), 3 laps, the random numbers seeded with 1, races
# not drawn, race frames of 1/50 s. A race he did not finish prints "none".
#
#   tools/play/drive_report.sh [BUILD_DIR] [JOBS]   (default: build-dev, 4)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-dev}
jobs=${2:-4}
play="$build/torvane-play"
[ -x "$play" ] || { echo "no $play: build the target game first" >&2; exit 2; }

one() {
    local model=$1 circuit=$2 index=$3 reaction=$4
    local home keys leave i
    home=$(mktemp -d)
    if [ "$model" = arcade ]; then
        keys="wait:6 Enter wait:1 Enter wait:1"
        if [ "$index" -gt 0 ]; then
            keys="$keys Down wait:0.3 Down wait:0.3"
            for ((i = 0; i < index; ++i)); do keys="$keys Enter wait:0.5"; done
            keys="$keys Down wait:0.3"
        fi
        keys="$keys Enter wait:1 Enter wait:0.5 Enter wait:2"
        leave="Esc wait:1 Left wait:0.5 Enter wait:3 Esc wait:2 Esc wait:2 Esc wait:1 Enter"
    else
        keys="wait:6 Down wait:0.5 Enter wait:1 Enter wait:1 Enter wait:1"
        for ((i = 0; i < index; ++i)); do keys="$keys Down wait:0.3"; done
        keys="$keys Enter wait:1 Enter wait:1"
        for ((i = 0; i < 5; ++i)); do keys="$keys Down wait:0.3"; done
        keys="$keys Enter wait:1 Enter wait:3"
        leave="Esc wait:1 Left wait:0.5 Enter wait:0.5 Enter wait:2 Left wait:0.5 Enter wait:10 Esc wait:2 Esc wait:2 Esc wait:1 Enter"
    fi
    # shellcheck disable=SC2086
    "$play" --data "$build/data" --home "$home" --seed 1 --draw-races 0 --race-frame-time 0.02 --time-limit 900 \
        $keys Esc wait:2 drive reaction:"$reaction" wait:240 until:^finish wait:1 $leave >"$home/log" 2>&1 </dev/null || true
    local session=6
    [ "$model" = weekend ] && session=4
    local line
    line=$(sed -n "/^race track=$circuit session=$session /,\$p" "$home/log" | grep -m1 '^finish pos=' || true)
    if [ -n "$line" ]; then
        printf '%s %s %s %s\n' "$model" "$circuit" "$reaction" "${line#finish }"
    else
        echo "$model $circuit $reaction none"
    fi
    rm -rf "$home"
}
export -f one
export build play

for model in arcade weekend; do
    for reaction in 0.10 0.15 0.20; do
        for circuit in Island:0 Laguna:5 Albacete:9; do
            echo "$model ${circuit%%:*} ${circuit##*:} $reaction"
        done
    done
done | xargs -P "$jobs" -L 1 bash -c 'one "$0" "$1" "$2" "$3"' | sort
