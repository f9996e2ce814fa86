# Shared set-up of ./run and ./test: make sure the Debian packages the build
# needs are there (installing them when run as root), then configure and build
# the Release build with debug information in build/.
set -euo pipefail

# make is there for GCC's link-time optimiser, which runs its parallel jobs
# through it (without it each optimised link runs them one after another).
TORVANE_PACKAGES="cmake ninja-build g++ make pkg-config libsdl2-dev libsdl2-ttf-dev fonts-liberation googletest libgtest-dev libbenchmark-dev libenet-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev"

# torvane_missing_packages [more packages...]
torvane_missing_packages() {
    local missing="" p
    for p in $TORVANE_PACKAGES "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
    echo "$missing"
}

# torvane_install_packages [more packages...]: the build's packages and any
# others named (.ci/run adds clang for the fuzz targets).
torvane_install_packages() {
    local missing
    missing=$(torvane_missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "Installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        # shellcheck disable=SC2086
        apt-get install -y -qq --no-install-recommends $missing >/dev/null
    else
        echo "Some packages are missing. Run as root:" >&2
        echo "  apt-get install -y$missing" >&2
        exit 1
    fi
}

# How many compile and link jobs run at once: TORVANE_JOBS when it is set,
# else one per processor. Each job of the optimised game's link takes about a
# gigabyte of memory; lower it on a small or shared machine (TORVANE_JOBS=2 ./run).
torvane_jobs() {
    if [ -n "${TORVANE_JOBS:-}" ]; then
        echo "$TORVANE_JOBS"
    else
        nproc
    fi
}

# torvane_configure <build dir> [extra cmake options...]
torvane_configure() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        # A compiler cache, when one is installed, makes a second build of the
        # same sources (another clone, a clean build) mostly cache hits.
        local launcher=()
        if command -v ccache >/dev/null; then
            # The test programs' precompiled headers are cached too when
            # the cache may overlook their time stamps and defines.
            launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache
                      "-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache")
        fi
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
              -DTORVANE_JOBS="$(torvane_jobs)" "${launcher[@]}" "$@" >/dev/null
    fi
}

# torvane_build <build dir> [extra cmake options...]: everything but the
# benchmarks (the target `bench` builds those, torvane_bench runs them).
torvane_build() {
    torvane_configure "$@"
    cmake --build "$1" -- -j"$(torvane_jobs)"
}

# torvane_build_game <build dir>: the game side only (the target `game`: the
# game, the launcher, the installer, the race runner, the player and the demo
# data).
torvane_build_game() {
    torvane_configure "$1"
    cmake --build "$1" --target game -- -j"$(torvane_jobs)"
}

# torvane_bench <build dir>: builds the benchmarks (build/bench/) and runs
# each once.
torvane_bench() {
    torvane_configure "$1"
    cmake --build "$1" --target bench -- -j"$(torvane_jobs)"
    local b
    for b in "$1"/bench/*_bench; do
        echo "== $(basename "$b")"
        "$b"
    done
}
