#!/bin/sh
# Brings translations/kestrow_*.ts up to date with the texts in src/: new
# texts are added as unfinished, texts gone from the sources are dropped.
# Translate the new ones (Qt Linguist, or any editor), then check with
#   ctest -R translations
set -e
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
for ts in translations/kestrow_*.ts; do
    language=${ts#translations/kestrow_}
    language=${language%.ts}
    "$lupdate" -locations none -no-obsolete -source-language en -target-language "$language" src -ts "$ts"
done
