#!/usr/bin/env python3
"""catalogue.py TEXTS OUT MO...: writes the C++ tables of the translation catalogues.

TEXTS is base/texts.cpp, whose N_("...") and NC_("context", "...") texts (in order) and
NP_("...", "...") pairs are the msgids, NC_'s with their msgctxt. Each MO is a catalogue compiled
by msgfmt (po/LANG.po -> LANG.mo); Python's gettext module reads it (pgettext for a text with a
context), and its ngettext gives the plural of the quiz button for 1 to 100 questions by the
catalogue's own Plural-Forms, and the second NP_ pair, "N tries left", for 1 to 8 tries with its
%d as the number. A text a catalogue lacks is shown in English; the test
translations_complete (po/check.sh) fails for it. A translation that holds markup fails here."""
import gettext
import os
import re
import sys

LITERAL = r'"((?:[^"\\]|\\.)*)"'


def unquote(s):
    return s.encode('ascii').decode('unicode_escape')


def cstring(s):
    out = ['"']
    for c in s:
        if c in '"\\':
            out.append('\\' + c)
        elif ord(c) < 0x20 or ord(c) == 0x7f:
            out.append('\\%03o' % ord(c))
        else:
            out.append(c)  # UTF-8 in the source, as it is
    out.append('"')
    return ''.join(out)


def main():
    texts_path, out_path, mos = sys.argv[1], sys.argv[2], sys.argv[3:]
    source = open(texts_path, encoding='utf-8').read()
    # (context, msgid): context None for N_.
    marks = re.findall(r'\b(?:N_\(|NC_\(' + LITERAL + r'\s*,\s*)' + LITERAL + r'\)', source)
    msgids = [(unquote(c) if c else None, unquote(m)) for c, m in marks]
    plurals = re.findall(r'\bNP_\(' + LITERAL + r'\s*,\s*' + LITERAL + r'\)', source)
    if not msgids or len(plurals) != 2:
        sys.exit('catalogue.py: no texts in ' + texts_path)
    # The quiz button, then "N tries left" (its %d is the number).
    one, many = unquote(plurals[0][0]), unquote(plurals[0][1])
    tryone, trymany = unquote(plurals[1][0]), unquote(plurals[1][1])
    lines = ['// Written by po/catalogue.py from the catalogues po/*.po: do not edit.',
             '#include "lang.h"', '', 'const Catalogue catalogues[] = {']
    codes = []
    if len(mos) > 7:
        sys.exit('catalogue.py: more than 7 catalogues (LANG_SLOTS in base/lang.h)')
    for mo in mos:
        code = os.path.basename(mo)[:-len('.mo')]
        with open(mo, 'rb') as f:
            t = gettext.GNUTranslations(f)
        row = []
        for c, m in msgids:
            s = t.pgettext(c, m) if c is not None else t.gettext(m)
            if any(ch in s for ch in '<>"&'):
                sys.exit('catalogue.py: %s: the translation of "%s" holds markup' % (mo, m))
            row.append(s)
        forms = [t.ngettext(one, many, n) for n in range(0, 101)]
        tries = [t.ngettext(tryone, trymany, n).replace('%d', str(n)) for n in range(0, 9)]
        for s in tries:
            if any(ch in s for ch in '<>"&%'):
                sys.exit('catalogue.py: %s: the translation of "%s" holds markup' % (mo, trymany))
        lines.append('    {%s,' % cstring(code))
        lines.append('     {' + ',\n      '.join(cstring(s) for s in row) + '},')
        lines.append('     {' + ',\n      '.join(cstring(s) for s in forms) + '},')
        lines.append('     {' + ',\n      '.join(cstring(s) for s in tries) + '}},')
        codes.append(code)
    lines.append('};')
    lines.append('const int ncatalogues = %d;' % len(codes))
    lines.append('static_assert(TEXTS == %d, "po/catalogue.py read %d texts from base/texts.cpp");'
                 % (len(msgids), len(msgids)))
    lines.append('static_assert(SENDANSWER_MAX == 100, "po/catalogue.py tables 0 to 100");')
    lines.append('static_assert(TRIESLEFT_MAX == 8, "po/catalogue.py tables 0 to 8");')
    text = '\n'.join(lines) + '\n'
    old = open(out_path, encoding='utf-8').read() if os.path.exists(out_path) else None
    if old != text:
        with open(out_path, 'w', encoding='utf-8') as f:
            f.write(text)


main()
