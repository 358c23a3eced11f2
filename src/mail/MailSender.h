#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The SMTP account the program sends with.
struct TMailConta {
    QString servidor;
    int porta = 587;
    QString usuario;
    QString senha;
    QString nomeRemetente;
    QString emailRemetente;
    // Extra trusted certificates (PEM); empty: the system's store. Verification is always on.
    QString arquivoCA;
    int tempoLimiteMs = 30000;
    bool tlsImplicito = false;      // TLS from the connection's start, whatever the port
    bool exigirStartTls = false;    // refuse a server that does not offer STARTTLS
};

struct TMailAnexo {
    QString nome;
    QByteArray dados;
};

struct TMailMensagem {
    QStringList para;
    QStringList copia;      // Cc
    QStringList responderPara;   // Reply-To
    QString confirmarLeituraPara;   // Disposition-Notification-To, when set
    QString assunto;
    QString corpo;          // plain text, UTF-8
    QString corpoHtml;      // when set, sent beside corpo as its HTML alternative
    QList<TMailAnexo> anexos;
};

// Sends over SMTP with libcurl: STARTTLS whenever the server offers it (port 465 or tlsImplicito:
// TLS from the start), the server's certificate verified, AUTH with the account, a time-out.
// An account with a password and no implicit TLS needs STARTTLS: without it nothing is sent and
// the error says the password was kept.
// The error text names the reason in Portuguese.
class TMailSender {
public:
    // Blocking; for a worker thread.
    static bool Enviar(const TMailConta &conta, const TMailMensagem &msg, QString &erro);
    // Runs Enviar on a worker thread while the calling (GUI) thread keeps handling its events.
    static bool EnviarSemTravar(const TMailConta &conta, const TMailMensagem &msg, QString &erro);
    // The message as sent: headers and body (CRLF lines, dot-stuffing is left to libcurl).
    static QByteArray Montar(const TMailConta &conta, const TMailMensagem &msg);
};
