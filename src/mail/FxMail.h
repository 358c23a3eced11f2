#pragma once
#include "mail/MailSender.h"
#include <QObject>
#include <QStringList>

// The mail component the fiscal documents are sent with: one account and one message being put
// together. Send delivers it through TMailSender on a worker thread while the calling thread keeps
// handling its events, and raises EMavoError with the reason when the server does not take it.
class TFxMail : public QObject {
public:
    explicit TFxMail(QObject *parent = nullptr) : QObject(parent) {}

    QString Host;
    int Port = 587;
    QString Username;
    QString Password;
    QString From;        // sender address
    QString FromName;
    bool SetSSL = false;   // TLS from the connection's start (port 465 always is)
    bool SetTLS = false;   // STARTTLS demanded; without it STARTTLS is still used when offered
    bool ReadingConfirmation = false;
    QString ArquivoCA;     // extra trusted certificates (PEM)
    int TimeOutMs = 30000;

    QString Subject;
    QString Body;          // HTML when AltBody is set
    QString AltBody;       // plain-text alternative

    // Empties recipients, subject, bodies and attachments; the account stays.
    void Clear();
    void ClearAttachments() { m_anexos.clear(); }
    void AddAddress(const QString &email) { m_para << email; }
    void AddCC(const QString &email) { m_cc << email; }
    void AddReplyTo(const QString &email) { m_replyTo << email; }
    // A file, read when the message is sent, under its own name unless one is given.
    void AddAttachment(const QString &arquivo, const QString &nome = QString());
    void AddAttachment(const QByteArray &dados, const QString &nome);

    // Raises EMavoError (an unreadable attachment, a refused or failed send).
    void Send();

private:
    struct TAnexo {
        QString arquivo;   // empty: `dados`
        QString nome;
        QByteArray dados;
    };
    QStringList m_para, m_cc, m_replyTo;
    QList<TAnexo> m_anexos;
};
