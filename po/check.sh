#!/usr/bin/env bash
# check.sh TEXTS WORKDIR PO...: every text the program prints on a page is translated in every
# catalogue, and carries the translator's comment of the code. xgettext takes the texts (the
# N_, NC_ and NP_ marks of TEXTS, base/texts.cpp, with the TRANSLATORS comments above them) into
# a template; msgcmp then fails for each catalogue that lacks one of them (a context is part of
# a text), leaves one untranslated or fuzzy; msgfmt --check checks the catalogue's format and its
# Plural-Forms; and a catalogue whose "#." comments are not the template's (missing, or left
# behind by a change of the code's) fails too: msgmerge gives each entry the template's.
set -euo pipefail
texts=$1 work=$2
shift 2
mkdir -p "$work"
xgettext --language=C++ --from-code=UTF-8 --keyword=N_ --keyword=NC_:1c,2 --keyword=NP_:1,2 \
  --add-comments=TRANSLATORS: --no-location --omit-header -o "$work/nivaro.pot" "$texts"
# The extracted comments of a catalogue with the texts they stand above, in one form.
comments() {
  msgcat --no-wrap --no-location "$1" | grep -E '^(#\.|msgctxt |msgid )'
}
status=0
for po in "$@"; do
  if ! msgcmp "$po" "$work/nivaro.pot" || ! msgfmt --check -o /dev/null "$po"; then
    echo "check.sh: $po is incomplete" >&2
    status=1
    continue
  fi
  msgmerge --quiet --no-fuzzy-matching -o "$work/merged.po" "$po" "$work/nivaro.pot"
  if ! diff <(comments "$po") <(comments "$work/merged.po") >&2; then
    echo "check.sh: $po is uncommented: its \"#.\" comments are not those of $texts" >&2
    status=1
  fi
done
exit $status
