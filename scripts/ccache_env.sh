# Sourced by the build scripts: compiler results are cached across builds and across
# checkouts of the same tree (paths are taken relative to the checkout), so a fresh
# clone on a machine that built the project before compiles only what changed.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
