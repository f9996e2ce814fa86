#!/bin/sh
# The pairs of source folders whose includes run up the layer order.
#
#   tools/upward_folders.sh <source folder>
#
# The layer check (tools/layer_check.sh) judges each include by the library
# of the file and of the header. This looks at the folders instead, as a
# reader of the tree meets them: each folder of tools/layers.txt ("folder"
# lines; a file belongs to the longest one its path starts with) stands in
# the layer of the folder's own library, and a pair is listed when a file of
# one folder includes a header of another folder in the same layer or a
# higher one (quoted includes: the layer check keeps the tree's headers in
# angle brackets pointing down). Prints one line per pair, "from -> to (n
# includes)", and the number of pairs; includes the layer list allows (its
# exceptions) count too.
# Always exits 0: it reports, the layer check judges.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 <source folder>" >&2
    exit 2
fi
root=$1
list=$(dirname "$0")/layers.txt
if [ ! -r "$list" ]; then
    echo "$0: cannot read the layer list $list" >&2
    exit 2
fi
folders=$(sed -n 's/^folder //p' "$list")
libraries=$(sed -n 's/^library //p' "$list")
layers=$(sed -n 's/^layer //p' "$list")

cd "$root"
existing=
for f in $folders; do
    if [ -d "$f" ]; then
        existing="$existing $f"
    fi
done

# shellcheck disable=SC2086
grep -rn --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.inc' \
    -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $existing |
awk -v folders="$folders" -v libraries="$libraries" -v layers="$layers" '
BEGIN {
    nf = split(folders, folder, "\n")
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

{
    file = $0
    sub(/:.*/, "", file)
    header = $0
    sub(/^[^"]*"/, "", header)
    sub(/".*/, "", header)
    if (index(header, "/") == 0)
        next  # a header beside the includer: its own folder
    from = folder_of(file)
    to = folder_of(header)
    if (from == "" || to == "" || from == to)
        next
    lf = layer[library_of(from "/")]
    lt = layer[library_of(to "/")]
    if (lt >= lf)
        count[from " -> " to]++
}

END {
    n = 0
    for (p in count) {
        printf "%s (%d includes)\n", p, count[p] | "sort"
        n++
    }
    close("sort")
    printf "%d pair(s) of folders\n", n
}
'
