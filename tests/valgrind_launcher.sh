#!/bin/sh
# Starts the program under valgrind memcheck with its log on descriptor 9, opened here, so that
# the log never takes a standard descriptor that a test closed on purpose. Logs go to the folder
# given first, one file a run; a user who cannot write there (a test that runs the program as
# another user) logs to the temporary folder.
set -eu
logs=$1
shift
mkdir -p -m 1777 "$logs" || true
[ -w "$logs" ] || logs=${TMPDIR:-/tmp}
exec 9>>"$logs/memcheck-$$.log"
exec valgrind --quiet --log-fd=9 --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
  "$@"
