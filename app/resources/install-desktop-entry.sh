#!/bin/sh
# Adds Pelicarta to the desktop's application menu for the current user,
# pointing at this portable folder (where its settings live, too).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
mkdir -p "$apps"
sed -e "s|@PELICARTA_EXEC@|\"$here/pelicarta\"|" -e "s|@PELICARTA_ICON@|$here/pelicarta.png|" \
  "$here/pelicarta.desktop.in" > "$apps/pelicarta.desktop"
echo "installed $apps/pelicarta.desktop"
