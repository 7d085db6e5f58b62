#!/usr/bin/env python3
"""fault.py FAULT IN OUT: writes the catalogue IN with one fault, which po/check.sh must find.

The faults: missing (the entry of "Wrong" left out), untranslated (that of "Page" empty), fuzzy
(that of "Page" marked fuzzy), noplural (the quiz button's plural entry left out), nocontext (the
msgctxt of "Complete" left out), uncommented (the translator comment of "Complete Tutorial"
replaced by one the code does not have). Made from the shipped catalogue on every run, so that a
text added to the program is in the faulty catalogue too, and each catalogue has its one fault."""
import re
import sys

fault, src, out = sys.argv[1:4]
entries = open(src, encoding='utf-8').read().split('\n\n')


def find(msgid):
    for i, e in enumerate(entries):
        if re.search(r'^msgid "' + re.escape(msgid) + '"$', e, re.M):
            return i
    sys.exit('fault.py: no entry "%s" in %s' % (msgid, src))


if fault == 'missing':
    del entries[find('Wrong')]
elif fault == 'untranslated':
    i = find('Page')
    entries[i] = re.sub(r'^msgstr ".*"$', 'msgstr ""', entries[i], flags=re.M)
elif fault == 'fuzzy':
    i = find('Page')
    entries[i] = re.sub(r'^msgid ', '#, fuzzy\nmsgid ', entries[i], count=1, flags=re.M)
elif fault == 'noplural':
    del entries[find('Send Answer')]
elif fault == 'nocontext':
    i = find('Complete')
    entries[i] = re.sub(r'^msgctxt .*\n', '', entries[i], flags=re.M)
elif fault == 'uncommented':
    i = find('Complete Tutorial')
    lines = [l for l in entries[i].split('\n') if not l.startswith('#.')]
    entries[i] = '\n'.join(['#. TRANSLATORS: The button at the end of a page: finishes the tutorial.']
                           + lines)
else:
    sys.exit('fault.py: no fault ' + fault)
open(out, 'w', encoding='utf-8').write('\n\n'.join(entries))
