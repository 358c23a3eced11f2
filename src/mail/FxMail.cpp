/*
 * Collects a message and its account, then converts both for TMailSender when Send is called. Send
 * resets nothing afterwards: without Clear, the next mail repeats the earlier recipients and
 * attachments.
 */
#include "mail/FxMail.h"
#include "core/ClassErrors.h"
#include <QFile>
#include <QFileInfo>

void TFxMail::Clear()
{
    m_para.clear();
    m_cc.clear();
    m_replyTo.clear();
    m_anexos.clear();
    Subject.clear();
    Body.clear();
    AltBody.clear();
}

void TFxMail::AddAttachment(const QString &arquivo, const QString &nome)
{
    m_anexos << TAnexo{arquivo, nome.isEmpty() ? QFileInfo(arquivo).fileName() : nome, {}};
}

void TFxMail::AddAttachment(const QByteArray &dados, const QString &nome) { m_anexos << TAnexo{{}, nome, dados}; }

void TFxMail::Send()
{
    TMailConta conta;
    conta.servidor = Host;
    conta.porta = Port;
    conta.usuario = Username;
    conta.senha = Password;
    conta.emailRemetente = From;
    conta.nomeRemetente = FromName;
    conta.arquivoCA = ArquivoCA;
    conta.tempoLimiteMs = TimeOutMs;
    conta.tlsImplicito = SetSSL;
    // Implicit TLS wins when both flags are set, because STARTTLS only upgrades a connection that
    // began in clear.
    conta.exigirStartTls = SetTLS && !SetSSL;

    TMailMensagem msg;
    msg.para = m_para;
    msg.copia = m_cc;
    msg.responderPara = m_replyTo;
    if (ReadingConfirmation)
        msg.confirmarLeituraPara = From;
    msg.assunto = Subject;
    // Body changes role here: alone it is the plain text, but with AltBody set it becomes the HTML
    // part.
    if (AltBody.isEmpty()) {
        msg.corpo = Body;
    } else {
        msg.corpo = AltBody;
        msg.corpoHtml = Body;
    }
    // Files are read before any connection is made, so one that cannot be opened stops the whole
    // mail.
    for (const TAnexo &a : m_anexos) {
        TMailAnexo anexo{a.nome, a.dados};
        if (!a.arquivo.isEmpty()) {
            QFile f(a.arquivo);
            if (!f.open(QIODevice::ReadOnly))
                throw EMavoError(QStringLiteral("Anexo não encontrado: %1").arg(a.arquivo));
            anexo.dados = f.readAll();
        }
        msg.anexos << anexo;
    }
    QString erro;
    if (!TMailSender::EnviarSemTravar(conta, msg, erro))
        throw EMavoError(erro);
}
