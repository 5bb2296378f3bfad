#!/bin/sh
# wineserver.sh start|stop PREFIX: a persistent wineserver for the prefix (made first if
# missing), or its end. Its standard streams go nowhere, or ctest would wait on them.
set -e
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all
case "$1" in
  start)
    # wine-run makes the prefix under its lock; this starts nothing else.
    "$(dirname "$0")/../../scripts/wine-run" "$prefix" cmd /c exit 0 </dev/null >/dev/null 2>&1
    wineserver -p </dev/null >/dev/null 2>&1 &
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
