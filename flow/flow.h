// flow.h: the request flow, on top of every part: the intake of the request (request/), then
// the tutorial page (pages/) or the help page. The FastCGI mode runs the same flow for each
// request it takes.
#pragma once

// flow.cpp
int nivaromain(void);
void printhelppage(void);

// fastcgi.cpp
int fastcgisocket(void);
int fastcgimain(void);
