#!/usr/bin/env bash
# phone.sh: the phone walk. Writes a page with a quiz, {RECEIPT}, {NOTES}, {MAIL} and {RESUME}
# in English, German, French and Spanish, styled with the authors' guide's recommended style
# sheet (taken from docs/authoring.md as it stands) and a rule of the page's own that keeps code
# on one line, serves it through lighttpd and lets a
# learner on a phone (375 by 667) go through every state of it in Chromium (phone.mjs).
#   phone.sh PROGRAM SOURCE ROOT WORKDIR
# PROGRAM is nivaro built against ROOT with a receipt key; SOURCE is the source tree; screenshots
# go to WORKDIR/browser-artifacts.
set -euo pipefail
trap 'echo "phone.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

program=$1 src=$2 root=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server/lib.sh
source "$here/../server/lib.sh"

if [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "FAIL: $here/node_modules has no playwright-core; run scripts/deps test" >&2
  exit 1
fi

# The style sheet of the guide: the code block after the line that offers it.
style=$(awk '/carry these rules; copy them into yours:/ { want = 1; next }
  want && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }' "$src/docs/authoring.md")
if [ -z "$style" ]; then
  echo "FAIL: no recommended style sheet found in docs/authoring.md" >&2
  exit 1
fi

rm -rf "$work" "$root/tutorial"
mkdir -p "$work" "$root/tutorial"
cp -r "$src/root/icons" "$root/"
# A text box whose prompt is one long German word beside it, a choice, a multiple choice.
cat >"$root/tutorial/phone.qsc" <<'QSC'
<QUESTION>speed
<ASK>How fast does a body fall one second after it was dropped?
<ROW><STYLE>E
<PROMPT>Fallgeschwindigkeit:
<NUMBER>9.81:0.05
<UNIT>m/s
<ENDROW>
<ENDQUESTION>
<QUESTION>sky
<ASK>Which colour has the sky on a clear day?
<ROW><STYLE>SC
<PROMPT>Blue
<ENDROW>
<ROW><STYLE>S
<PROMPT>Green
<ENDROW>
<ENDQUESTION>
<QUESTION>numbers
<ASK>Which of these are numbers?
<ROW><STYLE>MC
<PROMPT>7
<ENDROW>
<ROW><STYLE>M
<PROMPT>seven words
<ENDROW>
<ROW><STYLE>MC
<PROMPT>3.5
<ENDROW>
<ENDQUESTION>
QSC
for lang in en de fr es; do
  cat >"$root/tutorial/phone-$lang.htm" <<HTM
<!DOCTYPE html>
<html lang="$lang">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Phone walk ($lang)</title>
<style>
$style
/* The page's own rule for code, which would keep the receipt line on one line. */
code { white-space: nowrap; }
</style>
</head>
<body>
{START Language=$lang}
<h1>{pageno}, {sectionno}</h1>
{QUIZ Quiz=phone}
{SECTION}
<p>Read this, then press the button.</p>
{ENDSECTION}
{SECTION}
{ASK Number=speed, Number=sky, Number=numbers}
{ENDSECTION}
<p>{nscore} / {ntotal}</p>
{RECEIPT}
{NOTES}
<p>{MAIL Address=teacher@example.org}</p>
<p>{RESUME}</p>
{END}
</body></html>
HTM
done

startserver lighttpd "$work/server" "$program" "$root"
status=0
DEBUG=pw:browser node "$here/phone.mjs" "http://127.0.0.1:$PORT$CGI_PATH" "$work/browser-artifacts" \
  2>"$work/browser.log" || status=$?
if [ "$status" -ne 0 ]; then
  echo "---- the last lines of $work/browser.log"
  tail -n 80 "$work/browser.log"
fi
exit "$status"
