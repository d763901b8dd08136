/* Lists a Wine machine's URL cache through WinINet: every entry of the enumeration without
 * pattern and of the "cookie:" and "visited:" enumerations, one URL a line, then the cookie
 * WinINet gives for each URL named on the command line. */
#include <windows.h>
#include <wininet.h>
#include <stdio.h>
#include <stdlib.h>

static void enumerate(const char *pattern) {
    DWORD size = 0;
    INTERNET_CACHE_ENTRY_INFOA *info = NULL;
    HANDLE find = FindFirstUrlCacheEntryA(pattern, NULL, &size);
    if (!find && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        info = malloc(size);
        find = FindFirstUrlCacheEntryA(pattern, info, &size);
    }
    while (find) {
        printf("entry %s\n", info->lpszSourceUrlName);
        size = 0;
        if (FindNextUrlCacheEntryA(find, NULL, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
        free(info);
        info = malloc(size);
        if (!FindNextUrlCacheEntryA(find, info, &size)) break;
    }
    if (find) FindCloseUrlCache(find);
    free(info);
}

int main(int argc, char **argv) {
    int i;
    enumerate(NULL);
    enumerate("cookie:");
    enumerate("visited:");
    for (i = 1; i < argc; i++) {
        char value[1024];
        DWORD length = sizeof value;
        if (InternetGetCookieA(argv[i], NULL, value, &length))
            printf("cookie %s %s\n", argv[i], value);
        else
            printf("cookie %s (none)\n", argv[i]);
    }
    return 0;
}
