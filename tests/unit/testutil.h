// testutil.h: helpers for unit tests; the page output and the error page are caught with the
// harnesses' capture (base/catch.h).
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "../../base/catch.h"
#include "../../request/request.h"

// A question script or page given as text, opened as a stream.
inline FILE *textstream(const std::string &text)
{
    return fmemopen(const_cast<char *>(text.data()), text.size(), "r");
}
