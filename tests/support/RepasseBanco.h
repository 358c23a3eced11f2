#pragma once
// A relay on 127.0.0.1 in front of the test server's TCP port, on a thread of its own (the driver
// waits for the server on the caller's thread). It passes every byte both ways; once armed, it
// passes the next COMMIT of a transaction that wrote the sale's movement to the server, takes the
// server's answer and drops the link instead of passing it on: the server holds the transaction,
// the client only learns that the link went. (COMMITs of earlier writes pass.) The links after it
// pass whole, unless new links are refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

class TRepasseBanco {
public:
    explicit TRepasseBanco(int portaServidor) : m_destino(portaServidor)
    {
        m_escuta = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = endereco(0);
        socklen_t n = sizeof a;
        if (m_escuta < 0 || ::bind(m_escuta, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_escuta, 8) != 0 ||
            ::getsockname(m_escuta, reinterpret_cast<sockaddr *>(&a), &n) != 0)
            return;
        m_porta = ntohs(a.sin_port);
        m_thread = std::thread([this] { rodar(); });
    }
    ~TRepasseBanco()
    {
        m_fim = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_escuta >= 0) ::close(m_escuta);
    }
    TRepasseBanco(const TRepasseBanco &) = delete;
    TRepasseBanco &operator=(const TRepasseBanco &) = delete;

    int porta() const { return m_porta;  }   // 0: not listening
    void cortarNoProximoCommit() { m_armado = true; }
    // While set, a new link after the cut is closed as soon as it comes: the server cannot be
    // reached again (the links the step opens before its COMMIT pass).
    void recusarLigacoes(bool sim) { m_recusar = sim; }
    // COMMITs the server answered whose answer was dropped.
    int cortados() const { return m_cortados; }

private:
    struct Par {
        int cliente, servidor;
        bool cortar = false;   // the COMMIT went out: the server's next answer ends the link
        bool movimento = false;   // since armed, this link inserted a movement
        bool fechado = false;
    };
    static sockaddr_in endereco(int porta)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(porta));
        return a;
    }
    // A COM_QUERY packet of "COMMIT" opening a command (sequence 0).
    static bool temCommit(const char *dados, ssize_t n)
    {
        static const char commit[] = {7, 0, 0, 0, 3, 'C', 'O', 'M', 'M', 'I', 'T'};
        return std::search(dados, dados + n, commit, commit + sizeof commit) != dados + n;
    }
    static bool escrever(int fd, const char *dados, ssize_t n)
    {
        while (n > 0) {
            const ssize_t e = ::send(fd, dados, size_t(n), MSG_NOSIGNAL);
            if (e <= 0) return false;
            dados += e;
            n -= e;
        }
        return true;
    }
    void rodar()
    {
        std::vector<Par> pares;
        char buf[65536];
        while (!m_fim) {
            std::vector<pollfd> fds{{m_escuta, POLLIN, 0}};
            for (const Par &p : pares) {
                fds.push_back({p.cliente, POLLIN, 0});
                fds.push_back({p.servidor, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            for (size_t i = 0; i < pares.size(); ++i) {
                Par &p = pares[i];
                if (fds[1 + 2 * i].revents) {
                    const ssize_t n = ::recv(p.cliente, buf, sizeof buf, 0);
                    if (n <= 0) p.fechado = true;
                    else {
                        if (m_armado && std::search(buf, buf + n, kMovimento, kMovimento + sizeof kMovimento - 1) != buf + n)
                            p.movimento = true;
                        if (m_armado && p.movimento && temCommit(buf, n)) {
                            m_armado = false;
                            p.cortar = true;
                        }
                        if (!escrever(p.servidor, buf, n)) p.fechado = true;
                    }
                }
                if (!p.fechado && fds[2 + 2 * i].revents) {
                    const ssize_t n = ::recv(p.servidor, buf, sizeof buf, 0);
                    if (n <= 0) p.fechado = true;
                    else if (p.cortar) {
                        p.fechado = true;
                        ++m_cortados;
                    } else if (!escrever(p.cliente, buf, n)) p.fechado = true;
                }
                if (p.fechado) {
                    ::close(p.cliente);
                    ::close(p.servidor);
                }
            }
            pares.erase(std::remove_if(pares.begin(), pares.end(), [](const Par &p) { return p.fechado; }), pares.end());
            if (fds[0].revents & POLLIN) {
                const int cliente = ::accept(m_escuta, nullptr, nullptr);
                if (cliente < 0) continue;
                if (m_recusar && m_cortados > 0) {
                    ::close(cliente);
                    continue;
                }
                const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
                const sockaddr_in a = endereco(m_destino);
                if (servidor < 0 || ::connect(servidor, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
                    ::close(cliente);
                    if (servidor >= 0) ::close(servidor);
                    continue;
                }
                pares.push_back({cliente, servidor});
            }
        }
        for (const Par &p : pares) {
            ::close(p.cliente);
            ::close(p.servidor);
        }
    }

    static constexpr char kMovimento[] = "INSERT INTO movimentacao\n";
    int m_destino;
    int m_escuta = -1;
    int m_porta = 0;
    std::atomic<bool> m_fim{false}, m_armado{false}, m_recusar{false};
    std::atomic<int> m_cortados{0};
    std::thread m_thread;
};
