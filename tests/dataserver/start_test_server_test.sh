#!/usr/bin/env bash
# tests/dataserver/start-test-server on a server already in use: a start drops the databases of test groups whose
# process has died and keeps those of processes still running (another run or benchmark on the same server).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/telvane-start-test-server.XXXXXX")

cleanup() {
  "$root/tests/dataserver/stop-test-server" "$work" >/dev/null 2>&1 || true
  rm -rf -- "$work"
}
trap cleanup EXIT

# shellcheck source=check.sh
source "$root/tests/dataserver/check.sh"

eval "$("$root/tests/dataserver/start-test-server" "$work")"
sql() {
  mariadb --no-defaults --protocol=socket --socket="$TELVANE_TEST_DB_SOCKET" --user="$(id -un)" --batch \
    --skip-column-names -e "$1"
}

# A process that has ended, and this shell, which runs.
sleep 0 &
dead=$!
wait "$dead"
live=$$
sql "CREATE DATABASE tvt_${live}_1a2b_1; CREATE DATABASE tvt_${dead}_3c4d_1; CREATE DATABASE tvt_5e6f;"

"$root/tests/dataserver/start-test-server" "$work" >/dev/null 2>&1
check "a running process keeps its database, the others are dropped" "tvt_${live}_1a2b_1" \
  "$(sql "select schema_name from information_schema.schemata where schema_name like 'tvt\\_%'")"

[ "$failures" -eq 0 ]
