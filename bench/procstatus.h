#ifndef PROCSTATUS_H
#define PROCSTATUS_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A /proc/self/status figure ("VmHWM:", "VmRSS:") in bytes; 0 where there is none.
inline long statusBytes(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0)
            kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb * 1024;
}

#endif // PROCSTATUS_H
