#!/usr/bin/env bash
# tools/market_demo.sh [FOLDER]: two headless games and one local server trade a hero on the Market.
# Ana and Bo sign in by e-mail code (read from the server's outbox), Ana lists the hero she bought in the
# Shop, Bo buys it, and Ana collects the sale. Every step leaves a screenshot of the Market in FOLDER
# (default /tmp/brakmoor-market-demo). Uses the build in BRAKMOOR_BUILD_DIR (default build/dev).
set -uo pipefail
cd "$(dirname "$0")/.."
B=${BRAKMOOR_BUILD_DIR:-build/dev}; D=${1:-/tmp/brakmoor-market-demo}
PORT=$(python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
URL=http://127.0.0.1:$PORT
CLI=$(find "$B" -type f -name brakmoor-cli -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)
GAME=$(find "$B" -type f -name brakmoor -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)
SERVER_PROGRAM=$(find "$B" -type f -name brakmoor-server -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)

rm -rf $D; mkdir -p $D/a $D/b $D/server
$SERVER_PROGRAM --bind 127.0.0.1 --port $PORT --data $D/server > $D/server.log 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null' EXIT
for _ in $(seq 50); do
  kill -0 $SERVER 2>/dev/null || { echo "the server did not start:"; cat $D/server.log; exit 1; }
  (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break
  sleep 0.1
done

game() { # who script
  BRAKMOOR_DATA_DIR=$D/$1 $GAME --headless --server $URL --script $2 > $D/$(basename $2 .txt).log 2>&1
  echo "game $1 ($2) exit $?"
}
# Writes the mailed code for an address into a file once the server has sent it.
code_for() { # address file
  for _ in $(seq 200); do
    line=$($CLI outbox --data $D/server 2>/dev/null)
    if [ "${line%% *}" = "$1" ]; then echo "${line##* }" > $2; return; fi
    sleep 0.1
  done
}
signin() { # who address name
  cat > $D/$1-signin.txt <<S
tap-text Online & Settings
wait 0.5
tap-text Sign in
wait 0.5
tap-text Sign in with email
wait 0.5
tap-node Email
type $2
tap-text Send code
# Headless games run faster than the clock: long enough for the helper to fetch the code.
wait 30
tap-node Code
type-file $D/$1.code
tap-text Verify and sign in
wait 8
ui $D/$1-name.json
tap 540 960
type $3
tap-text Continue
wait 6
screenshot $D/$1-signed-in.png
quit
S
  code_for $2 $D/$1.code &
  game $1 $D/$1-signin.txt
}
signin a ana@example.com Ana
signin b bo@example.com Bo

# Both played offline meanwhile: Ana earned 5,000 points in battle and spent 400 on Torvin in the Shop,
# Bo earned 3,000.
python3 - <<PY
import json
p='$D/a/settings.json'
store=json.load(open(p))
save=json.loads(store['brakmoor_save_v1'])
save['totalPoints']+=5000; save['points']+=4600; save['heroMask']|=1<<5
store['brakmoor_save_v1']=json.dumps(save)
json.dump(store,open(p,'w'))
p='$D/b/settings.json'
store=json.load(open(p))
save=json.loads(store['brakmoor_save_v1'])
save['totalPoints']+=3000; save['points']+=3000
store['brakmoor_save_v1']=json.dumps(save)
json.dump(store,open(p,'w'))
PY

cat > $D/a-sell.txt <<S
wait 8
tap-node Btn_Market
wait 6
screenshot $D/a-1-market-buy.png
tap-node Btn_Sell
wait 3
screenshot $D/a-2-market-sell.png
tap-node Price each (points)
type 450
tap-text Put on sale
wait 6
screenshot $D/a-3-listed.png
tap-node Btn_My listings
wait 3
screenshot $D/a-4-mine.png
quit
S
game a $D/a-sell.txt
cat > $D/b-buy.txt <<S
wait 8
tap-node Btn_Market
wait 6
screenshot $D/b-1-market-buy.png
tap-text Buy 450
wait 0.3
screenshot $D/b-2-confirm.png
tap-text Confirm
wait 6
screenshot $D/b-3-bought.png
tap-node Btn_Sell
wait 3
screenshot $D/b-4-sell.png
quit
S
game b $D/b-buy.txt
cat > $D/a-paid.txt <<S
wait 2
screenshot $D/a-5-paid.png
wait 6
tap-node Btn_Market
wait 6
tap-node Btn_My listings
wait 3
screenshot $D/a-6-mine-after.png
quit
S
game a $D/a-paid.txt
