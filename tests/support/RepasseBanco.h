#pragma once
// A relay on 127.0.0.1 in front of the test server's TCP port, on a thread of its own (the driver
// waits for the server on the caller's thread). It passes every byte both ways; once armed with a
// fault, it meets the next COMMIT of a link that, since armed, sent the trigger text (by default
// a marked write's mark, core/GravacaoMarcada.h; `kMovimento` is the sale's movement):
//   RespostaPerdida  the COMMIT reaches the server, its answer is dropped with the link: the
//                    server holds the transaction, the client only learns that the link went;
//   CaiAntes         the link drops as the COMMIT comes: the server never receives it;
//   CommitAtrasado   the client's link drops, the COMMIT is held and passed to the server only
//                    once another link has run the look-up (a command carrying `consulta`) and
//                    sends its next command: a COMMIT landing after the look-up, as one still in
//                    the network would (it lands only while the server keeps the old session);
//   ServidorParado   nothing passes any more, on any link, new ones included (they are taken and
//                    left unanswered), the COMMIT held: a paused server, until retomar().
// COMMITs of earlier writes pass. The links after a fault pass whole, unless new links are refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TRepasseBanco {
public:
    enum class Falha { RespostaPerdida, CaiAntes, CommitAtrasado, ServidorParado };
    static constexpr const char *kMarca = "INSERT INTO mavopdv_gravacoes";
    static constexpr const char *kMovimento = "INSERT INTO movimentacao\n";
    // The marked write's look-up (core/GravacaoMarcada.cpp).
    static constexpr const char *kConsultaMarca = "FROM mavopdv_gravacoes WHERE marca";

    explicit TRepasseBanco(int portaServidor) : m_destino(portaServidor)
    {
        m_escuta = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = endereco(0);
        socklen_t n = sizeof a;
        if (m_escuta < 0 || ::bind(m_escuta, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_escuta, 16) != 0 ||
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

    int porta() const { return m_porta; }   // 0: not listening
    // Arms the fault for the next COMMIT after the trigger; `consulta` is the look-up a late COMMIT waits for.
    void armar(Falha falha, const std::string &gatilho = kMarca, const std::string &consulta = kConsultaMarca)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_falha = falha;
        m_gatilho = gatilho;
        m_consulta = consulta;
        m_armado = true;
    }
    void desarmar() { m_armado = false; }
    // The answer to the next COMMIT after the sale's movement is lost (the first fault built here).
    void cortarNoProximoCommit() { armar(Falha::RespostaPerdida, kMovimento); }
    // ServidorParado: passes again, the held COMMIT first.
    void retomar() { m_retomar = true; }
    // While set, a new link after a fault is closed as soon as it comes: the server cannot be
    // reached again (the links the step opens before its COMMIT pass).
    void recusarLigacoes(bool sim) { m_recusar = sim; }
    // COMMITs met by a fault.
    int cortados() const { return m_cortados; }
    // Late COMMITs the server received (its answer came back: it acted on it) and those it could
    // no longer receive, its session having been ended.
    int atrasadosEntregues() const { return m_entregues; }
    int atrasadosRecusados() const { return m_recusados; }

private:
    struct Par {
        int cliente = -1, servidor = -1;
        bool cortar = false;       // RespostaPerdida: the server's next answer ends the link
        bool gatilho = false;      // since armed, this link sent the trigger
        bool fechado = false;
        bool clienteFechado = false;   // CommitAtrasado: the server's side still holds the COMMIT
        bool depois = false;       // opened after a fault
        int consulta = 0;          // 1: sent the look-up; 2: its command is done
        std::string retido;        // the held COMMIT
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
    static bool contem(const char *dados, ssize_t n, const std::string &texto)
    {
        return !texto.empty() && std::search(dados, dados + n, texto.begin(), texto.end()) != dados + n;
    }
    // The command byte of a packet that opens a command (sequence 0); -1 otherwise.
    static int comando(const char *dados, ssize_t n) { return n >= 5 && dados[3] == 0 ? int(static_cast<unsigned char>(dados[4])) : -1; }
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
    // Passes the held COMMIT and waits (a bounded while) for the server's answer, which is dropped.
    void entregarRetido(Par &p)
    {
        if (p.retido.empty()) return;
        const std::string retido = std::move(p.retido);
        p.retido.clear();
        bool respondeu = false;
        if (escrever(p.servidor, retido.data(), ssize_t(retido.size()))) {
            pollfd f{p.servidor, POLLIN, 0};
            char buf[4096];
            if (::poll(&f, 1, 30000) > 0 && ::recv(p.servidor, buf, sizeof buf, 0) > 0) respondeu = true;
        }
        if (respondeu) ++m_entregues;
        else ++m_recusados;
        p.fechado = true;
    }
    void entregarAtrasados(std::vector<Par> &pares)
    {
        for (Par &p : pares)
            if (p.clienteFechado && !p.retido.empty()) entregarRetido(p);
    }
    // The client's bytes of one link; false when they were held or dropped (not passed).
    void doCliente(std::vector<Par> &pares, Par &p, const char *buf, ssize_t n)
    {
        Falha falha;
        std::string gatilho, consulta;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            falha = m_falha;
            gatilho = m_gatilho;
            consulta = m_consulta;
        }
        const int cmd = comando(buf, n);
        // A later link's look-up is done once it opens another command (not the look-up's own
        // execution, fetch, reset or close): the late COMMIT goes to the server first.
        if (p.depois && p.consulta == 1 && cmd >= 0 && cmd != 0x17 && cmd != 0x19 && cmd != 0x1a && cmd != 0x1c && !contem(buf, n, consulta)) {
            p.consulta = 2;
            entregarAtrasados(pares);
        }
        if (p.depois && p.consulta == 0 && contem(buf, n, consulta)) p.consulta = 1;
        if (m_armado && contem(buf, n, gatilho)) p.gatilho = true;
        if (m_armado && p.gatilho && temCommit(buf, n)) {
            m_armado = false;
            ++m_cortados;
            m_houveFalha = true;
            switch (falha) {
            case Falha::RespostaPerdida: p.cortar = true; break;
            case Falha::CaiAntes: p.fechado = true; return;
            case Falha::CommitAtrasado:
                p.retido.assign(buf, size_t(n));
                p.clienteFechado = true;
                ::close(p.cliente);
                p.cliente = -1;
                return;
            case Falha::ServidorParado:
                p.retido.assign(buf, size_t(n));
                m_parado = true;
                return;
            }
        }
        if (!escrever(p.servidor, buf, n)) p.fechado = true;
    }
    void rodar()
    {
        std::vector<Par> pares;
        char buf[65536];
        while (!m_fim) {
            if (m_parado && m_retomar) {
                m_parado = false;
                m_retomar = false;
                for (Par &p : pares)
                    if (!p.retido.empty()) {
                        const std::string retido = std::move(p.retido);
                        p.retido.clear();
                        if (!escrever(p.servidor, retido.data(), ssize_t(retido.size()))) p.fechado = true;
                    }
            }
            std::vector<pollfd> fds{{m_escuta, POLLIN, 0}};
            for (const Par &p : pares) {
                // Paused: nothing is read, so nothing passes (the kernel keeps what comes).
                fds.push_back({m_parado ? -1 : p.cliente, POLLIN, 0});
                fds.push_back({m_parado ? -1 : p.servidor, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            const size_t nPares = pares.size();
            for (size_t i = 0; i < nPares; ++i) {
                Par &p = pares[i];
                if (p.fechado) continue;
                if (p.cliente >= 0 && (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(p.cliente, buf, sizeof buf, 0);
                    if (n <= 0) {
                        // A late COMMIT's last chance: the look-up's link ends without another command.
                        if (p.depois && p.consulta == 1) entregarAtrasados(pares);
                        p.fechado = true;
                    } else {
                        doCliente(pares, p, buf, n);
                    }
                }
                if (!p.fechado && (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(p.servidor, buf, sizeof buf, 0);
                    if (n <= 0) {
                        // The server ended the session (a KILL): a held COMMIT can no longer land.
                        if (!p.retido.empty()) ++m_recusados;
                        p.retido.clear();
                        p.fechado = true;
                    } else if (p.cortar) {
                        p.fechado = true;
                    } else if (p.cliente >= 0 && !escrever(p.cliente, buf, n)) {
                        p.fechado = true;
                    }
                }
            }
            for (Par &p : pares)
                if (p.fechado) {
                    if (p.cliente >= 0) ::close(p.cliente);
                    if (p.servidor >= 0) ::close(p.servidor);
                    p.cliente = p.servidor = -1;
                }
            pares.erase(std::remove_if(pares.begin(), pares.end(), [](const Par &p) { return p.fechado; }), pares.end());
            if (fds[0].revents & POLLIN) {
                const int cliente = ::accept(m_escuta, nullptr, nullptr);
                if (cliente < 0) continue;
                if (m_recusar && m_houveFalha) {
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
                Par p;
                p.cliente = cliente;
                p.servidor = servidor;
                p.depois = m_houveFalha;
                pares.push_back(p);
            }
        }
        for (const Par &p : pares) {
            if (p.cliente >= 0) ::close(p.cliente);
            if (p.servidor >= 0) ::close(p.servidor);
        }
    }

    int m_destino;
    int m_escuta = -1;
    int m_porta = 0;
    std::mutex m_mutex;
    Falha m_falha = Falha::RespostaPerdida;
    std::string m_gatilho, m_consulta;
    std::atomic<bool> m_fim{false}, m_armado{false}, m_recusar{false}, m_parado{false}, m_retomar{false}, m_houveFalha{false};
    std::atomic<int> m_cortados{0}, m_entregues{0}, m_recusados{0};
    std::thread m_thread;
};
