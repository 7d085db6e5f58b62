// nivaro.cpp: the program. Started as a CGI program, one process answers one request; started
// on a FastCGI listening socket, it serves request after request (fastcgi.cpp).
#include "flow.h"

int main(void)
{
#ifdef NIVARO_FASTCGI
    if (fastcgisocket())
        return fastcgimain();
#endif
    return nivaromain();
}
