#!/bin/sh
# The libraries' layer order (docs/architecture.md, "Layers"), checked.
#
#   tools/layer_check.sh <source folder> [<link list>]
#
# Every quoted #include of every source and header under the source folder
# must name a header of the includer's own library or of a library in a lower
# layer, unless the pair is one of the exceptions below. A bare name
# ("model_fixture.h") is a header beside the includer. With a link list (one
# line per library: its name, then the libraries it links; the build writes
# build/layer_links.txt), every link of a library must point down too.
# Prints each include or link that breaks the order (file:line, or the
# library) and exits 1; exits 0 when there is none.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 <source folder> [<link list>]" >&2
    exit 2
fi
root=$1
links=${2:-}
if [ -n "$links" ] && [ ! -r "$links" ]; then
    echo "$0: cannot read the link list $links" >&2
    exit 2
fi

# Which library a file belongs to: the longest matching path prefix.
libraries='
platform/ platform
input/ input
launcher/ launcher_core
tests/support/png_file.cpp png_file
tests/support/png_image.h png_file
tools/settings/ settings_tool
app/startup/ startup
app/main.cpp Torvane
app/ app
engine/base/ engine_base
engine/render/ engine_render
engine/model/ engine_model
engine/scene/ engine_scene
sound/ sound
sim/ sim
net/ net
champ/ champ
race/ race
menu/ menu
screens/ screens
tools/datakit/ datakit
tools/racesim/ racesim
tools/play/ play
tools/ tools
tests/ tests
bench/ bench
fuzz/ fuzz
'

# The layers, bottom first. A library includes and links only its own
# headers and those of lower layers, never those of its own layer's other
# libraries. "tools" is the data kit's programs; the tests sit on top of
# everything, the benchmarks and fuzz targets (which share the tests'
# fixtures) above them.
layers='
platform
input launcher_core png_file settings_tool
app
engine_base sound sim net
engine_render engine_model champ
engine_scene
race menu
screens
startup
datakit
racesim
play Torvane tools
tests
bench fuzz
'

# The allowed exceptions: library, header it may include from above, and why
# (docs/architecture.md lists them too).
exceptions='
app sim/bike_setup.h the set-up is a header-only record: the application record holds one in each player record
app champ/game_settings.h the registry settings load and save the game settings record, which the program-wide objects hand down (SettingsLinks); only its fields are used, nothing is linked
'

cd "$root"
folders=
for f in platform input launcher app engine sound sim net champ race menu screens tools tests bench fuzz; do
    if [ -d "$f" ]; then
        folders="$folders $f"
    fi
done

{
    if [ -n "$links" ]; then
        sed 's/^/LINK /' "$links"
    fi
    # shellcheck disable=SC2086
    grep -rn --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.inc' \
        -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $folders || true
} | awk -v libraries="$libraries" -v layers="$layers" -v exceptions="$exceptions" '
BEGIN {
    n = split(libraries, lines, "\n")
    for (i = 1; i <= n; i++) {
        if (split(lines[i], w, " ") == 2)
            prefix[w[1]] = w[2]
    }
    n = split(layers, lines, "\n")
    level = 0
    for (i = 1; i <= n; i++) {
        m = split(lines[i], w, " ")
        if (m == 0)
            continue
        level++
        for (j = 1; j <= m; j++)
            layer[w[j]] = level
    }
    n = split(exceptions, lines, "\n")
    for (i = 1; i <= n; i++) {
        if (split(lines[i], w, " ") >= 2)
            allowed[w[1] " " w[2]] = 1
    }
    bad = 0
}

function library_of(path,    best, p) {
    best = ""
    for (p in prefix) {
        if (substr(path, 1, length(p)) == p && length(p) > length(best))
            best = p
    }
    return best == "" ? "" : prefix[best]
}

$1 == "LINK" {
    from = $2
    if (!(from in layer)) {
        printf "link list: library %s is in no layer\n", from
        bad++
        next
    }
    for (i = 3; i <= NF; i++) {
        to = $i
        if (!(to in layer) || to == from)
            continue  # system and outside libraries
        if (layer[to] >= layer[from]) {
            printf "link list: %s (layer %d) links %s (layer %d)\n", from, layer[from], to, layer[to]
            bad++
        }
    }
    next
}

{
    # grep -n: file:line:text
    file = $0
    sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest
    sub(/:.*/, "", line)
    header = rest
    sub(/^[^"]*"/, "", header)
    sub(/".*/, "", header)
    if (index(header, "/") == 0) {
        dir = file
        sub(/[^\/]*$/, "", dir)
        header = dir header
    }
    from = library_of(file)
    to = library_of(header)
    if (from == "") {
        printf "%s:%s: the file is in no library\n", file, line
        bad++
        next
    }
    if (to == "") {
        printf "%s:%s: \"%s\" is in no library\n", file, line, header
        bad++
        next
    }
    if (to == from || (from " " header) in allowed)
        next
    if (!(from in layer) || !(to in layer)) {
        printf "%s:%s: %s or %s is in no layer\n", file, line, from, to
        bad++
        next
    }
    if (layer[to] >= layer[from]) {
        printf "%s:%s: %s (layer %d) includes \"%s\" of %s (layer %d)\n", file, line, from, layer[from], header, to, layer[to]
        bad++
    }
}

END {
    if (bad) {
        printf "%d include(s) or link(s) break the layer order (docs/architecture.md, \"Layers\")\n", bad
        exit 1
    }
}
'
