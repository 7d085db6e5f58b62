// markup.h: the expected markup of the end-to-end tests, in one place: the form start, the
// buttons, the question table and the rows of the feedback panels, as the program prints them.
#pragma once

#include <string>

// The form that START opens, with the tutorial, page number and seed it carries.
inline std::string start(const char *tutorial, int pageno, int seed)
{
    return "<form method=POST action=\"" NIVARO_CGI_PATH "\"><input name=tutorial value=\"" +
           std::string(tutorial) + "\" type=hidden><input name=pageno value=" +
           std::to_string(pageno) + " type=hidden><input name=seed value=\"" +
           std::to_string(seed) + "\" type=hidden>";
}

inline const std::string TABLE =
    "<center><table border=0 bgcolor=\"#FFFFD0\" bordercolor=\"#FFFFD0\" cols=2 width=\"90%\" "
    "cellpadding=3>\n";
inline const std::string TABLE_IE =
    "<center><table border=0 bgcolor=\"#FFFFD0\" frame=box rules=none cols=2 width=\"90%\" "
    "cellpadding=3>\n";
inline const std::string ENDTABLE = "</table></center>\n";
inline const std::string COMPLETE =
    "<P><center><input type=submit name=function value=\"Complete Tutorial\"></center>\n";
inline const std::string ICONS = NIVARO_ICONS "/icons/";
inline const std::string OK = "<P><center><input type=submit name=\"OK\" value=\"OK\"></center>\n";
inline const std::string CLOSE = "</form>\n</body></html>\n";

// The hidden field of the quiz's identifiers that the first ASK of a page prints.
inline std::string iqids(const std::string &ids)
{
    return "<input name=\"iqids\" value=\"" + ids + "\" type=hidden>";
}
inline std::string text(const std::string &t) { return "<tr><td colspan=2>" + t + "</td></tr>\n"; }
inline std::string radio(int q, int row, const std::string &prompt)
{
    return "<tr><td align=right valign=top width=\"5%\"><input name=\"q" + std::to_string(q) +
           "\" type=radio value=" + std::to_string(row) + "></td><td align=left width=\"95%\">" +
           prompt + "</td></tr>\n";
}
// Rows of the single-choice feedback.
inline std::string smark(const char *icon, const std::string &contents)
{
    return "<tr><td align=right valign=top width=20><img src=\"" + ICONS + icon +
           ".gif\"></td><td align=left valign=top width=\"100%\">" + contents + "</td></tr>\n";
}
inline std::string sarrow(const std::string &contents)
{
    return "<tr><td align=right valign=top><img src=\"" + ICONS +
           "arrow.gif\"></td><td align=left valign=top>" + contents + "</td></tr>\n";
}
inline std::string snote(const std::string &note)
{
    return "<tr><td><img src=\"" + ICONS + "null.gif\"></td><td align=left valign=top>" + note +
           "</td></tr>\n";
}
// Rows of the multiple-choice and text-entry feedback (the arrow row matches the mark row).
inline std::string mrow(const char *icon, const std::string &contents)
{
    return "<tr><td align=right valign=top width=20><img src=\"" + ICONS + icon +
           ".gif\"></td><td align=left valign=top width=\"100%\">" + contents + "</td></tr>\n";
}
inline std::string mnote(const std::string &note)
{
    return "<tr><td align=right valign=top width=20><img src=\"" + ICONS +
           "null.gif\"></td><td align=left valign=top width=\"100%\">" + note + "</td></tr>\n";
}

