#pragma once
// The in-process emitter (kind 0) at the stand-in tax authority, registered as the program
// registers it, with the real receipt-printer DANFE.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <memory>

class TConexao;
class TTestHome;

class TEmissorNoSimulador {
public:
    // The shop and the emitter's settings on `conexao` (committed), the stand-in started at the
    // program clock's time, the emitter pointed at it.
    TEmissorNoSimulador(TTestHome &home, TConexao &conexao);
    ~TEmissorNoSimulador();
    TEmissorNoSimulador(const TEmissorNoSimulador &) = delete;
    TEmissorNoSimulador &operator=(const TEmissorNoSimulador &) = delete;

    // Empty when ready, else why not.
    QString erro() const { return m_erro; }
    // Authorises and files an NFC-e of the shop numbered `numero`; its access key, or empty with erro().
    QString autorizarNFCe(int numero);
    // The stand-in's failure switches (its control file).
    void controle(const QByteArray &texto);
    // The event requests that reached the stand-in.
    int eventosRecebidos() const;
    // The cancellation events the stand-in holds registered for the key.
    int eventosRegistrados(const QString &chave) const;
    // What the stand-in holds of the note (cStat, nProt, digVal, ...); empty when none.
    QJsonObject nota(const QString &chave) const;
    // Where the emitter files the cancellation proof of the key.
    QString provaCancelamento(const QString &chave) const;
    // The proof checked by the outside tools: its schema and its signature.
    static void conferirProva(const QString &arquivo);
    // The stand-in's state folder, which the file emitters' stand-ins share.
    QString pastaEstado() const;

    // The authority off line: the stand-in stopped, nothing listens on its port; its state kept.
    void parar();
    // Back on line: started again on the same port, state and control. False with erro().
    bool retomar();
    // The station started again: the emitter object dropped and made anew by the factory, pointed
    // at the stand-in as at start-up. False with erro().
    bool reiniciarEmissor();

private:
    struct Dados;
    std::unique_ptr<Dados> d;
    QString m_erro;
};
