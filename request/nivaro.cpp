// nivaro.cpp: the CGI program; one process answers one request.
#include "request.h"

int main(void)
{
    return nivaromain();
}
