/*
 * Plays a scale on the master side of a pseudo-terminal, with one thread that reads requests and
 * writes weight frames. The control calls defined here set fields under the mutex, and those that
 * need prompt action also write a byte to a pipe, which ends the thread's poll early. The loop
 * then acts on the flags and clears them, so frames are written from that thread alone. iniciar()
 * has to succeed before anything is sent; flags raised earlier wait in their fields. Ending the
 * simulator means waking the thread, joining it and only then removing the link.
 */
#include "ScaleSim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr char ENQ = 0x05, STX = 0x02, ETX = 0x03;

// Taken from the steady clock, so a change of the system time does not stretch or cut a delay;
// only differences between two values have a meaning.
long long agoraMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}

TScaleSim::TScaleSim() = default;

// The thread is joined before the descriptors are closed, since the loop polls them until it ends.
// After desligar() the two terminal descriptors are already -1 and are skipped.
TScaleSim::~TScaleSim()
{
    m_parar = true;
    acordar();
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_master, m_escravo, m_despertar[0], m_despertar[1]})
        if (fd >= 0) ::close(fd);
    removerLink();
}

// The link goes first because rmdir removes only an empty directory. Clearing m_pasta makes a
// second call do nothing, as when the destructor runs after desligar().
void TScaleSim::removerLink()
{
    if (m_pasta.empty()) return;
    ::unlink(m_porta.c_str());
    ::rmdir(m_pasta.c_str());
    m_pasta.clear();
}

// Builds the seven bytes without touching the object: 1235 grams give STX, "01235", ETX. Atrasado
// and Dividido share the content of Peso, as they differ only in how it is sent.
std::string TScaleSim::quadro(Modo m, int gramas)
{
    std::string corpo;
    switch (m) {
    case Modo::Peso:
    case Modo::Atrasado:
    case Modo::Dividido: {
        char buf[16];
        // Keeps the field at five digits: -20 becomes "00000" and 100250 wraps to "00250".
        std::snprintf(buf, sizeof buf, "%05d", gramas < 0 ? 0 : gramas % 100000);
        corpo = buf;
        break;
    }
    case Modo::Instavel: corpo = "IIIII"; break;
    case Modo::Negativo: corpo = "NNNNN"; break;
    case Modo::Sobrepeso: corpo = "SSSSS"; break;
    case Modo::Corrompido: corpo = "12#45"; break;
    case Modo::Silencio: return {};
    }
    return std::string(1, STX) + corpo + std::string(1, ETX);
}

// On failure it returns at once with m_erro set; whatever was opened or created by then is left
// for the destructor to release.
bool TScaleSim::iniciar()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        m_erro = std::string("posix_openpt: ") + std::strerror(errno);
        return false;
    }
    const char *nome = ::ptsname(m_master);
    if (!nome) {
        m_erro = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    // The program is given a link of our own rather than /dev/pts/N: once the line hangs up the
    // link goes with it, while the number itself is soon handed to whatever opens the next pty.
    char pasta[] = "/tmp/scalesim-XXXXXX";
    if (!::mkdtemp(pasta)) {
        m_erro = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    m_pasta = pasta;
    // The random suffix is used twice, so the port name itself is unique:
    // /tmp/scalesim-Ab12Cd/ttyAb12Cd.
    m_porta = m_pasta + "/tty" + (m_pasta.c_str() + std::strlen("/tmp/scalesim-"));
    if (::symlink(nome, m_porta.c_str()) != 0) {
        m_erro = std::string("symlink: ") + std::strerror(errno);
        return false;
    }
    // Held open for the simulator's life: with no slave open the master reads hang-up, and the
    // line stays raw (no echo, no line editing) for whoever opens it next.
    m_escravo = ::open(nome, O_RDWR | O_NOCTTY);
    if (m_escravo < 0) {
        m_erro = std::string("open ") + nome + ": " + std::strerror(errno);
        return false;
    }
    termios t{};
    if (::tcgetattr(m_escravo, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(m_escravo, TCSANOW, &t);
    }
    // Non-blocking at both ends: the loop can read until the pipe is empty, and acordar() does not
    // wait when it is full.
    if (::pipe2(m_despertar, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_erro = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Started last, because the loop uses the descriptors prepared above.
    m_thread = std::thread([this] { laco(); });
    return true;
}

// The result of the write is ignored: if the pipe is full, bytes that wake the thread are already
// waiting. Before iniciar() there is no pipe and nothing to wake.
void TScaleSim::acordar()
{
    if (m_despertar[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(m_despertar[1], &c, 1);
    }
}

void TScaleSim::definirModo(Modo m)
{
    std::lock_guard<std::mutex> l(m_mutex);
    m_modo = m;
}

void TScaleSim::definirGramas(int gramas)
{
    std::lock_guard<std::mutex> l(m_mutex);
    m_gramas = gramas;
    m_modo = Modo::Peso;
}

void TScaleSim::liberar()
{
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_liberar = true;
    }
    acordar();
}

void TScaleSim::enviarQuadro()
{
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_quadroAvulso = true;
    }
    acordar();
}

void TScaleSim::continuo(int ms)
{
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_continuoMs = ms > 0 ? ms : 0;
        // Counting starts now, so the first unasked frame comes ms later.
        m_ultimoContinuo = agoraMs();
    }
    acordar();
}

// The thread closes the line itself, so no descriptor disappears while it is in use; the join
// means the port is gone on return.
void TScaleSim::desligar()
{
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_desligar = true;
    }
    acordar();
    if (m_thread.joinable()) m_thread.join();
    removerLink();
}

// The master is non-blocking, so a write may take only part of the bytes. A full line is polled
// for up to 50 ms and tried again; another error drops the rest.
void TScaleSim::escrever(const std::string &bytes)
{
    size_t pos = 0;
    while (pos < bytes.size() && m_master >= 0) {
        const ssize_t n = ::write(m_master, bytes.data() + pos, bytes.size() - pos);
        if (n > 0) {
            pos += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 50);
        } else {
            return;
        }
    }
}

// One answer: to a request (ENQ) or unasked. Runs on the simulator's thread, the mutex held.
void TScaleSim::responder(bool pedido)
{
    // Only a requested answer is held. A second ENQ meanwhile restarts the delay, and still a
    // single answer is sent.
    if (pedido && m_modo == Modo::Atrasado) {
        m_retido = true;
        m_retidoDesde = agoraMs();
        return;
    }
    const std::string q = quadro(m_modo, m_gramas);
    if (q.empty()) return;
    if (m_modo == Modo::Dividido) {
        // For 1235 grams the pieces are STX "0", then "123", then "5" ETX, so a reader has to join
        // them.
        escrever(q.substr(0, 2));
        ::tcdrain(m_master);
        ::usleep(5000);
        escrever(q.substr(2, 3));
        ::usleep(5000);
        escrever(q.substr(5));
    } else {
        escrever(q);
    }
    ++m_quadros;
}

// Waits without the mutex, so control calls can get in, then holds it while it handles one round
// of events.
void TScaleSim::laco()
{
    while (!m_parar) {
        // Limits the wait when no timer is set. With a repeat of 500 ms and 120 ms gone, the wait
        // becomes 380.
        int espera = 200;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            const long long agora = agoraMs();
            if (m_continuoMs > 0) espera = int(std::max(0LL, m_ultimoContinuo + m_continuoMs - agora));
            if (m_retido && m_atrasoMs > 0) espera = std::min(espera, int(std::max(0LL, m_retidoDesde + m_atrasoMs - agora)));
        }
        pollfd p[2] = {{m_master, POLLIN, 0}, {m_despertar[0], POLLIN, 0}};
        ::poll(p, 2, espera);
        if (p[1].revents & POLLIN) {
            char lixo[64];
            while (::read(m_despertar[0], lixo, sizeof lixo) > 0) {}
        }
        std::lock_guard<std::mutex> l(m_mutex);
        if (m_desligar) {
            ::close(m_master);
            ::close(m_escravo);
            // The value -1 tells the destructor and escrever() that the line is closed.
            m_master = m_escravo = -1;
            return;
        }
        if (p[0].revents & POLLIN) {
            char buf[256];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i)
                if (buf[i] == ENQ) {
                    ++m_pedidos;
                    responder(true);
                }
        }
        const long long agora = agoraMs();
        if (m_retido && (m_liberar || (m_atrasoMs > 0 && agora >= m_retidoDesde + m_atrasoMs))) {
            m_retido = false;
            const Modo m = m_modo;
            // The held answer is a weight, even if the mode became Silencio in the meantime, so
            // Peso is set for this one frame. It carries the grams of the moment of release.
            m_modo = Modo::Peso;
            responder(false);
            m_modo = m;
        }
        // Cleared even when nothing was held, so an early liberar() does not release a later
        // request.
        m_liberar = false;
        if (m_quadroAvulso) {
            m_quadroAvulso = false;
            responder(false);
        }
        if (m_continuoMs > 0 && agora >= m_ultimoContinuo + m_continuoMs) {
            // Set to the present time instead of adding the period, so a late round sends one
            // frame and not a burst.
            m_ultimoContinuo = agora;
            responder(false);
        }
    }
}
