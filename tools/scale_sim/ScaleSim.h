#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A counter scale on a pseudo-terminal, speaking the ENQ protocol: each ENQ (0x05) read from the
// line is answered with STX (0x02), five ASCII characters and ETX (0x03). The five characters are
// the weight in grams ("01235" = 1,235 kg), or "IIIII" (unstable), "NNNNN" (negative), "SSSSS"
// (overload). The failure modes of a real scale are switches. It runs on a thread of its own, so a
// test drives it from the thread that reads the scale. Plain POSIX; shares nothing with the program.
class TScaleSim {
public:
    enum class Modo {
        Peso,          // the weight set by definirGramas (0 = nothing on the plate)
        Instavel,
        Negativo,
        Sobrepeso,
        Silencio,      // reads ENQ, answers nothing
        Atrasado,      // holds the answer until liberar() (or atrasoMs real milliseconds, when set)
        Corrompido,    // answers a frame whose characters are no weight ("12#45")
        Dividido,      // answers the right frame in three writes, a few milliseconds apart
    };

    TScaleSim();
    ~TScaleSim();
    TScaleSim(const TScaleSim &) = delete;
    TScaleSim &operator=(const TScaleSim &) = delete;

    // Opens the pseudo-terminal and starts answering; false (with erro()) when it cannot.
    bool iniciar();
    // The port the program opens: a link to the slave side (/dev/pts/N) that desligar() removes.
    std::string porta() const { return m_porta; }
    std::string erro() const { return m_erro; }

    void definirModo(Modo m);
    void definirGramas(int gramas);            // also switches to Modo::Peso
    void definirAtraso(int ms) { m_atrasoMs = ms; }   // Atrasado: answer by itself after ms (0 = only liberar)
    // Sends the held answer of Atrasado now (nothing when none is held).
    void liberar();
    // Sends one frame of the current mode without being asked (as a scale in continuous mode does).
    void enviarQuadro();
    // Sends a frame of the current mode every ms real milliseconds without being asked (0 stops).
    void continuo(int ms);
    // Closes the master side: the line hangs up and the port is gone.
    void desligar();

    int pedidos() const { return m_pedidos.load(); }   // ENQ bytes read so far
    int quadros() const { return m_quadros.load(); }   // frames written so far

    // The frame of a mode (empty for Silencio).
    static std::string quadro(Modo m, int gramas);

private:
    void laco();
    void responder(bool pedido);
    void escrever(const std::string &bytes);
    void acordar();
    void removerLink();

    std::string m_porta, m_erro, m_pasta;
    int m_master = -1, m_escravo = -1;
    int m_despertar[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_parar{false};
    std::mutex m_mutex;                 // guards the fields below and every write to the master
    Modo m_modo = Modo::Peso;
    int m_gramas = 0;
    int m_atrasoMs = 0;
    int m_continuoMs = 0;
    bool m_retido = false;
    long long m_retidoDesde = 0;
    bool m_liberar = false;
    bool m_quadroAvulso = false;
    bool m_desligar = false;
    long long m_ultimoContinuo = 0;
    std::atomic<int> m_pedidos{0}, m_quadros{0};
};
