// lang.cpp: the page's language and the catalogues' codes.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "lang.h"

// Keeps the language number that tx and sendanswerlabel read, and converts it to and from
// catalogue codes. Zero is English and n stands for catalogues[n - 1].
TextLanguage textlanguage = {LANG_EN};

void resetlanguage(void)
{
    textlanguage.lang = LANG_EN;
}

int findlanguage(const char *code)
{
    if (strcasecmp(code, "en") == 0)
        return LANG_EN;
    for (int i = 0; i < ncatalogues; i++)
        if (strcasecmp(code, catalogues[i].code) == 0)
            return i + 1;
    return -1;
}

void setlanguage(int lang)
{
    // A -1 from findlanguage ends up as English here.
    textlanguage.lang = lang > 0 && lang <= ncatalogues ? lang : LANG_EN;
}

const char *languagecode(int lang)
{
    return lang > 0 && lang <= ncatalogues ? catalogues[lang - 1].code : "en";
}

const char *languagelist(void)
{
    static char list[256];
    if (!list[0]) {
        size_t n = (size_t)snprintf(list, sizeof list, "%s", "en");
        for (int i = 0; i < ncatalogues && n < sizeof list; i++) {
            // snprintf returns the length it wanted, so a cut entry takes n past the size and the
            // loop test stops before sizeof list - n wraps.
            int m = snprintf(list + n, sizeof list - n, ", %s", catalogues[i].code);
            if (m < 0)
                break;
            n += (size_t)m;
        }
    }
    return list;
}
