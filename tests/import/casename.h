// casename.h: the names of the import tests' parameterised cases.
#pragma once

#include <ctype.h>
#include <gtest/gtest.h>

#include <string>

// A case's title as the name of its test: letters and digits, every other run one '_'.
template <typename T> inline std::string casename(const testing::TestParamInfo<T> &info)
{
    std::string name;
    for (const char *p = info.param.title; *p; p++) {
        if (isalnum((unsigned char)*p))
            name += *p;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name + "_" + std::to_string(info.index);
}
