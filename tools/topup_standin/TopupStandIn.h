#pragma once
#include "HttpStandIn.h"

#include <QDir>
#include <QHash>
#include <QMap>
#include <QString>

// The top-up provider: one form POST per request at /integracao_xml.php, one "cellcard" XML reply.
// It parses the form itself (a doubled "&" between pairs is tolerated), checks the credentials when
// told them, keeps the sales it registered by purchase number and answers every transaction code.
class TTopupStandIn {
public:
    struct Opcoes {
        QString modo = QStringLiteral("normal");   // see README.md
        int codigoFalha = -1;                      // the mode applies only to this code (-1: every code)
        int pendenteApos = 1;                      // status queries before a sale reads pending
        QString login, nome, senha;                // expected credentials (empty: not checked)
        QString diario;                            // folder where every body and reply is kept
    };
    explicit TTopupStandIn(Opcoes opcoes);
    THttpStandIn &http() { return m_http; }

private:
    struct Venda {
        int compra = 0;
        qint64 codOnline = 0;
        int status = 1;          // 1 registered, 2 pending, 0 confirmed, 3 undone
        int consultas = 0;
        QString produto, ddd, fone, valor;
    };
    THttpStandIn::Response atender(const THttpStandIn::Request &r);
    QByteArray responder(int codigo, const QHash<QString, QString> &f);
    void registrar(const QByteArray &corpo, const QByteArray &resposta, int codigo);

    Opcoes m_op;
    THttpStandIn m_http;
    QMap<int, Venda> m_vendas;   // by purchase number, so lists come in that order
    qint64 m_proximoCodigo = 9000000001LL;   // beyond 32 bits on purpose
    int m_sequencia = 0;
    bool m_caiu = false;   // after a "conexao-caida" reply: every later request is dropped
};
