#!/usr/bin/env bash
# dataserver/bin/mysqld end to end: a first start from an empty folder creates and seeds the database,
# a second start reuses it untouched, a failed first start leaves a folder that a retry can use, a
# folder holding something else is refused, and a server serves the workstations of a site: over TLS
# only, with its certificate checked, from the networks of its latest start.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
launcher=$root/dataserver/bin/mysqld
work=$(mktemp -d "${TMPDIR:-/tmp}/telvane-launcher-test.XXXXXX")
first=$work/first
second=$work/second

cleanup() {
  "$launcher" stop --datadir "$first" >/dev/null 2>&1 || true
  "$launcher" stop --datadir "$second" >/dev/null 2>&1 || true
  rm -rf -- "$work"
}
trap cleanup EXIT

# shellcheck source=check.sh
source "$root/tests/dataserver/check.sh"

sql() {  # datadir statement
  mariadb --no-defaults --protocol=socket --socket="$1/mysqld.sock" --user="$(id -un)" \
    --batch --skip-column-names telvane -e "$2"
}

file_mode() { stat -c %a "$1"; }

# A password with Chinese letters, a quote and a backslash.
admin_password="管理员Pass'1\\"

# "yes" when the stored digest is the salted form of the password: its key worked out again with OpenSSL's
# key derivation command over the password's code page 936 bytes, independently of the launcher's way.
digest_matches() {  # password digest
  local scheme iterations salt key hexpass derived
  IFS='$' read -r scheme iterations salt key <<<"$2"
  [ "$scheme" = pbkdf2-sha256 ] && [ "$iterations" = 150000 ] && [[ $salt =~ ^[0-9a-f]{16,}$ ]] \
    || { echo "no: $2"; return; }
  hexpass=$(printf '%s' "$1" | iconv -f UTF-8 -t CP936 | od -An -tx1 | tr -d ' \n')
  derived=$(openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt "hexpass:$hexpass" -kdfopt "hexsalt:$salt" \
    -kdfopt "iter:$iterations" PBKDF2 | tr -d ':\n' | tr 'A-F' 'a-f')
  [ "$derived" = "$key" ] && echo yes || echo "no: $2"
}

echo "== first start from an empty folder"
port=$("$root/tests/dataserver/free-port")
output=$(TELVANE_ADMIN_PASSWORD=$admin_password TELVANE_APPID=site-7 \
  "$launcher" start --datadir "$first" --port "$port" 2>&1) || { echo "$output"; exit 1; }
check "start reports the port" 1 "$(grep -c "running on 127.0.0.1:$port" <<<"$output")"
check "a given password is not printed" 0 "$(grep -cF "Pass'1" <<<"$output" || true)"
"$launcher" status --datadir "$first" >/dev/null && status=0 || status=$?
check "status of a running server" 0 "$status"
check "project row: id, application id, default application password" "1	site-7	telvane-local" \
  "$(sql "$first" 'select id, appid, apppwd from sys_project')"
check "virtual root group of project 1" "1	1	0" \
  "$(sql "$first" 'select id, proj_id, parent_id from sys_organ where virtualRoot = 1')"
check "administrator role is the registered role" "1	1" \
  "$(sql "$first" 'select id, registered_role from sys_role')"
check "administrator user" "admin	1	1" "$(sql "$first" 'select name, role_id, registered_user from sys_user')"
admin_digest=$(sql "$first" 'select pwd from sys_user')
check "administrator password stored as its salted digest" yes "$(digest_matches "$admin_password" "$admin_digest")"
check "no password file for a given administrator password" no \
  "$([ -e "$first/admin-password.txt" ] && echo yes || echo no)"
check "client password file readable by its owner only" 600 "$(file_mode "$first/db-password.txt")"
server_environment=$(tr '\0' '\n' <"/proc/$(cat "$first/mariadbd.pid")/environ")
check "the server inherits none of the first start's secrets" 0 \
  "$(grep -cE '^TELVANE_(ADMIN_PASSWORD|DB_PASSWORD|APPPWD)=' <<<"$server_environment" || true)"

echo "== accounts"
client_cnf=$work/client.cnf
printf '[client]\npassword=%s\n' "$(cat "$first/db-password.txt")" >"$client_cnf"
chmod 600 "$client_cnf"
client() { mariadb --defaults-extra-file="$client_cnf" --protocol=tcp -h 127.0.0.1 -P "$port" -u telvane \
  --batch --skip-column-names "$@"; }
check "client account reads its database over TCP" 1 "$(client telvane -e 'select count(*) from sys_user')"
client -e 'create database telvane_elsewhere' >/dev/null 2>&1 && created=yes || created=no
check "client account has no rights beyond its database" no "$created"
mariadb --no-defaults --protocol=tcp -h 127.0.0.1 -P "$port" -u root -e 'select 1' >/dev/null 2>&1 \
  && root_tcp=yes || root_tcp=no
check "root cannot log in over TCP without a password" no "$root_tcp"

echo "== second start reuses the data"
sql "$first" "insert into sys_device (proj_id, organ_id, name, ip, ptzport) values (1, 1, 'gate', '10.0.0.9', 8000)"
"$launcher" stop --datadir "$first" >/dev/null
"$launcher" status --datadir "$first" >/dev/null && status=0 || status=$?
check "status of a stopped server" 3 "$status"
output=$("$launcher" start --datadir "$first" --port "$port" 2>&1) || { echo "$output"; exit 1; }
check "no second initialisation" 0 "$(grep -c 'initialising' <<<"$output" || true)"
check "seed not loaded again" "1	1	1	1" \
  "$(sql "$first" 'select (select count(*) from sys_project), (select count(*) from sys_organ),
                          (select count(*) from sys_role), (select count(*) from sys_user)')"
check "administrator digest unchanged" "$admin_digest" "$(sql "$first" 'select pwd from sys_user')"
check "rows written before the restart are kept" "gate	10.0.0.9	8000" \
  "$(sql "$first" 'select name, ip, ptzport from sys_device')"

echo "== a failed first start can be retried"
output=$("$launcher" start --datadir "$second" --port "$port" 2>&1) && started=yes || started=no
check "start on a taken port fails" no "$started"
check "the error names the server log" 1 "$(grep -c "server log is $second/error.log" <<<"$output" || true)"
check "only the logs stay behind" "error.log install.log launcher.lock" \
  "$(cd "$second" && ls -A | tr '\n' ' ' | sed 's/ $//')"
output=$("$launcher" start --datadir "$second" --port "$("$root/tests/dataserver/free-port")" 2>&1) \
  || { echo "$output"; exit 1; }
generated=$(cat "$second/admin-password.txt")
check "generated password file readable by its owner only" 600 "$(file_mode "$second/admin-password.txt")"
check "generated password never printed" 0 "$(grep -cF "$generated" <<<"$output" || true)"
check "the output names the password file" 1 "$(grep -cF "$second/admin-password.txt" <<<"$output")"
check "generated password stored as its salted digest" yes \
  "$(digest_matches "$generated" "$(sql "$second" "select pwd from sys_user where name = 'admin'")")"
"$launcher" stop --datadir "$second" >/dev/null

echo "== a folder holding something else is refused"
mkdir -p "$work/foreign"
echo keep >"$work/foreign/notes.txt"
output=$("$launcher" start --datadir "$work/foreign" --port "$port" 2>&1) && started=yes || started=no
check "start in a foreign folder fails" no "$started"
check "the foreign file is untouched" keep "$(cat "$work/foreign/notes.txt")"

echo "== options that cannot serve a site are refused"
for bad in "--network 10.0.0.0/33" "--network 10.0.0.300" "--network fd00::/64" "--listen somewhere" \
    "--cert-name bad/name"; do
  # shellcheck disable=SC2086
  output=$("$launcher" start --datadir "$work/refused" --port "$port" $bad 2>&1) && started=yes || started=no
  check "refused: $bad" "no 1" "$started $(grep -c 'error:' <<<"$output")"
done
check "a refused start creates no data folder" no "$([ -e "$work/refused" ] && echo yes || echo no)"

echo "== serving a site"
# The site's workstations are this machine reached by one of its own addresses, which is not loopback.
address=$(hostname -I 2>/dev/null | tr ' ' '\n' | grep -E '^[0-9]+(\.[0-9]+){3}$' | grep -v '^127\.' | head -n 1 || true)
if [ -z "$address" ]; then
  echo "skip  this machine has no IPv4 address other than loopback"
else
  "$launcher" stop --datadir "$first" >/dev/null
  output=$("$launcher" start --datadir "$first" --port "$port" --listen 0.0.0.0 --network "$address/32" \
    --network 10.20.0.0/16 --cert-name db.site.example 2>&1) || { echo "$output"; exit 1; }
  password=$(cat "$first/db-password.txt")
  check "the password is not printed" 0 "$(grep -cF "$password" <<<"$output" || true)"
  check "the start says what the workstations trust" 1 "$(grep -cF "they trust $first/tls-ca.pem" <<<"$output")"
  check "keys readable by their owner only" "600 600" \
    "$(file_mode "$first/tls-ca-key.pem") $(file_mode "$first/tls-server-key.pem")"
  check "the server's certificate is signed by the CA" OK \
    "$(openssl verify -CAfile "$first/tls-ca.pem" "$first/tls-server.pem" | sed 's/.*: //')"
  names=$(openssl x509 -in "$first/tls-server.pem" -noout -ext subjectAltName | tail -n 1)
  check "the certificate names the address and the given name" "1 1" \
    "$(grep -cF "IP Address:$address" <<<"$names") $(grep -cF 'DNS:db.site.example' <<<"$names")"
  check "one login per network, TLS required" "10.20.0.0/255.255.0.0	ANY
$address	ANY" "$(sql "$first" "select host, ssl_type from mysql.user where user = 'telvane'
                                and host not in ('localhost', '127.0.0.1') order by host")"
  site_client() { mariadb --defaults-extra-file="$client_cnf" --protocol=tcp -h "$address" -P "$port" -u telvane \
    --batch --skip-column-names "$@"; }
  check "a workstation logs in over TLS with the server's certificate checked" 1 \
    "$(site_client --ssl-ca="$first/tls-ca.pem" --ssl-verify-server-cert telvane \
        -e "select count(*) from information_schema.session_status
            where variable_name = 'Ssl_cipher' and variable_value <> ''")"
  site_client --skip-ssl telvane -e 'select 1' >/dev/null 2>&1 && plain=yes || plain=no
  check "a workstation without TLS is refused" no "$plain"
  check "the local account needs no TLS" 1 "$(client --skip-ssl telvane -e 'select 1')"
  serial=$(openssl x509 -in "$first/tls-server.pem" -noout -serial)

  "$launcher" stop --datadir "$first" >/dev/null
  "$launcher" start --datadir "$first" --port "$port" --listen 0.0.0.0 --network "$address/32" \
    --cert-name db.site.example >/dev/null 2>&1 || exit 1
  check "a network not given again loses its login" "$address" \
    "$(sql "$first" "select host from mysql.user where user = 'telvane' and host not in ('localhost', '127.0.0.1')")"
  check "the certificate is kept while its names stay" "$serial" \
    "$(openssl x509 -in "$first/tls-server.pem" -noout -serial)"

  output=$("$launcher" start --datadir "$second" --port "$("$root/tests/dataserver/free-port")" --site-ca "$first" 2>&1) \
    || { echo "$output"; exit 1; }
  check "a node started with the site's CA has a certificate the site trusts" OK \
    "$(openssl verify -CAfile "$first/tls-ca.pem" "$second/tls-server.pem" | sed 's/.*: //')"
  "$launcher" stop --datadir "$second" >/dev/null

  TELVANE_SERVICE_DIR=$work/services "$launcher" install site-db --datadir "$first" --port "$port" \
    --listen 0.0.0.0 --network "$address/32" >/dev/null
  check "the service starts, answers and stops with the site's options" 3 \
    "$(grep -c -- "--listen 0.0.0.0 --network $address/32" "$work/services/site-db.service")"
fi

"$launcher" stop --datadir "$first" >/dev/null
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
