#!/bin/sh
# tools/layer_check.sh on a small tree of its own: includes down, within a
# library, beside the includer and through a listed exception pass; includes
# up (quoted, or in angle brackets naming a header of the tree), sideways
# within a layer, of a header in no library, from a folder in no library,
# and an exception taken by another library fail with their file and line;
# so does a link up. Build folders are not read. With --folders the pairs of
# folders whose includes run up the order are listed.
#
#   tests/tools/layer_check_test.sh <tools/layer_check.sh>
set -eu

check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

put() {
    file=$tree/$1
    shift
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$@" >"$file"
}

put platform/file.h '#pragma once'
put input/keys.h '#pragma once' '#include "platform/file.h"'
put app/game_app.h '#pragma once' '#include "input/keys.h"' '#include <vector>'
put app/player_record.h '#include "sim/bike_setup.h"'
put sim/bike_setup.h '#pragma once'
put sim/bike.cpp '#include "sim/bike.h"' '#include "bike_setup.h"' '#include "app/game_app.h"'
put sim/bike.h '#pragma once' '#include "sound/voice.h"'
put sound/voice.h '#pragma once'
put input/replay.cpp '#include "input/keys.h"' '' '  #  include "app/game_app.h"'
put net/session.cpp '#include "champ/game_settings.h"' '#include "nowhere/thing.h"'
put tests/sim/bike_test.cpp '#include "bike_fixture.h"' '#include "screens/screen.h"'
put tests/sim/bike_fixture.h '#include "tools/datakit/kit.h"'
# Angle brackets: a header of the tree is checked, the system's are not.
put menu/form.h '#pragma once'
put champ/standings.cpp '#include <menu/form.h>' '#include <vector>' '#include <net/if.h>'
# A folder the list does not know is read too; build folders are not.
put newpart/thing.cpp '#include "screens/screen.h"'
put build-x/CMakeCache.txt ''
put build-x/generated.h '#include "screens/screen.h"'
put out/CMakeCache.txt ''
put out/generated.h '#include "screens/screen.h"'

printf '%s\n' 'sim input app platform Threads::Threads' 'app platform champ' >"$tree/links.txt"

expected='champ/standings.cpp:1: champ (layer 5) includes "menu/form.h" of menu (layer 7)
input/replay.cpp:3: input (layer 2) includes "app/game_app.h" of app (layer 3)
link list: app (layer 3) links champ (layer 5)
net/session.cpp:1: net (layer 4) includes "champ/game_settings.h" of champ (layer 5)
net/session.cpp:2: "nowhere/thing.h" is in no library
newpart/thing.cpp:1: the file is in no library
sim/bike.h:2: sim (layer 4) includes "sound/voice.h" of sound (layer 4)'

status=0
actual=$(sh "$check" "$tree" "$tree/links.txt") || status=$?
failures=$(printf '%s\n' "$actual" | grep -v 'break the layer order' | sort)
if [ "$status" -ne 1 ] || [ "$failures" != "$expected" ]; then
    echo "layer check on the broken tree: exit status $status (expected 1), output:"
    printf '%s\n' "$actual"
    echo "expected these lines:"
    printf '%s\n' "$expected"
    exit 1
fi

# --folders lists the pairs of folders whose includes run up the order (an
# allowed exception too, a header in angle brackets too), and judges nothing.
expected='app -> sim (1 includes)
champ -> menu (1 includes)
input -> app (1 includes)
net -> champ (1 includes)
sim -> sound (1 includes)
5 pair(s) of folders'
if ! actual=$(sh "$check" --folders "$tree") || [ "$actual" != "$expected" ]; then
    echo "layer check --folders on the broken tree, output:"
    printf '%s\n' "$actual"
    echo "expected:"
    printf '%s\n' "$expected"
    exit 1
fi

# The same tree with the wrong includes and the wrong link taken out passes.
put input/replay.cpp '#include "input/keys.h"'
put sim/bike.h '#pragma once'
rm "$tree/net/session.cpp" "$tree/champ/standings.cpp"
rm -r "$tree/newpart"
printf '%s\n' 'sim input app platform Threads::Threads' 'app platform' >"$tree/links.txt"
if ! actual=$(sh "$check" "$tree" "$tree/links.txt"); then
    echo "layer check on the sound tree failed:"
    printf '%s\n' "$actual"
    exit 1
fi
echo "layer check: the broken tree fails as expected, the sound one passes"
