// config.cpp: the build settings, given by CMake as compile definitions.
#include "base.h"

#ifndef NIVARO_ROOT
#define NIVARO_ROOT "/www/zel"
#endif
#ifndef NIVARO_CGI_PATH
#define NIVARO_CGI_PATH "/cgi-bin/nivaro"
#endif
#ifndef NIVARO_ICONS
#define NIVARO_ICONS "/zel"
#endif
#ifndef NIVARO_HOME
#define NIVARO_HOME "https://nivaro.org/"
#endif
#ifndef NIVARO_TMPDIR
#define NIVARO_TMPDIR "/tmp"
#endif
#ifndef NIVARO_MATCH_SECONDS
#define NIVARO_MATCH_SECONDS 2
#endif
#ifndef NIVARO_MATCH_MEGABYTES
#define NIVARO_MATCH_MEGABYTES 256
#endif
#ifndef NIVARO_RESUME_MAX
#define NIVARO_RESUME_MAX 8000
#endif
#ifndef NIVARO_RECEIPT_KEY
#define NIVARO_RECEIPT_KEY "/etc/nivaro/receipt.key"
#endif
#ifndef NIVARO_RESULTS
#define NIVARO_RESULTS "/var/lib/nivaro/results.sqlite"
#endif
#ifndef NIVARO_ACCESSIBLE
#define NIVARO_ACCESSIBLE 0
#endif

// Each constant takes its value from a macro that the build may define, and from the default above
// where it does not. The include of base.h matters to the linkage: a const at namespace scope is
// private to its file in C++ unless an extern declaration came first. The numeric limits are then
// checked at compile time.
const char installroot[] = NIVARO_ROOT;
const char cgipath[] = NIVARO_CGI_PATH;
const char iconprefix[] = NIVARO_ICONS;
const char homepage[] = NIVARO_HOME;
const char tmpdir[] = NIVARO_TMPDIR;
const char version[] = "2.0";
const int accessible = NIVARO_ACCESSIBLE;
const int matchseconds = NIVARO_MATCH_SECONDS;
const int matchmegabytes = NIVARO_MATCH_MEGABYTES;
const int resumemax = NIVARO_RESUME_MAX;
const char receiptkey[] = NIVARO_RECEIPT_KEY;
const char resultsstore[] = NIVARO_RESULTS;
// A value out of range stops the build: 0 seconds is refused, the default 2 passes.
static_assert(NIVARO_MATCH_SECONDS >= 1 && NIVARO_MATCH_SECONDS <= 3600, "NIVARO_MATCH_SECONDS");
// The upper end is 2^20 megabytes, or 2^40 bytes, which no longer fits an int.
static_assert(NIVARO_MATCH_MEGABYTES >= 1 && NIVARO_MATCH_MEGABYTES <= 1048576,
              "NIVARO_MATCH_MEGABYTES");
static_assert(NIVARO_RESUME_MAX >= 256 && NIVARO_RESUME_MAX <= 1048576, "NIVARO_RESUME_MAX");
