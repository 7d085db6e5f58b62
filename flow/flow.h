// flow.h: the request flow, on top of every part: the intake of the request (request/), then
// the tutorial page (pages/) or the help page. The FastCGI mode runs the same flow for each
// request it takes.
#pragma once

// flow.cpp
int nivaromain(void);
void printhelppage(void);
// Back to the state of a new process, through each owner's reset: the request (its spool file
// closed), the quiz (its script file closed), the page run (its page file closed, the random
// generator in its first state), and the error page's escaped copies released. The FastCGI
// mode calls it after every request, the fuzz targets between inputs.
void resetprocess(void);

// fastcgi.cpp
int fastcgisocket(void);
int fastcgimain(void);
