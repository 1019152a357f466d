#!/usr/bin/env bash
# Start-up time of the program, from process start to the map of its main window,
# on three sites measured in turn in one run under one Xvfb server:
#   demo      the demo site (SQLite);
#   sqlite    a SQLite site with COUNT generated charges;
#   postgres  the same on PostgreSQL, when CHARGECFG_TEST_PG names a server
#             (see scripts/start-test-postgres.sh).
# Prints each run (time to the main window and the program's processor time, in
# ms), then the median of each site and the ratios sqlite/demo and
# postgres/sqlite, with the machine's load before and after.
#
#   scripts/bench-startup.sh [BUILD_DIR] [ROUNDS] [COUNT]
#
# BUILD_DIR defaults to build-rel (configure it with -DCMAKE_BUILD_TYPE=Release).
#
# The main window maps once its first show is done. Should a site need a login
# before that, login_settings below gives the program what it needs to pass it
# without a person.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-rel}")
rounds=${2:-7}
count=${3:-100000}
admin="$build/tools/admin/chargecfg-admin"
program="$build/src/shell/chargecfg"
watch="$build/bench/startup_watch"
title="Charge Configuration"

command -v xvfb-run >/dev/null || { echo "$0: xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }
cmake --build "$build" --target chargecfg chargecfg-admin startup_watch >/dev/null

work=$(mktemp -d)
pg_database=""
pg_connection=""
# The value of a key of a connection string.
connection_value() { # CONNSTR KEY
    tr ';' '\n' <<<"$1" | sed -n "s/^$2=//p" | head -n 1
}
drop_pg_database() {
    local server=$(connection_value "$pg_connection" "Data Source")
    PGPASSWORD=$(connection_value "$pg_connection" Password) psql -X -q -h "${server%%,*}" -p "${server#*,}" \
        -U "$(connection_value "$pg_connection" "User ID")" -d postgres -c "DROP DATABASE IF EXISTS $pg_database" ||
        echo "$0: the database $pg_database is left on the server" >&2
}
cleanup() {
    [[ -z $pg_database ]] || drop_pg_database
    rm -rf "$work"
}
trap cleanup EXIT

# The program's environment for a site: nothing yet (see the note at the top).
# Runs one statement on a site's database (SQLite file or PostgreSQL server).
run_sql() { # CONNSTR SQL
    local source=$(connection_value "$1" "Data Source")
    if [[ $(connection_value "$1" Provider) == SQLite ]]; then
        python3 -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.execute(sys.argv[2]); c.commit()' "$source" "$2"
    else
        PGPASSWORD=$(connection_value "$1" Password) psql -X -q -v ON_ERROR_STOP=1 -h "${source%%,*}" \
            -p "${source#*,}" -U "$(connection_value "$1" "User ID")" -d "$(connection_value "$1" "Initial Catalog")" \
            -c "$2" >/dev/null
    fi
}
# Lets the program past its login without a person: a user signed on by the
# operating-system logon name, with access to the program.
login_settings() { # SITE_DIR
    local connection=$(site_connection "$1")
    printf '\n[UserAccess]\nUseWindowsAuthentication=1\n' >>"$1/Varnholt.Cfg/Varnholt.ini"
    (
        cd "$1/Varnholt.Cfg"
        printf 'BENCHSTART1\n' | "$admin" add-user BENCH --perno 9001 --connection "$connection" >/dev/null
        "$admin" grant BENCH KXR CHARGECFG RUN FA --connection "$connection" >/dev/null
        run_sql "$connection" "UPDATE Users SET WindowsUserName = '$(id -un)', UseWindowsAuthentication = TRUE
                               WHERE UserName = 'BENCH'"
    )
}

# The connection string of a site's database, as its Varnholt.ini names it.
site_connection() {
    sed -n 's/^ConnStr=//p' "$1/Varnholt.Cfg/Varnholt.ini" | tr -d '\r' | head -n 1
}

make_site() { # NAME [init-site options...]
    local dir="$work/$1"
    shift
    "$admin" init-site "$dir" "$@" >/dev/null
    login_settings "$dir"
    echo "$dir"
}

sites=(demo sqlite)
declare -A dirs
dirs[demo]=$(make_site demo --demo)
dirs[sqlite]=$(make_site sqlite)
(cd "${dirs[sqlite]}/Varnholt.Cfg" &&
    "$admin" generate-charges --connection "$(site_connection "${dirs[sqlite]}")" --count "$count" >/dev/null)
if [[ -n ${CHARGECFG_TEST_PG:-} ]]; then
    pg_database=startup_bench_$$
    pg_connection="${CHARGECFG_TEST_PG%;};Initial Catalog=$pg_database"
    dirs[postgres]=$(make_site postgres --connection "$pg_connection")
    "$admin" generate-charges --connection "$pg_connection" --count "$count" >/dev/null
    sites+=(postgres)
else
    echo "note: CHARGECFG_TEST_PG is not set; the PostgreSQL site is left out"
fi

load() { uptime | sed 's/.*load average: //'; }
echo "load before: $(load)"

# One Xvfb server for every run, so that each run costs the same.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    set -euo pipefail
    watch=$1 program=$2 title=$3 rounds=$4
    shift 4
    for ((round = 1; round <= rounds; ++round)); do
        for pair in "$@"; do
            site=${pair%%=*} dir=${pair#*=}
            out=$(cd "$dir" && QT_QPA_PLATFORM=xcb "$watch" --title "$title" --timeout 120 -- "$program" || true)
            ms=$(sed -n "s/^startup_ms //p" <<<"$out")
            cpu=$(sed -n "s/^cpu_ms //p" <<<"$out")
            echo "run $round $site ${ms:-failed} ${cpu:-failed}"
        done
    done
' bench "$watch" "$program" "$title" "$rounds" $(for s in "${sites[@]}"; do echo "$s=${dirs[$s]}"; done) |
    tee "$work/runs"

echo "load after: $(load)"
median() { # SITE COLUMN
    awk -v site="$1" -v column="$2" '$3 == site && $column != "failed" { print $column }' "$work/runs" | sort -n |
        awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else print "n/a" }'; }
# Column 4 is the time to the map, column 5 the program's processor time.
for column in 4 5; do
    what=$([[ $column == 4 ]] && echo "start to main window" || echo "processor time")
    declare -A medians=()
    for site in "${sites[@]}"; do
        medians[$site]=$(median "$site" "$column")
        echo "median $what: $site ${medians[$site]:-none} ms"
    done
    echo "ratio $what: sqlite/demo $(ratio "${medians[sqlite]:-0}" "${medians[demo]:-0}") (${count} charges)"
    if [[ -n ${medians[postgres]:-} ]]; then
        echo "ratio $what: postgres/sqlite $(ratio "${medians[postgres]}" "${medians[sqlite]:-0}")"
    fi
done
