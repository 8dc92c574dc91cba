#!/usr/bin/env bash
# The local demo: an FTP server and a small gallery web site on 127.0.0.1 (free
# ports), sample photos, settings for them beside a copy of the program, then
# the program itself. Everything stops when the program ends or on Ctrl+C.
#
# Usage: demo/run.sh [--fresh]      (after scripts/build.sh)
#   --fresh   forget the photos sent in earlier demo sessions and start again
#             from the demo's own settings
# The settings are written at the first start only: what the user changes in
# the settings dialogs is kept from one start to the next. The servers come
# back on the same ports when these are free; when one is not, only the
# address that changed is written into the settings.
# Environment: BUILD_DIR (default build), DEMO_DIR (default $BUILD_DIR/demo-site).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
DEMO_DIR=${DEMO_DIR:-$ROOT/$BUILD_DIR/demo-site}
PY=/usr/bin/python3

[ -x "$BUILD_DIR/app/pelicarta" ] || { echo "demo: build first (bash scripts/build.sh)" >&2; exit 1; }

if [ "${1:-}" = "--fresh" ]; then rm -rf "$DEMO_DIR"; fi
mkdir -p "$DEMO_DIR"/program "$DEMO_DIR"/ftp/fotos "$DEMO_DIR"/photos "$DEMO_DIR"/logs
# The demo's program folder holds the demo's settings only.
if [ -e "$DEMO_DIR/program/Pelicarta.plc" ] && [ ! -e "$DEMO_DIR/program/.pelicarta-demo" ]; then
  echo "demo: $DEMO_DIR/program holds settings that are not the demo's; not touching them" >&2
  exit 1
fi
touch "$DEMO_DIR/program/.pelicarta-demo"
# The program prepares photos in pelicarta-prep, which it looks for beside itself.
cp -f "$BUILD_DIR/app/pelicarta" "$BUILD_DIR/app/pelicarta-prep" "$DEMO_DIR/program/"
if [ -z "$(ls -A "$DEMO_DIR/photos")" ]; then
  "$BUILD_DIR/demo/pelicarta-demo-photos" "$DEMO_DIR/photos"
fi

PIDS=()
cleanup() {
  trap - EXIT INT TERM
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT TERM

# Reads "<prefix><port>" from a server's first line of output (bounded wait).
wait_port() {
  local file=$1 prefix=$2
  for _ in $(seq 1 100); do
    if [ -s "$file" ]; then
      local port
      port=$(sed -n "s/^${prefix}\([0-9][0-9]*\).*/\1/p" "$file" | head -1)
      if [ -n "$port" ]; then echo "$port"; return; fi
    fi
    sleep 0.1
  done
  echo "demo: a server did not start; see $DEMO_DIR/logs" >&2
  exit 1
}

# The port used last time when it is free now, else any free one (0).
port_or_any() {
  local port=$1
  if [ -n "$port" ] && $PY -c 'import socket,sys; socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' "$port" 2>/dev/null; then
    echo "$port"
  else
    echo 0
  fi
}

# The demo's FTP account is made once, like its settings.
FTP_USER=demo
if [ ! -s "$DEMO_DIR/ftp.account" ]; then
  (umask 077; head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12 >"$DEMO_DIR/ftp.account")
fi
FTP_PASSWORD=$(cat "$DEMO_DIR/ftp.account")
LAST_FTP_PORT=""; LAST_SITE_PORT=""
if [ -s "$DEMO_DIR/ports" ]; then read -r LAST_FTP_PORT LAST_SITE_PORT <"$DEMO_DIR/ports" || true; fi

# Not a port of the last start: wait_port reads the first line written now.
rm -f "$DEMO_DIR/logs/ftp.port" "$DEMO_DIR/logs/site.port"
$PY "$ROOT/tests/servers/ftp_server.py" --user "$FTP_USER" --password "$FTP_PASSWORD" \
  --port "$(port_or_any "$LAST_FTP_PORT")" \
  --home "$DEMO_DIR/ftp" >"$DEMO_DIR/logs/ftp.port" 2>"$DEMO_DIR/logs/ftp.log" &
PIDS+=($!)
$PY "$ROOT/demo/demo_site.py" --ftp-root "$DEMO_DIR/ftp" --base-path /fotos --thumb thumbs \
  --port "$(port_or_any "$LAST_SITE_PORT")" \
  --state "$DEMO_DIR/registered.json" >"$DEMO_DIR/logs/site.port" 2>"$DEMO_DIR/logs/site.log" &
PIDS+=($!)
FTP_PORT=$(wait_port "$DEMO_DIR/logs/ftp.port" "PORT ")
SITE_PORT=$(wait_port "$DEMO_DIR/logs/site.port" "port=")
[ -n "$FTP_PORT" ] && [ -n "$SITE_PORT" ] || exit 1
echo "$FTP_PORT $SITE_PORT" >"$DEMO_DIR/ports"

if [ -e "$DEMO_DIR/program/Pelicarta.plc" ]; then
  # Kept from the last start; only a server address that moved is updated.
  changes=()
  [ "$FTP_PORT" = "$LAST_FTP_PORT" ] || changes+=("Hostname=127.0.0.1:$FTP_PORT")
  [ "$SITE_PORT" = "$LAST_SITE_PORT" ] || changes+=("BaseSite=http://127.0.0.1:$SITE_PORT/")
  if [ ${#changes[@]} -gt 0 ]; then
    "$BUILD_DIR/tools/pelicarta-probe" settings-save "$DEMO_DIR/program" "${changes[@]}" >/dev/null
    echo "demo: the servers moved to new ports; updated ${changes[*]%%=*} in the settings, kept the rest" >&2
  fi
else
# A plain settings text beside the program is taken in at the next load; the
# probe's save then stores the password and the access-code prefix protected.
printf '[Connection]\r\nUsername=%s\r\nPassword=%s\r\nHostname=127.0.0.1:%s\r\nBasePath=/fotos\r\nBaseSite=http://127.0.0.1:%s/\r\n[Imagem]\r\nMaxImagem=500\r\nMaxImagemH=500\r\nMaxThumb=141\r\nMaxThumbH=141\r\n[Config]\r\nGaleria=galerias.txt\r\nInsere=insere?galeria=\r\nFoto=&foto=\r\nThumb=thumbs\r\n' \
  "$FTP_USER" "$FTP_PASSWORD" "$FTP_PORT" "$SITE_PORT" >"$DEMO_DIR/program/Pelicarta.ini"
"$BUILD_DIR/tools/pelicarta-probe" settings-save "$DEMO_DIR/program" Prefixo=DM >/dev/null
fi

cat <<INFO
Pelicarta demo
  gallery site:   http://127.0.0.1:$SITE_PORT/   (open it in a browser to see the photos arrive)
  FTP server:     127.0.0.1:$FTP_PORT, folder $DEMO_DIR/ftp
  sample photos:  $DEMO_DIR/photos
  access code for "Configurações Servidor...": DM followed by today's day and month, e.g. DM$(date +%-d%-m)
Steps: "Baixar lista de Galerias", pick a gallery, "Incluir foto(s)..." (or drop files),
then "Transferir". Close the program (or press Ctrl+C here) to stop the demo.
INFO

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "demo: no display here; running the program under xvfb-run (invisible)" >&2
  xvfb-run -a "$DEMO_DIR/program/pelicarta" &
else
  "$DEMO_DIR/program/pelicarta" &
fi
PIDS+=($!)
wait "${PIDS[-1]}" || true
