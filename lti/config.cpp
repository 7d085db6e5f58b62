// config.cpp of nivaro-lti: its build settings, given by CMake as compile definitions.
#include "lti.h"

#ifndef NIVARO_LTI_KEY
// Each default in this file stands only when the build has not already defined the name.
#define NIVARO_LTI_KEY "/etc/nivaro/lti.key"
#endif
#ifndef NIVARO_LTI_REGISTRATIONS
#define NIVARO_LTI_REGISTRATIONS "/etc/nivaro/lti"
#endif
#ifndef NIVARO_LTI_CACHE
#define NIVARO_LTI_CACHE "/var/cache/nivaro/lti"
#endif
#ifndef NIVARO_LTI_STATE_SECONDS
#define NIVARO_LTI_STATE_SECONDS 300
#endif
#ifndef NIVARO_LTI_CONTEXT_SECONDS
#define NIVARO_LTI_CONTEXT_SECONDS 28800
#endif

// A C++ const at file scope is local to its file unless an extern declaration comes first.
const char ltikeyfile[] = NIVARO_LTI_KEY;
const char ltiregistrations[] = NIVARO_LTI_REGISTRATIONS;
const char lticache[] = NIVARO_LTI_CACHE;
const int ltistateseconds = NIVARO_LTI_STATE_SECONDS;
const int lticontextseconds = NIVARO_LTI_CONTEXT_SECONDS;
// A value outside 30 seconds to one hour stops the compile.
static_assert(NIVARO_LTI_STATE_SECONDS >= 30 && NIVARO_LTI_STATE_SECONDS <= 3600,
              "NIVARO_LTI_STATE_SECONDS");
// Five minutes to seven days; the default 28800 is eight hours.
static_assert(NIVARO_LTI_CONTEXT_SECONDS >= 300 && NIVARO_LTI_CONTEXT_SECONDS <= 604800,
              "NIVARO_LTI_CONTEXT_SECONDS");
