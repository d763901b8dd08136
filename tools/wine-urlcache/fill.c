/* Puts entries into a Wine machine's URL cache through WinINet, as a browser would: pages with
 * cached files (one sticky), an entry without a file, a visited page and persistent cookies. */
#include <windows.h>
#include <wininet.h>
#include <stdio.h>
#include <string.h>

/* Count of failed WinINet calls. Each helper logs its failure and carries on, and main exits with
   1 if any call failed. */
static int failures;

/* Creates a cache file for url with the given extension, writes body into it, and commits it with
   a fixed 200 OK header and zero expiry and modification times. */
static void page(const char *url, const char *ext, const char *body, DWORD type) {
    static const char headers[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    char path[MAX_PATH];
    FILETIME none = {0, 0};
    DWORD written;
    HANDLE file;
    /* CreateUrlCacheEntryA chooses the file's path inside the cache, and the file must be written
       there before the commit. */
    if (!CreateUrlCacheEntryA(url, 0, ext, path, 0)) {
        printf("CreateUrlCacheEntry %s failed: %lu\n", url, GetLastError());
        failures++;
        return;
    }
    file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    WriteFile(file, body, (DWORD)strlen(body), &written, NULL);
    CloseHandle(file);
    /* sizeof headers - 1 leaves the terminating NUL out of the header length. */
    if (!CommitUrlCacheEntryA(url, path, none, none, type, (BYTE *)headers,
                              sizeof headers - 1, NULL, NULL)) {
        printf("CommitUrlCacheEntry %s failed: %lu\n", url, GetLastError());
        failures++;
    }
}

/* Commits an entry with no local file and no headers, used for the file-less entry and the
   Visited: history entries. */
static void entry(const char *url, DWORD type) {
    FILETIME none = {0, 0};
    if (!CommitUrlCacheEntryA(url, NULL, none, none, type, NULL, 0, NULL, NULL)) {
        printf("CommitUrlCacheEntry %s failed: %lu\n", url, GetLastError());
        failures++;
    }
}

static void cookie(const char *url, const char *name, const char *value) {
    if (!InternetSetCookieA(url, name, value)) {
        printf("InternetSetCookie %s failed: %lu\n", url, GetLastError());
        failures++;
    }
}

int main(void) {
    page("http://wine-check.test/a.html", "html", "<p>a</p>", NORMAL_CACHE_ENTRY);
    page("http://wine-check.test/b.html", "html", "<p>b</p>", NORMAL_CACHE_ENTRY);
    page("http://wine-check.test/c.css", "css", "p{}", NORMAL_CACHE_ENTRY);
    page("http://wine-check.test/sticky.js", "js", "1;", NORMAL_CACHE_ENTRY | STICKY_CACHE_ENTRY);
    page("http://wine-check.test/keep.gif", "gif", "GIF89a", NORMAL_CACHE_ENTRY);
    entry("http://wine-check.test/nofile", NORMAL_CACHE_ENTRY);
    /* History entries use the Visited: user@URL form; both point at pages that also have cached
       files. */
    entry("Visited: root@http://wine-check.test/a.html", URLHISTORY_CACHE_ENTRY);
    entry("Visited: root@http://wine-check.test/keep.gif", URLHISTORY_CACHE_ENTRY);
    /* The expiry dates lie in the future, so both cookies are stored as persistent cookies rather
       than session ones. */
    cookie("http://keep.wine-check.test/", "keep", "yes; expires=Sat, 01-Jan-2039 00:00:00 GMT");
    cookie("http://drop.wine-check.test/", "drop", "yes; expires=Sat, 01-Jan-2039 00:00:00 GMT");
    return failures ? 1 : 0;
}
