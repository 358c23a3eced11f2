#pragma once
// The Integrador stand-in: polls the input folder, takes each "*.xml" command (".tmp" files are
// still being written), answers under a temporary name renamed to ".xml" in the output folder.
// Faults come from <state>/controle-integrador.txt (see README.md); every command is journalled.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <set>

class TIntegradorSim : public QObject {
    Q_OBJECT
public:
    TIntegradorSim(QString entrada, QString saida, QString estado);
    void iniciar(int intervaloMs = 20);

    // A component's handler: the method, its parameters by name and the command's identifier;
    // it fills the reply body (inside Integrador, after Identificador).
    struct TComando {
        QString componente, metodo;
        int identificador = 0;
        std::map<QString, QString> parametros;   // method's and constructor's
        QByteArray bruto;                         // the file as taken
    };
    using TTratador = std::function<QString(const TComando &)>;
    void registrar(const QString &componente, TTratador tratador) { m_tratadores[componente] = std::move(tratador); }

private:
    void varrer();
    void atender(const QString &arquivo);
    // Answers a command read (`erro`: why it cannot be run).
    void executar(const TComando &c, const QString &erro);
    QString falhaTomada(const QString &nome, QString *argumento = nullptr);
    void responder(int identificador, const QString &corpo, const QString &nome);
    // Carries out the command held by "tardio", its answer never written.
    void executarTardio();
    QString mfe(const TComando &c);
    QString vfpe(const TComando &c);
    QString nfce(const TComando &c);

    QString m_entrada, m_saida, m_estado;
    QTimer m_timer;
    std::map<QString, TTratador> m_tratadores;
    std::map<QString, QString> m_falhas;   // taken by this command
    std::set<QString> m_emMaos;             // commands read whose delete is still to come (apagar_depois)
    std::optional<TComando> m_tardio;      // taken, unanswered, carried out after the next answer is made
};
