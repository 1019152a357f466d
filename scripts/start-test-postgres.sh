#!/bin/sh
# Starts a throwaway PostgreSQL cluster for the tests and prints the lines that
# point them at it and at its log (CHARGECFG_TEST_PG_LOG). Run as root (CI) or
# as the postgres user; running it again while the cluster is up only prints
# the lines again.
#
#   eval "$(scripts/start-test-postgres.sh)"
#
# Settings (environment, all optional):
#   CHARGECFG_PG_BIN       server binaries       (/usr/lib/postgresql/15/bin)
#   CHARGECFG_PG_DIR       cluster folder        (${TMPDIR:-/tmp}/chargecfg-test-pg)
#   CHARGECFG_PG_PORT      TCP port on 127.0.0.1 (54329)
#   CHARGECFG_PG_PASSWORD  password of the test role chargecfg (chargecfg; a test-only value)
#
# Beside chargecfg, which owns the tests' databases as a site's owner does, the
# tests' sites log in as the role chargecfg_program (same password), which gets
# a program role's rights in each test database; chargecfg is made a member of
# it, so that it may end that role's sessions when it drops a test database.
set -eu

PG_BIN=${CHARGECFG_PG_BIN:-/usr/lib/postgresql/15/bin}
PG_DIR=${CHARGECFG_PG_DIR:-${TMPDIR:-/tmp}/chargecfg-test-pg}
PG_PORT=${CHARGECFG_PG_PORT:-54329}
PG_PASSWORD=${CHARGECFG_PG_PASSWORD:-chargecfg}
DATA="$PG_DIR/data"
SOCKETS="$PG_DIR/socket"
LOG="$PG_DIR/server.log"

fail() {
    echo "start-test-postgres: $*" >&2
    exit 1
}

# Runs a command as the postgres OS user (initdb refuses to run as root).
as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

psql_admin() {
    as_postgres "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$SOCKETS" -p "$PG_PORT" -d postgres "$@"
}

[ -x "$PG_BIN/initdb" ] || fail "no PostgreSQL server binaries in $PG_BIN"
[ -f "$("$PG_BIN/pg_config" --sharedir)/extension/pgcrypto.control" ] ||
    fail "pgcrypto is missing: install postgresql-contrib"
case "$PG_PASSWORD" in *"'"*) fail "CHARGECFG_PG_PASSWORD must not contain a single quote" ;; esac

if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$PG_DIR"
    chown postgres: "$PG_DIR"
else
    mkdir -p "$PG_DIR"
fi

if [ ! -f "$DATA/PG_VERSION" ]; then
    as_postgres mkdir -p "$SOCKETS"
    as_postgres "$PG_BIN/initdb" -D "$DATA" -U postgres --auth-local=peer --auth-host=scram-sha-256 \
        --encoding=UTF8 --locale=C.UTF-8 >"$PG_DIR/initdb.log" 2>&1 ||
        fail "initdb failed, see $PG_DIR/initdb.log"
fi

if ! as_postgres "$PG_BIN/pg_ctl" -D "$DATA" status >/dev/null 2>&1; then
    as_postgres "$PG_BIN/pg_ctl" -D "$DATA" -l "$LOG" -w -t 60 \
        -o "-p $PG_PORT -c listen_addresses=127.0.0.1 -c unix_socket_directories=$SOCKETS -c fsync=off" \
        start >/dev/null || fail "the server did not start, see $LOG"
fi

psql_admin <<SQL
SELECT 'CREATE ROLE chargecfg LOGIN CREATEDB'
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'chargecfg') \gexec
ALTER ROLE chargecfg LOGIN CREATEDB PASSWORD '$PG_PASSWORD';
SELECT 'CREATE ROLE chargecfg_program LOGIN'
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'chargecfg_program') \gexec
ALTER ROLE chargecfg_program LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD '$PG_PASSWORD';
GRANT chargecfg_program TO chargecfg;
-- A test turns statement logging on for its own database, to show that no password reaches the log.
GRANT SET ON PARAMETER log_statement, log_parameter_max_length TO chargecfg;
SQL

# The server log, readable by the tests that search it.
as_postgres chmod 0644 "$LOG"

echo "export CHARGECFG_TEST_PG_LOG=\"$LOG\""
echo "export CHARGECFG_TEST_PG=\"Provider=PostgreSQL;Data Source=127.0.0.1,$PG_PORT;User ID=chargecfg;Password=$PG_PASSWORD\""
