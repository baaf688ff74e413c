#!/usr/bin/env bash
# `./run server stop` ends the game server ./run started in the background (named by its pid file in the
# user data folder), waits until it is gone, and never signals another program a stale pid file names;
# a foreground ./run server on its port is told which process holds it.
# Arguments: the source folder, the brakmoor-server program, a work folder.
set -euo pipefail
source_dir=$1 server=$2 work=$3
export BRAKMOOR_DATA_DIR=$work/data
rm -rf "$work"
mkdir -p "$BRAKMOOR_DATA_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A port below the ephemeral ones other tests are given.
port=$((20000 + $$ % 12000))
while answers "$port"; do port=$((port + 1)); done
# As ./run starts it.
nohup "$server" --bind 127.0.0.1 --port "$port" --data "$BRAKMOOR_DATA_DIR/server" \
  >"$BRAKMOOR_DATA_DIR/server.log" 2>&1 &
pid=$!
echo "$pid" >"$BRAKMOOR_DATA_DIR/server.pid"
for _ in $(seq 100); do answers "$port" && break; sleep 0.1; done
answers "$port" || fail "the server did not start: $(cat "$BRAKMOOR_DATA_DIR/server.log")"

# A foreground server asked for the same port is told whose it is, before anything is built.
if said=$("$source_dir/run" server --port "$port" 2>&1); then fail "a second server started on port $port"; fi
[ "$said" = "port $port is held by the game server ./run started in the background (pid $pid, log $BRAKMOOR_DATA_DIR/server.log); stop it with ./run server stop" ] ||
  fail "the second server said: $said"

said=$("$source_dir/run" server stop) || fail "stop failed: $said"
[ "$said" = "stopped the local game server (pid $pid)" ] || fail "said: $said"
kill -0 "$pid" 2>/dev/null && fail "still running once stop returned"
[ -e "$BRAKMOOR_DATA_DIR/server.pid" ] && fail "pid file left behind"
said=$("$source_dir/run" server stop) || fail "a second stop failed"
[ "$said" = "no game server started by ./run is running" ] || fail "second stop said: $said"

# A pid file left by a crash may name a pid another program has by now.
sleep 30 &
other=$!
echo "$other" >"$BRAKMOOR_DATA_DIR/server.pid"
"$source_dir/run" server stop >/dev/null
kill -0 "$other" 2>/dev/null || fail "another program was signalled"
kill "$other"
[ -e "$BRAKMOOR_DATA_DIR/server.pid" ] && fail "stale pid file left behind"
echo "started, stopped, and nothing else signalled"
