#!/bin/sh
# The AppStream metainfo and the desktop entry: both valid, both named after
# the one application id, which the metainfo names as its id and launchable.
set -e
resources=$1
id=org.kestrow.kestrow
metainfo="$resources/$id.metainfo.xml"
desktop="$resources/$id.desktop"
appstreamcli validate --no-net "$metainfo"
desktop-file-validate "$desktop"
grep -q "<id>$id</id>" "$metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
grep -q '<binary>kestrow</binary>' "$metainfo"
grep -q '^Exec=kestrow$' "$desktop"
echo "metainfo ok"
