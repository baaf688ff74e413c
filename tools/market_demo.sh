#!/usr/bin/env bash
# tools/market_demo.sh [--no-build] [FOLDER]: two headless games and one local server trade a hero on the
# Market. Ana and Bo sign in by e-mail code (read from the server's outbox), Ana lists the hero she bought
# in the Shop, Bo buys it, and Ana collects the sale. Every step leaves a screenshot of the Market in
# FOLDER (default /tmp/brakmoor-market-demo).
#
# It builds the programs first, as ./run does, in BRAKMOOR_BUILD_DIR (default build/release); with
# --no-build it uses what that folder holds (the suite runs it so on its own build). It exits 0 only when
# every game got through its script, and otherwise names the game that did not, with its log's end.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BRAKMOOR_BUILD_DIR:-build/release}
source tools/setup.sh
if [ "${1:-}" = --no-build ]; then
  shift
else
  brakmoor_install_missing
  BUILD_TARGETS="brakmoor brakmoor-server brakmoor-cli" brakmoor_build Release -DBRAKMOOR_TESTS=OFF \
    -DBRAKMOOR_BENCH=OFF >&2
fi
D=${1:-/tmp/brakmoor-market-demo}
CLI=$(brakmoor_program brakmoor-cli)
GAME=$(brakmoor_program brakmoor)
SERVER_PROGRAM=$(brakmoor_program brakmoor-server)
# Every wait below is for something the server or the helper does, on the wall clock; this long only
# when the machine is very busy.
LIMIT=60

rm -rf "$D"
mkdir -p "$D/a" "$D/b" "$D/server"
PORT=$(python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
URL=http://127.0.0.1:$PORT
"$SERVER_PROGRAM" --bind 127.0.0.1 --port "$PORT" --data "$D/server" >"$D/server.log" 2>&1 &
SERVER=$!
HELPER=""
trap 'kill $SERVER $HELPER 2>/dev/null || true' EXIT
listening=""
for _ in $(seq 100); do
  kill -0 $SERVER 2>/dev/null || break
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && { listening=1; break; }
  sleep 0.1
done
if [ -z "$listening" ]; then
  echo "market demo: the server did not start:" >&2
  cat "$D/server.log" >&2
  exit 1
fi

game() { # who script
  local log="$D/$(basename "$2" .txt).log"
  # The script's own waits fail first; this only ends a game that hangs.
  local status=0
  BRAKMOOR_DATA_DIR=$D/$1 timeout 120 "$GAME" --headless --realtime --server "$URL" --script "$2" >"$log" 2>&1 ||
    status=$?
  if [ $status -eq 0 ]; then
    echo "market demo: $(basename "$2" .txt) done"
  else
    echo "market demo: $(basename "$2" .txt) FAILED (exit $status), the end of $log:" >&2
    tail -n 5 "$log" >&2
    exit 1
  fi
}
# Writes the mailed code for an address into a file once the server has sent it: whole, as the game's
# wait-file sees it.
code_for() { # address file
  local line
  for _ in $(seq $((LIMIT * 10))); do
    line=$("$CLI" outbox --data "$D/server" 2>/dev/null) || line=""
    if [ "${line%% *}" = "$1" ]; then
      echo "${line##* }" >"$2.part"
      mv "$2.part" "$2"
      return
    fi
    sleep 0.1
  done
}
signin() { # who address name
  cat >"$D/$1-signin.txt" <<S
tap-text Online & Settings
wait 0.5
tap-text Sign in
wait 0.5
tap-text Sign in with email
wait 0.5
tap-node Email
type $2
tap-text Send code
wait-file $D/$1.code $LIMIT
wait-node Code $LIMIT
tap-node Code
type-file $D/$1.code
tap-text Verify and sign in
wait-text Continue $LIMIT
ui $D/$1-name.json
tap 540 960
type $3
tap-text Continue
wait-online $LIMIT
wait-synced $LIMIT
wait 1
screenshot $D/$1-signed-in.png
quit
S
  code_for "$2" "$D/$1.code" &
  HELPER=$!
  game "$1" "$D/$1-signin.txt"
  wait $HELPER
  HELPER=""
}
signin a ana@example.com Ana
signin b bo@example.com Bo

# Both played offline meanwhile: Ana earned 5,000 points in battle and spent 400 on Torvin in the Shop,
# Bo earned 3,000.
python3 - <<PY
import json
def earn(path, total, points, heroes=0):
    store = json.load(open(path))
    save = json.loads(store['brakmoor_save_v1'])
    save['totalPoints'] += total
    save['points'] += points
    save['heroMask'] |= heroes
    store['brakmoor_save_v1'] = json.dumps(save)
    json.dump(store, open(path, 'w'))
earn('$D/a/settings.json', 5000, 4600, 1 << 5)
earn('$D/b/settings.json', 3000, 3000)
PY

# A battle won online sends the progress to the cloud, where the Market sees what each one holds.
battle() {
  cat <<S
wait-online $LIMIT
tap-node Btn_PLAY
wait 0.5
take-island
wait-state Result $LIMIT
wait-text Home $LIMIT
wait-synced $LIMIT
tap-text Home
wait 0.5
S
}
save_field() { # who field
  python3 -c "import json, sys; print(json.loads(json.load(open(sys.argv[1]))['brakmoor_save_v1'])[sys.argv[2]])" \
    "$D/$1/settings.json" "$2"
}

{
  battle a
  cat <<S
tap-node Btn_Market
wait-node Btn_Sell $LIMIT
wait 1
screenshot $D/a-1-market-buy.png
tap-node Btn_Sell
wait-node Price each (points) $LIMIT
screenshot $D/a-2-market-sell.png
tap-node Price each (points)
type 450
tap-text Put on sale
wait-text 1 on sale at 450 $LIMIT
screenshot $D/a-3-listed.png
tap-node Btn_My listings
wait-text Take back $LIMIT
screenshot $D/a-4-mine.png
quit
S
} >"$D/a-sell.txt"
game a "$D/a-sell.txt"
{
  battle b
  cat <<S
tap-node Btn_Market
wait-text Buy 450 $LIMIT
screenshot $D/b-1-market-buy.png
tap-text Buy 450
wait-text Confirm $LIMIT
screenshot $D/b-2-confirm.png
tap-text Confirm
wait-text Bought 1 x $LIMIT
screenshot $D/b-3-bought.png
wait-synced $LIMIT
tap-node Btn_Sell
wait 1
screenshot $D/b-4-sell.png
quit
S
} >"$D/b-buy.txt"
game b "$D/b-buy.txt"
points_before=$(save_field a points)
cat >"$D/a-paid.txt" <<S
wait-online $LIMIT
wait-text Market sale: + $LIMIT
screenshot $D/a-5-paid.png
wait-synced $LIMIT
tap-node Btn_Market
wait-node Btn_My listings $LIMIT
tap-node Btn_My listings
wait 1
screenshot $D/a-6-mine-after.png
quit
S
game a "$D/a-paid.txt"
heroes_a=$(save_field a heroMask) heroes_b=$(save_field b heroMask) points_after=$(save_field a points)
if (( (heroes_a & 1 << 5) != 0 || (heroes_b & 1 << 5) == 0 || points_after <= points_before )); then
  echo "market demo: FAILED, the hero did not change hands (Ana's heroes $heroes_a, Bo's $heroes_b;" \
    "Ana's points $points_before before the sale was paid, $points_after after)" >&2
  exit 1
fi
echo "market demo: Ana sold her hero to Bo; screenshots in $D"
