// tutorialdir.cpp: the tutorial directory that a folder lies in, for the tools that write or
// check pages away from the installation.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "check.h"

// The folders of a path, made absolute and without "." and "..", as written (links are not
// resolved, so that a folder reached through a link keeps the name it is reached by).
static std::vector<std::string> folders(const std::string &dir)
{
    std::string path = dir;
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        path = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
    }
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(at, slash - at);
        if (part == "..") {
            if (!out.empty())
                out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.push_back(part);
        }
        at = slash + 1;
    }
    return out;
}

int findtutorialdir(const std::string &dir, const std::string &configured, std::string *top,
                    std::string *below)
{
    char real[PATH_MAX];
    std::string installed = realpath(configured.c_str(), real) ? std::string(real) : "";
    std::vector<std::string> parts = folders(dir);
    for (size_t up = 0; up <= parts.size(); up++) {
        size_t n = parts.size() - up;
        std::string path = "/";
        for (size_t i = 0; i < n; i++)
            path += parts[i] + (i + 1 < n ? "/" : "");
        int named = n > 0 && parts[n - 1] == "tutorial";
        int same = !installed.empty() && realpath(path.c_str(), real) && installed == real;
        if (!named && !same)
            continue;
        below->clear();
        for (size_t i = n; i < parts.size(); i++)
            *below += parts[i] + "/";
        // The way to it from dir as given: its last folders taken off where they are named.
        std::string way = dir;
        while (way.size() > 1 && way.back() == '/')
            way.pop_back();
        size_t left = up;
        while (left > 0) {
            size_t slash = way.rfind('/');
            std::string last = slash == std::string::npos ? way : way.substr(slash + 1);
            if (last.empty() || last == "." || last == "..")
                break;
            way = slash == std::string::npos ? "" : way.substr(0, slash + 1);
            left--;
        }
        if (way == ".")
            way = "";
        if (!way.empty() && way.back() != '/')
            way += '/';
        for (; left > 0; left--)
            way += "../";
        *top = way;
        return 1;
    }
    return 0;
}
