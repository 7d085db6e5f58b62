// lang.cpp: the page's language and the catalogues' codes.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "lang.h"

// One process-wide number selects the language: 0 is English, and i + 1 stands for catalogues[i].
// A code goes through findlanguage to such a number, setlanguage stores it, and the text lookups
// read it. Since it outlives a rendering, resetlanguage has to run before the next one.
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
    // setlanguage turns this -1 into English, so a caller that wants to report an unknown code
    // must test for it first.
    return -1;
}

void setlanguage(int lang)
{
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
            // snprintf returns the length it wanted, so n can pass the buffer's size; the loop
            // condition then stops before the subtraction wraps.
            int m = snprintf(list + n, sizeof list - n, ", %s", catalogues[i].code);
            if (m < 0)
                break;
            n += (size_t)m;
        }
    }
    return list;
}

const char *triesleft(int n)
{
    if (n < 1)
        n = 1;
    if (n > TRIESLEFT_MAX)
        n = TRIESLEFT_MAX;
    int l = textlanguage.lang;
    if (l > 0 && l <= ncatalogues)
        return catalogues[l - 1].triesleft[n];
    // English: the form with its %d as the number, which has one digit.
    static char english[32];
    const char *form = triesleftforms[n == 1 ? 0 : 1];
    const char *at = strstr(form, "%d");
    size_t before = at ? (size_t)(at - form) : strlen(form);
    if (before + strlen(form) + 2 > sizeof english)
        return form;
    memcpy(english, form, before);
    size_t len = before;
    if (at) {
        // The clamp to TRIESLEFT_MAX, 8, keeps this a single digit.
        english[len++] = (char)('0' + n);
        size_t rest = strlen(at + 2);
        memcpy(english + len, at + 2, rest);
        len += rest;
    }
    english[len] = '\0';
    return english;
}
