#!/bin/sh
# The libraries' layer order (docs/architecture.md, "Layers"), checked.
#
#   tools/layer_check.sh <source folder> [<link list>]
#   tools/layer_check.sh --folders <source folder>
#
# Every #include of every source and header under the source folder ("...",
# or <...> naming a header of the tree) must name a header of the includer's
# own library or of a library in a lower layer, unless the pair is one of the
# exceptions (tools/layers.txt). A bare name
# ("model_fixture.h") is a header beside the includer. With a link list (one
# line per library: its name, then the libraries it links; the build writes
# build/layer_links.txt), every link of a library must point down too.
# Prints each include or link that breaks the order (file:line, or the
# library) and exits 1; exits 0 when there is none.
#
# With --folders it judges nothing and lists the pairs of source folders
# whose includes run up the layer order, as a reader of the tree meets them:
# each folder of the list ("folder" lines; a file belongs to the longest one
# its path starts with) stands in the layer of its own library, and a pair
# "from -> to (n includes)" is listed when a file of one folder includes a
# header of another folder in the same layer or a higher one (the allowed
# exceptions count too); then the number of pairs. Exits 0.
set -eu

mode=check
if [ "${1:-}" = --folders ]; then
    mode=folders
    shift
fi
if [ $# -lt 1 ] || [ $# -gt 2 ] || { [ $mode = folders ] && [ $# -ne 1 ]; }; then
    echo "usage: $0 <source folder> [<link list>] | $0 --folders <source folder>" >&2
    exit 2
fi
root=$1
links=${2:-}
if [ -n "$links" ] && [ ! -r "$links" ]; then
    echo "$0: cannot read the link list $links" >&2
    exit 2
fi

# The libraries, their layers and the allowed exceptions: tools/layers.txt
# beside this script (the one list the build and the docs go by too).
list=$(dirname "$0")/layers.txt
if [ ! -r "$list" ]; then
    echo "$0: cannot read the layer list $list" >&2
    exit 2
fi
libraries=$(sed -n 's/^library //p' "$list")
layers=$(sed -n 's/^layer //p' "$list")
exceptions=$(sed -n 's/^exception //p' "$list")
source_folders=$(sed -n 's/^folder //p' "$list")

cd "$root"
# Every folder of the tree but the hidden ones and the build folders: a new
# folder is read too (its files are in no library until the list says so).
folders=
for f in */; do
    f=${f%/}
    case $f in
        build|build-*) continue ;;
    esac
    if [ -d "$f" ] && [ ! -f "$f/CMakeCache.txt" ]; then
        folders="$folders $f"
    fi
done
if [ -z "$folders" ]; then
    echo "$0: no source folder under $root" >&2
    exit 2
fi

{
    if [ -n "$links" ]; then
        sed 's/^/LINK /' "$links"
    fi
    # The tree's own headers: an include in angle brackets is checked when it
    # names one of them (<menu/form.h>), and left alone otherwise (<vector>,
    # <net/if.h>).
    # shellcheck disable=SC2086
    find $folders -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) | sed 's/^/HEADER /'
    # shellcheck disable=SC2086
    grep -rn --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.inc' \
        -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' $folders || true
} | awk -v libraries="$libraries" -v layers="$layers" -v exceptions="$exceptions" \
      -v mode="$mode" -v source_folders="$source_folders" '
BEGIN {
    nf = split(source_folders, folder, "\n")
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

function folder_of(path,    best, i) {
    best = ""
    for (i = 1; i <= nf; i++) {
        if (substr(path, 1, length(folder[i]) + 1) == folder[i] "/" && length(folder[i]) > length(best))
            best = folder[i]
    }
    return best
}

$1 == "HEADER" {
    own[$2] = 1
    next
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
    if (rest ~ /include[[:space:]]*</) {
        sub(/^[^<]*</, "", header)
        sub(/>.*/, "", header)
        if (!(header in own))
            next  # a header of the system or of an outside library
    } else {
        sub(/^[^"]*"/, "", header)
        sub(/".*/, "", header)
    }
    if (index(header, "/") == 0) {
        dir = file
        sub(/[^\/]*$/, "", dir)
        header = dir header
    }
    if (mode == "folders") {
        from = folder_of(file)
        to = folder_of(header)
        if (from != "" && to != "" && from != to && layer[library_of(to "/")] >= layer[library_of(from "/")])
            pairs[from " -> " to]++
        next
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
    if (mode == "folders") {
        n = 0
        for (p in pairs) {
            printf "%s (%d includes)\n", p, pairs[p] | "sort"
            n++
        }
        close("sort")
        printf "%d pair(s) of folders\n", n
        exit 0
    }
    if (bad) {
        printf "%d include(s) or link(s) break the layer order (docs/architecture.md, \"Layers\")\n", bad
        exit 1
    }
}
'
