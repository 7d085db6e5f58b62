#!/usr/bin/env bash
# check.sh TEXTS WORKDIR PO...: every text the program prints on a page is translated in every
# catalogue. xgettext takes the texts (the N_ and NP_ marks of TEXTS, base/texts.cpp) into a
# template; msgcmp then fails for each catalogue that lacks one of them, leaves one untranslated
# or fuzzy; msgfmt --check checks the catalogue's format and its Plural-Forms.
set -euo pipefail
texts=$1 work=$2
shift 2
mkdir -p "$work"
xgettext --language=C++ --from-code=UTF-8 --keyword=N_ --keyword=NP_:1,2 \
  --omit-header -o "$work/nivaro.pot" "$texts"
status=0
for po in "$@"; do
  if ! msgcmp "$po" "$work/nivaro.pot" || ! msgfmt --check -o /dev/null "$po"; then
    echo "check.sh: $po is incomplete" >&2
    status=1
  fi
done
exit $status
