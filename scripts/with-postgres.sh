#!/usr/bin/env bash
# A PostgreSQL server of its own for the server tests: a cluster made with
# initdb in a fresh folder under /tmp, listening on loopback only at a free
# port, asking for scram-sha-256 passwords (kept in a password file, so
# that logins are real), stopped on every exit.
#
#   scripts/with-postgres.sh [--load DB=FILE]... -- COMMAND [ARG]...
#       starts a server, creates each database DB from its SQL file, runs
#       COMMAND with the server's settings in its environment and stops the
#       server; the exit status is COMMAND's.
#   scripts/with-postgres.sh --start DIR [--load DB=FILE]...
#       starts a server in the new folder DIR and leaves it running; prints
#       the settings as shell assignments (for a test that stops it itself).
#   scripts/with-postgres.sh --stop DIR
#       stops the server of DIR and removes DIR.
#
# The settings: PGHOST, PGPORT, PGUSER, PGDATABASE (korvane_test),
# PGPASSFILE, and KORVANE_PG_TESTS=1, which tells the server tests that a
# server is there (they fail, rather than skip, when it does not answer),
# KORVANE_PG_DATA (the data folder) and KORVANE_PG_BIN (the programs).
# When the server cannot start, its log is printed and the exit status is 1.
set -euo pipefail


usage() {
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -e '$d' -e 's/^# \{0,1\}//'
}
die() {
  printf 'with-postgres: %s\n' "$*" >&2
  exit 1
}

find_bin() {
  local dir candidates=()
  [[ -n ${KORVANE_PG_BIN:-} ]] && candidates+=("$KORVANE_PG_BIN")
  # The newest installed version first.
  mapfile -t -O "${#candidates[@]}" candidates < <(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V -r)
  for dir in "${candidates[@]}"; do
    if [[ -n $dir && -x $dir/initdb && -x $dir/pg_ctl ]]; then
      printf '%s\n' "$dir"
      return
    fi
  done
  die "no PostgreSQL server programs (initdb, pg_ctl) found: install Debian's postgresql package (scripts/install-deps.sh)"
}

# The server programs refuse to run as root: as root they run as postgres.
as_server() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# start DIR: makes the cluster and starts it; sets PORT and PASSWORD.
start_server() {
  local dir=$1 bin attempt
  bin=$(find_bin)
  mkdir -p "$dir"
  chmod 755 "$dir"
  PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  # initdb reads the password from a file the server's user can read; it
  # is removed at once.
  printf '%s\n' "$PASSWORD" >"$dir/initpw"
  if [[ $(id -u) -eq 0 ]]; then
    chown postgres "$dir" "$dir/initpw"
  fi
  chmod 600 "$dir/initpw"
  if ! as_server "$bin/initdb" -D "$dir/data" -U korvane --pwfile="$dir/initpw" \
    -A scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
    rm -f "$dir/initpw"
    cat "$dir/initdb.log" >&2
    die "initdb failed in $dir"
  fi
  rm -f "$dir/initpw"
  for attempt in 1 2 3 4 5; do
    PORT=$((20000 + RANDOM % 40000))
    port_in_use "$PORT" && continue
    if as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-p $PORT -k $dir -c listen_addresses=127.0.0.1" start >/dev/null 2>&1; then
      break
    fi
    PORT=
    printf 'with-postgres: the server did not start on a port (attempt %d)\n' "$attempt" >&2
  done
  if [[ -z $PORT ]]; then
    printf '\n--- %s/server.log ---\n' "$dir" >&2
    cat "$dir/server.log" >&2 || true
    die "the PostgreSQL server did not start"
  fi
  # The password file belongs to whoever runs the tests.
  printf '127.0.0.1:%s:*:korvane:%s\n' "$PORT" "$PASSWORD" >"$dir/pgpass"
  chmod 600 "$dir/pgpass"
  if [[ $(id -u) -eq 0 ]]; then
    chown root "$dir/pgpass"
  fi
  printf '%s\n' "$bin" >"$dir/bin"
}

settings() {
  local dir=$1
  cat <<EOF
export KORVANE_PG_TESTS=1
export PGHOST=127.0.0.1
export PGPORT=$PORT
export PGUSER=korvane
export PGDATABASE=korvane_test
export PGPASSFILE=$dir/pgpass
export KORVANE_PG_DATA=$dir/data
export KORVANE_PG_BIN=$(cat "$dir/bin")
EOF
}

# load DIR DB=FILE...: creates the test database and each DB from its file.
load() {
  local dir=$1 bin spec db file
  shift
  bin=$(cat "$dir/bin")
  local psql=("$bin/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PORT" -U korvane)
  PGPASSFILE=$dir/pgpass "${psql[@]}" -d postgres -c "CREATE DATABASE korvane_test" >/dev/null
  for spec in "$@"; do
    db=${spec%%=*}
    file=${spec#*=}
    [[ -f $file ]] || die "--load $spec: no such file"
    PGPASSFILE=$dir/pgpass "${psql[@]}" -d postgres -c "CREATE DATABASE \"$db\"" >/dev/null
    PGPASSFILE=$dir/pgpass "${psql[@]}" -d "$db" -f "$file" >/dev/null
  done
}

stop_server() {
  local dir=$1
  if [[ -f $dir/bin && -d $dir/data ]]; then
    as_server "$(cat "$dir/bin")/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

MODE=run
DIR=
LOADS=()
while (($#)); do
  case "$1" in
    --start)
      MODE=start
      DIR=${2:?--start needs a folder}
      shift
      ;;
    --stop)
      stop_server "${2:?--stop needs a folder}"
      exit 0
      ;;
    --load)
      LOADS+=("${2:?--load needs DB=FILE}")
      shift
      ;;
    --help | -h)
      usage
      exit 0
      ;;
    --)
      shift
      break
      ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
  shift
done

if [[ $MODE == start ]]; then
  [[ -e $DIR ]] && die "--start $DIR: the folder exists already"
  start_server "$DIR"
  load "$DIR" "${LOADS[@]}"
  settings "$DIR"
  exit 0
fi

(($#)) || die "no command to run (see --help)"
DIR=$(mktemp -d /tmp/korvane-pg.XXXXXX)
trap 'stop_server "$DIR"' EXIT
rmdir "$DIR"
start_server "$DIR"
load "$DIR" "${LOADS[@]}"
eval "$(settings "$DIR")"

set +e
"$@"
status=$?
set -e
exit "$status"
