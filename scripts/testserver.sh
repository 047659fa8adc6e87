# Functions to run the private MariaDB server of the tests and the benchmark.
# Sourced, not run: test_server_start DIR starts (or reuses) a server whose
# unix socket is DIR/mariadb.sock; test_server_stop DIR stops it.

_server_user_arg() { [ "$(id -u)" -eq 0 ] && echo "--user=$(id -un)"; }

test_server_running() { mariadb-admin --no-defaults --socket="$(realpath -m "$1")/mariadb.sock" -uroot ping >/dev/null 2>&1; }

test_server_start() {
  local dir; dir=$(realpath -m "$1")
  mkdir -p "$dir"
  if test_server_running "$dir"; then return 0; fi
  if [ ! -f "$dir/initialised" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    mariadb-install-db --no-defaults --datadir="$dir" --auth-root-authentication-method=normal \
      --skip-test-db --lower-case-table-names=1 $(_server_user_arg) >"$dir/../test-server-install.log" 2>&1 \
      || { cat "$dir/../test-server-install.log" >&2; echo "test server: initialising $dir failed" >&2; return 1; }
    touch "$dir/initialised"
  fi
  mariadbd --no-defaults --datadir="$dir" --socket="$dir/mariadb.sock" --pid-file="$dir/test-server.pid" \
    --log-error="$dir/server.err" --skip-networking --lower-case-table-names=1 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci --max-allowed-packet=256M \
    --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 $(_server_user_arg) >/dev/null 2>&1 &
  local i
  for i in $(seq 1 600); do
    test_server_running "$dir" && return 0
    if ! kill -0 $! 2>/dev/null; then tail -n 20 "$dir/server.err" >&2; echo "test server: mariadbd stopped" >&2; return 1; fi
    sleep 0.1
  done
  tail -n 20 "$dir/server.err" >&2
  echo "test server: no answer on $dir/mariadb.sock within 60 s" >&2
  return 1
}

test_server_stop() {
  local dir; dir=$(realpath -m "$1")
  test_server_running "$dir" || return 0
  mariadb-admin --no-defaults --socket="$dir/mariadb.sock" -uroot shutdown >/dev/null 2>&1 || true
  local i
  for i in $(seq 1 600); do [ -f "$dir/test-server.pid" ] || return 0; sleep 0.1; done
}
