#pragma once
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

class QSslSocket;

// A small SMTP server for tests and demos. Each accepted message is filed as NNNN.eml in the
// mail folder (envelope first, as X-Envelope-From / X-Envelope-To lines).
class TSmtpStandin : public QTcpServer {
    Q_OBJECT
public:
    // RecusarDestinatario answers every RCPT with a permanent failure (550).
    enum class Modo { Normal, CredenciaisErradas, CortarNoData, Silencio, RecusarDestinatario };

    explicit TSmtpStandin(const QString &pastaMensagens, QObject *parent = nullptr);
    bool iniciar(quint16 porta = 0);   // 127.0.0.1 only
    void setModo(Modo m) { m_modo = m; }
    void setCredenciais(const QString &usuario, const QString &senha);
    // With a certificate STARTTLS is offered.
    bool setCertificado(const QString &certPem, const QString &keyPem);
    QStringList mensagens() const;   // the filed messages' paths, in order
    int credenciaisEmClaro() const { return m_credenciaisEmClaro; }   // AUTH credentials received without TLS

    // A self-signed certificate for 127.0.0.1 and localhost (tests trust it through a CA file).
    static bool gerarCertificado(const QString &certPath, const QString &keyPath);

protected:
    void incomingConnection(qintptr handle) override;

private:
    struct Sessao {
        QByteArray buffer;
        bool tls = false;
        bool autenticado = false;
        bool aguardandoAuth = false;
        bool emData = false;
        QString de;
        QStringList para;
        QByteArray dados;
    };
    void linha(QSslSocket *s, Sessao &st, const QByteArray &l);
    void ler(QSslSocket *s);
    bool confere(const QByteArray &b64) const;
    void arquivar(const Sessao &st);

    QString m_pasta;
    Modo m_modo = Modo::Normal;
    QString m_usuario;
    QString m_senha;
    QSslCertificate m_cert;
    QSslKey m_key;
    QHash<QSslSocket *, Sessao> m_sessoes;
    int m_contador = 0;
    int m_credenciaisEmClaro = 0;
};
