#pragma once
// Shared by the stand-in printer libraries: scripted results, a call journal and the way to the
// stand-in printer (a loopback TCP address) or a capture file. Everything is named by environment:
//   MAVO_STANDIN_SCRIPT   file of "name=value" lines, re-read at each call (results, answers)
//   MAVO_STANDIN_JOURNAL  file that gets one line per call with its arguments
//   MAVO_STANDIN_PRINTER  "127.0.0.1:port" of the stand-in printer
//   MAVO_STANDIN_CAPTURE  file that gets the bytes sent (when no printer is named)
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin {

inline std::string env(const char *n)
{
    const char *v = std::getenv(n);
    return v ? v : "";
}

// The scripted value of name, or def when the script does not say.
inline std::string script(const std::string &name, const std::string &def)
{
    const std::string f = env("MAVO_STANDIN_SCRIPT");
    if (f.empty()) return def;
    FILE *fp = std::fopen(f.c_str(), "r");
    if (!fp) return def;
    char line[1024];
    std::string r = def;
    while (std::fgets(line, sizeof line, fp)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        const size_t eq = l.find('=');
        if (eq != std::string::npos && l.substr(0, eq) == name) r = l.substr(eq + 1);
    }
    std::fclose(fp);
    return r;
}
inline int scriptInt(const std::string &name, int def) { return std::atoi(script(name, std::to_string(def)).c_str()); }

inline void journal(const std::string &line)
{
    const std::string f = env("MAVO_STANDIN_JOURNAL");
    if (f.empty()) return;
    FILE *fp = std::fopen(f.c_str(), "ab");
    if (!fp) return;
    std::fwrite(line.data(), 1, line.size(), fp);
    std::fputc('\n', fp);
    std::fclose(fp);
}

inline std::string hex(const void *p, size_t n)
{
    static const char *d = "0123456789ABCDEF";
    std::string r;
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (i) r += ' ';
        r += d[b[i] >> 4];
        r += d[b[i] & 15];
    }
    return r;
}

// The link to the stand-in printer.
struct Link {
    int fd = -1;
    bool open()
    {
        close();
        const std::string addr = env("MAVO_STANDIN_PRINTER");
        if (addr.empty()) return true;   // capture file only
        const size_t c = addr.rfind(':');
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(std::atoi(addr.substr(c + 1).c_str())));
        if (inet_pton(AF_INET, addr.substr(0, c).c_str(), &sa.sin_addr) != 1) return false;
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) { close(); return false; }
        return true;
    }
    void close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    bool write(const void *p, size_t n)
    {
        if (fd < 0) {
            const std::string f = env("MAVO_STANDIN_CAPTURE");
            if (f.empty()) return true;
            FILE *fp = std::fopen(f.c_str(), "ab");
            if (!fp) return false;
            const bool ok = std::fwrite(p, 1, n, fp) == n;
            std::fclose(fp);
            return ok;
        }
        const char *b = static_cast<const char *>(p);
        while (n > 0) {
            const ssize_t w = ::send(fd, b, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            b += w;
            n -= size_t(w);
        }
        return true;
    }
    // What the printer answered within waitMs.
    size_t read(void *p, size_t cap, int waitMs)
    {
        if (fd < 0 || cap == 0) return 0;
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, waitMs) <= 0) return 0;
        const ssize_t r = ::recv(fd, p, cap, 0);
        return r > 0 ? size_t(r) : 0;
    }
};

} // namespace standin
