// The outcome of an in-process send as the sale reads it (EmissorNFe::ConferirEnvio), against the
// stand-in tax authority: only an authorisation finishes the note, a denial is filed and never
// given back, a duplicate and every answer that is not definite are looked up by key, and only a
// definite refusal lets the number go back: a request that left without a definite answer is taken,
// and a 217 then settles nothing. The stand-in decides and keeps a note before a fault spoils its
// answer, so the look-up finds it as it was decided.
#include "EmissorFxNFeTeste.h"
#include "core/ErrorLog.h"
#include "core/Mensagens.h"
#include "sat/ConfigSat.h"
#include "sat/Integrador.h"
#include "support/IntegradorSimProcesso.h"
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

using namespace emissorteste;

namespace {

class EmissorFxNFeDesfechoTest : public EmissorFxNFeFixture {
protected:
    // The notes of that number the stand-in holds (authorised or denied).
    int notasNoSimulador(int nNF) const
    {
        int n = 0;
        const QDir notas(dir.filePath("estado/notas"));
        for (const QString &f : notas.entryList({"*.json"}, QDir::Files))
            if (QJsonDocument::fromJson(dfetest::lerArquivo(notas.filePath(f))).object().value("nNF").toInt() == nNF) ++n;
        return n;
    }
    // The protocol number the stand-in gave the key.
    QString protocoloNoSimulador(const QString &chave) const
    {
        return QJsonDocument::fromJson(dfetest::lerArquivo(dir.filePath("estado/notas/" + chave + ".json")))
            .object()
            .value("nProt")
            .toString();
    }
    // NFC-e of Ceará through the stand-in Integrador, which posts to the stand-in authority.
    void pelaIntegrador(TIntegradorSimProcesso &integradorSim)
    {
        dfetest::gravarArquivo(integradorSim.estado + "nfce.txt",
                               QString("url=https://127.0.0.1:%1\np12=%2\nsenha=1234\nca=%3\n")
                                   .arg(sim->porta())
                                   .arg(dfetest::pki("client.p12"), dfetest::pki("ca.pem"))
                                   .toUtf8());
        integradorSim.acompanhar(relogio);
        TSatConfig &sat = TConfigSATBlo::GetInstance().Sat();
        sat.SetEquipamentoSAT(2);
        sat.SetIntegradorInput(integradorSim.entrada);
        sat.SetIntegradorOutput(integradorSim.saida);
        DadosEmpresa.UF = "CE";
    }
    // A note of the shop in the state the emitter is set for (its code in the key).
    NotaFiscal &notaDaLoja(int n)
    {
        NotaFiscal &nota = novaNota(n);
        nota.NFe().Ide.cUF = DadosEmpresa.UF == "CE" ? 23 : 35;
        return nota;
    }
};

struct Caso {
    const char *nome;
    const char *uf;          // SP takes batches by receipt, CE answers at once
    QByteArray controle;     // the stand-in's control for the send and the look-up
    bool jaAutorizada;       // the same note was sent before (authorised, or as `antes` decides)
    bool autorizada, denegada, podeCancelar;
    QString ultima;          // the last service that reached the stand-in ("" none)
    QString mensagem = {};   // part of the reason the sale shows
    std::function<void(NotaFiscal &)> preparar = {};
    QByteArray antes = {};   // the control for the earlier send of the same note
    bool outroDigest = false;   // authorised with another text's digest: filed apart and told
};

const QString kAutorizacao = "NFeAutorizacao4", kRecibo = "NFeRetAutorizacao4", kConsulta = "NFeConsultaProtocolo4";
const QByteArray kOutraChave539 = "autorizacao cstat=539 xmotivo=\"Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso "
                                  "[chNFe:35241211222333000181650010000009991102030415][nRec:351000000000001]\"\n";

TEST_F(EmissorFxNFeDesfechoTest, EveryOutcomeOfASendAsTheSaleReadsIt)
{
    const QList<Caso> casos = {
        // Definite answers.
        {"authorised", "SP", "", false, true, false, false, kRecibo},
        {"authorised out of time (150)", "SP", "autorizacao cstat=150\n", false, true, false, false, kRecibo},
        {"denied 110", "SP", "autorizacao cstat=110\n", false, false, true, false, kRecibo},
        {"denied 302", "SP", "autorizacao cstat=302\n", false, false, true, false, kRecibo},
        {"refused", "SP", "autorizacao cstat=778\n", false, false, false, true, kRecibo, "778"},
        {"a note the schema refuses never leaves", "SP", "", false, false, false, true, "", "",
         [](NotaFiscal &n) { n.NFe().Ide.natOp.clear(); }},
        {"CE authorised", "CE", "", false, true, false, false, kAutorizacao},
        {"CE denied 302", "CE", "autorizacao cstat=302\n", false, false, true, false, kAutorizacao},
        {"CE refused", "CE", "autorizacao cstat=778\n", false, false, false, true, kAutorizacao, "778"},
        // Duplicates: this key (204) is looked up; the number under another key (539) is not.
        {"duplicate, found authorised", "SP", "", true, true, false, false, kConsulta},
        {"CE duplicate, found authorised", "CE", "", true, true, false, false, kConsulta},
        {"duplicate, not at the authority", "SP", "consulta cstat=217\n", true, false, false, true, kConsulta},
        {"duplicate of a denied note (205), found denied", "SP", "", true, false, true, false, kConsulta, "", {},
         "autorizacao cstat=302\n"},
        {"duplicate, found cancelled", "SP", "consulta cstat=101\n", true, false, false, false, kConsulta},
        {"number authorised under another key", "SP", kOutraChave539, false, false, false, false, kRecibo,
         "35241211222333000181650010000009991102030415"},
        // No readable answer to the submission (CE) or the receipt (SP): looked up, found as decided.
        {"CE send answered garbage", "CE", "autorizacao fault=garbage\n", false, true, false, false, kConsulta},
        {"CE send answered without its result", "CE", "autorizacao fault=no-result\n", false, true, false, false, kConsulta},
        {"CE send answered HTTP 500", "CE", "autorizacao fault=http500\n", false, true, false, false, kConsulta},
        {"CE send answered HTTP 503", "CE", "autorizacao fault=http503\n", false, true, false, false, kConsulta},
        {"CE send's link dropped", "CE", "autorizacao fault=close\n", false, true, false, false, kConsulta},
        {"CE synchronous send answered by receipt", "CE", "autorizacao sync=103\n", false, true, false, false, kConsulta},
        {"receipt answered garbage", "SP", "recibo fault=garbage\n", false, true, false, false, kConsulta},
        {"receipt answered without its result", "SP", "recibo fault=no-result\n", false, true, false, false, kConsulta},
        {"receipt answered HTTP 500", "SP", "recibo fault=http500\n", false, true, false, false, kConsulta},
        {"receipt answered HTTP 503", "SP", "recibo fault=http503\n", false, true, false, false, kConsulta},
        {"receipt's link dropped", "SP", "recibo fault=close\n", false, true, false, false, kConsulta},
        // The stand-in holds the batch in its queue: its situation answers 217 meanwhile.
        {"batch still in processing after the retries", "SP", "recibo polls=99\n", false, false, false, false, kConsulta,
         "Lote em processamento"},
        // An authorisation whose digest differs, and protocols for another key: not about this note.
        {"digest differs", "SP", "autorizacao digval=wrong\n", false, true, false, false, kConsulta, "", {}, {}, true},
        {"CE digest differs", "CE", "autorizacao digval=wrong\n", false, true, false, false, kConsulta, "", {}, {}, true},
        {"receipt's protocol for another key", "SP", "recibo protocolo=outra-chave\n", false, true, false, false, kConsulta},
        {"receipt's protocol with a wrong check digit", "SP", "recibo protocolo=digito-errado\n", false, true, false, false,
         kConsulta},
        {"CE protocol for another key", "CE", "autorizacao protocolo=outra-chave\n", false, true, false, false, kConsulta},
        {"CE protocol with a wrong check digit", "CE", "autorizacao protocolo=digito-errado\n", false, true, false, false,
         kConsulta},
        // No definite code for this key came: the request is taken, and 217 settles nothing.
        {"CE protocol for another key, then not at the authority", "CE",
         "autorizacao protocolo=outra-chave\nconsulta cstat=217\n", false, false, false, false, kConsulta,
         "Protocolo recebido para outra chave: "},
        {"CE protocol with a wrong check digit, then not at the authority", "CE",
         "autorizacao protocolo=digito-errado\nconsulta cstat=217\n", false, false, false, false, kConsulta,
         "Chave de acesso inválida no protocolo: "},
        {"receipt's protocol for another key, then not at the authority", "SP",
         "recibo protocolo=outra-chave\nconsulta cstat=217\n", false, false, false, false, kConsulta},
        {"CE synchronous send answered by receipt, then not at the authority", "CE", "autorizacao sync=103\nconsulta cstat=217\n",
         false, false, false, false, kConsulta},
        {"receipt's result lost, then not at the authority", "SP", "recibo fault=http500\nconsulta cstat=217\n", false, false,
         false, false, kConsulta},
        {"CE send's reply lost, then not at the authority", "CE", "autorizacao fault=close\nconsulta cstat=217\n", false, false,
         false, false, kConsulta},
        // A lost send whose look-up fails settles nothing; only a readable 217 gives the number back.
        {"lost, look-up HTTP 500", "SP", "autorizacao fault=close\nconsulta fault=http500\n", false, false, false, false, kConsulta},
        {"lost, look-up HTTP 503", "SP", "autorizacao fault=close\nconsulta fault=http503\n", false, false, false, false, kConsulta},
        {"lost, look-up garbage", "SP", "autorizacao fault=close\nconsulta fault=garbage\n", false, false, false, false, kConsulta},
        {"lost, look-up without its result", "SP", "autorizacao fault=close\nconsulta fault=no-result\n", false, false, false,
         false, kConsulta},
        {"lost, look-up's link dropped", "SP", "autorizacao fault=close\nconsulta fault=close\n", false, false, false, false,
         kConsulta},
        {"lost, look-up's protocol for another key", "SP", "autorizacao fault=close\nconsulta protocolo=outra-chave\n", false,
         false, false, false, kConsulta},
        {"103 lost, not at the authority", "SP", "autorizacao fault=close\nconsulta cstat=217\n", false, false, false, false,
         kConsulta},
        {"lost, found authorised out of time", "SP", "autorizacao fault=close cstat=150\n", false, true, false, false, kConsulta},
        {"lost, found denied 110", "SP", "autorizacao fault=close cstat=110\n", false, false, true, false, kConsulta},
        {"lost, found denied 302", "SP", "autorizacao fault=close cstat=302\n", false, false, true, false, kConsulta},
    };
    int numero = 100;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle("");
        DadosEmpresa.UF = QString::fromLatin1(c.uf);
        TEmissorFxNFe &e = emissor();
        ++numero;
        if (c.jaAutorizada) {
            controle(c.antes);
            notaDaLoja(numero);
            const TReturnBoolean primeira = e.Enviar(1, false, true);
            ASSERT_TRUE(primeira.Value || e.DenegadaNFe()) << primeira.Mensage.toStdString();
        }
        controle(c.controle);
        const qsizetype antes = journal().size();
        NotaFiscal &nota = notaDaLoja(numero);
        if (c.preparar) c.preparar(nota);
        const TReturnBoolean enviado = e.Enviar(1, false, true);
        const EmissorNFe::TDesfechoEnvio d = EmissorNFe::ConferirEnvio(e, enviado);
        EXPECT_EQ(d.Autorizada, c.autorizada) << d.Mensage.toStdString();
        EXPECT_EQ(d.Denegada, c.denegada) << d.Mensage.toStdString();
        EXPECT_EQ(d.PodeCancelar, c.podeCancelar) << d.Mensage.toStdString();
        EXPECT_EQ(d.Mensage.isEmpty(), d.Autorizada) << d.Mensage.toStdString();
        if (!c.mensagem.isEmpty()) {
            EXPECT_TRUE(d.Mensage.contains(c.mensagem)) << d.Mensage.toStdString();
            EXPECT_FALSE(d.Mensage.contains("Autorizado o uso")) << d.Mensage.toStdString();
        }
        const QList<QJsonObject> feitas = journal().mid(antes);
        EXPECT_EQ(feitas.isEmpty() ? QString() : feitas.last().value("servico").toString(), c.ultima);
        // As the sale does: the authorised and the denied note are filed, with the authority's protocol.
        const QString chave = nota.NumID();
        const QString outroDigest = "A NFC-e " + chave + " foi autorizada com outro XML (DigestValue diferente).";
        if (c.outroDigest) usuario.expectMessage(outroDigest);
        if (d.Autorizada || d.Denegada) {
            EXPECT_TRUE(e.GravarXML(QString()));
        }
        const QString arquivo = arquivoDaNota(e, chave);
        EXPECT_EQ(QFileInfo::exists(arquivo), (d.Autorizada || d.Denegada) && !c.outroDigest) << arquivo.toStdString();
        if (c.outroDigest) {
            // Kept apart under a name no one takes for the note, told and logged.
            EXPECT_TRUE(usuario.allConsumed());
            const QString aparte = QFileInfo(arquivo).path() + "/" + chave + "-nfe-digest-diferente.xml";
            EXPECT_TRUE(dfetest::lerArquivo(aparte).contains("<nProt>" + protocoloNoSimulador(chave).toUtf8() + "</nProt>"))
                << aparte.toStdString();
            EXPECT_TRUE(dfetest::lerArquivo(ArquivoLogErro()).contains(outroDigest.toUtf8()));
        } else if (d.Autorizada || d.Denegada) {
            EXPECT_TRUE(d.Autorizada ? TFxNFe::CstatAutorizado(nota.cStat()) : TFxNFe::CstatDenegado(nota.cStat())) << nota.cStat();
            EXPECT_TRUE(dfetest::lerArquivo(arquivo).contains("<nProt>" + protocoloNoSimulador(chave).toUtf8() + "</nProt>"));
            conferirArquivada(arquivo, QString("desfecho-%1-nfeProc.xml").arg(numero));
        }
        // The digest check is on again after a look-up.
        EXPECT_TRUE(e.GetFxNFe().Configuracoes().Geral().ValidarDigest);
    }
}

// After a batch still in processing the authority may not know the note yet: a 217 then settles
// nothing and the sale keeps the note pending; issued again later it is a duplicate, found
// authorised and filed, and the authority holds it once.
TEST_F(EmissorFxNFeDesfechoTest, AfterABatchInProcessingA217SettlesNothingAndThePendingNoteIsFoundLater)
{
    controle("recibo polls=99\nconsulta cstat=217\n");
    TEmissorFxNFe &e = emissor();
    NotaFiscal &nota = notaDaLoja(300);
    const EmissorNFe::TDesfechoEnvio d = EmissorNFe::ConferirEnvio(e, e.Enviar(1, false, true));
    const QString chave = nota.NumID();
    ASSERT_EQ(chave.size(), 44);
    EXPECT_FALSE(d.Autorizada);
    EXPECT_FALSE(d.Denegada);
    EXPECT_FALSE(d.PodeCancelar);
    EXPECT_EQ(d.Mensage, "Lote em processamento");
    EXPECT_EQ(servicos().last(), kConsulta);
    EXPECT_FALSE(QFileInfo::exists(arquivoDaNota(e, chave)));

    controle("");
    TEmissorFxNFe &depois = emissor();
    NotaFiscal &pendente = notaDaLoja(300);
    const TReturnBoolean reenviada = depois.Enviar(1, false, true);
    ASSERT_EQ(pendente.NumID(), chave);
    EXPECT_TRUE(depois.DuplicidadeNFe()) << reenviada.Mensage.toStdString();
    const EmissorNFe::TDesfechoEnvio achada = EmissorNFe::ConferirEnvio(depois, reenviada);
    ASSERT_TRUE(achada.Autorizada) << achada.Mensage.toStdString();
    EXPECT_TRUE(depois.GravarXML(QString()));
    conferirArquivada(arquivoDaNota(depois, chave), "desfecho-pendente-nfeProc.xml");
    EXPECT_EQ(notasNoSimulador(300), 1);
}

// The send of a note is lost after the authority decided and the look-up fails: the sale keeps its
// signed text, filed by its key. The note built again later has another digest; the authority's
// protocol is the first text's, so the nfeProc filed is that text's, whose digest it carries.
TEST_F(EmissorFxNFeDesfechoTest, ANoteBuiltAgainAfterALostSendIsFiledWithTheTextTheAuthorityHolds)
{
    controle("autorizacao fault=close\nconsulta fault=http500\n");
    TEmissorFxNFe &e = emissor();
    NotaFiscal &nota = notaDaLoja(600);
    const EmissorNFe::TDesfechoEnvio perdida = EmissorNFe::ConferirEnvio(e, e.Enviar(1, false, true));
    ASSERT_FALSE(perdida.Autorizada || perdida.PodeCancelar || perdida.Denegada) << perdida.Mensage.toStdString();
    const QString chave = nota.NumID();
    ASSERT_TRUE(e.GravarXML(QString()));
    const QByteArray assinada = dfetest::lerArquivo(arquivoDaNota(e, chave));
    ASSERT_TRUE(assinada.contains("<DigestValue>")) << arquivoDaNota(e, chave).toStdString();

    controle("");
    TEmissorFxNFe &depois = emissor();
    NotaFiscal &outra = notaDaLoja(600);
    outra.NFe().InfAdic.infCpl = "CONSTRUIDA DE NOVO";
    const EmissorNFe::TDesfechoEnvio achada = EmissorNFe::ConferirEnvio(depois, depois.Enviar(1, false, true));
    ASSERT_EQ(outra.NumID(), chave);
    ASSERT_TRUE(achada.Autorizada) << achada.Mensage.toStdString();
    EXPECT_EQ(servicos().last(), kConsulta);
    EXPECT_TRUE(depois.GravarXML(QString()));
    const QByteArray arquivada = dfetest::lerArquivo(arquivoDaNota(depois, chave));
    const QRegularExpression digest("<DigestValue>([^<]*)</DigestValue>"), digVal("<digVal>([^<]*)</digVal>");
    EXPECT_EQ(digVal.match(QString::fromUtf8(arquivada)).captured(1), digest.match(QString::fromUtf8(assinada)).captured(1));
    EXPECT_EQ(digest.match(QString::fromUtf8(arquivada)).captured(1), digest.match(QString::fromUtf8(assinada)).captured(1));
    EXPECT_FALSE(arquivada.contains("CONSTRUIDA DE NOVO"));
    conferirArquivada(arquivoDaNota(depois, chave), "desfecho-reconstruida-nfeProc.xml");
}

// A protocol attached to a note whose nfeProc was never built: the note is not filed bare, where it
// would read as a note never sent.
TEST_F(EmissorFxNFeDesfechoTest, AnAuthorisedNoteWithoutItsNfeProcIsNeverFiledBare)
{
    TEmissorFxNFe &e = emissor();
    NotaFiscal &nota = notaDaLoja(700);
    nota.NFe().procNFe.cStat = 100;
    nota.NFe().procNFe.nProt = "135260000000001";
    const QString chave = nota.NumID();
    try {
        e.GravarXML(QString());
        ADD_FAILURE() << "gravou";
    } catch (const EMavoError &erro) {
        EXPECT_EQ(erro.message(), "O nfeProc da nota " + chave + " não foi montado.");
    }
    EXPECT_FALSE(QFileInfo::exists(arquivoDaNota(e, chave)));
}

// An NFC-e of Ceará through the Integrador: an answer the Integrador relays that cannot be read, or
// no answer from the Integrador at all, is looked up (through the Integrador); a note the Integrador
// took and left unanswered is never given back, even when the authority does not hold it yet.
TEST_F(EmissorFxNFeDesfechoTest, ThroughTheIntegradorAnUnreadableOrMissingAnswerIsLookedUp)
{
    TIntegradorSimProcesso integradorSim{QStringLiteral(INTEGRADOR_SIM), dir.filePath("integrador")};
    ASSERT_TRUE(integradorSim.pronto());
    pelaIntegrador(integradorSim);
    TSatConfig &sat = TConfigSATBlo::GetInstance().Sat();
    struct CasoIntegrador {
        const char *nome;
        QByteArray controle, falha;   // the stand-in authority's, the Integrador's
        bool autorizada, podeCancelar;
        int notasDepois;   // of that number the stand-in authority holds after the look-up
    };
    const QList<CasoIntegrador> casos = {
        {"relayed garbage", "autorizacao fault=garbage\n", "", true, false, 1},
        // The Integrador posted the note, then answered its own error: the note left.
        {"the Integrador's error after it posted", "", "nfce_erro\n", true, false, 1},
        {"the Integrador's error after it posted, then not at the authority", "consulta cstat=217\n", "nfce_erro\n", false, false,
         1},
        // The Integrador took the note and never answered: the authority does not hold it yet, but
        // the Integrador still may send it, so the number is not given back.
        {"the Integrador silent", "", "mudo\n", false, false, 0},
        // ... as it does here, once it has answered the look-up (217).
        {"the Integrador sends it after the wait", "", "tardio\n", false, false, 1},
    };
    int numero = 400;
    for (const CasoIntegrador &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        integradorSim.falhas(c.falha);
        const bool calado = c.falha == "mudo\n" || c.falha == "tardio\n";
        integradorSim.semResposta = [calado](const QString &metodo) { return calado && metodo.contains("Autorizacao"); };
        TEmissorFxNFe &e = emissor();
        ASSERT_TRUE(e.GetFxNFe().Integrador());
        NotaFiscal &nota = notaDaLoja(++numero);
        const TReturnBoolean enviado = e.Enviar(1, false, true);
        EXPECT_TRUE(enviado.HasError);
        EXPECT_TRUE(e.SemRespostaDaAutoridade()) << enviado.Mensage.toStdString();
        integradorSim.semResposta = [](const QString &) { return false; };
        const EmissorNFe::TDesfechoEnvio d = EmissorNFe::ConferirEnvio(e, enviado);
        EXPECT_EQ(d.Autorizada, c.autorizada) << d.Mensage.toStdString();
        EXPECT_EQ(d.PodeCancelar, c.podeCancelar) << d.Mensage.toStdString();
        EXPECT_EQ(nota.cStat(), c.autorizada ? 100 : 0);
        EXPECT_TRUE(integradorSim.metodos().last().contains("Consulta")) << integradorSim.metodos().join(' ').toStdString();
        EXPECT_EQ(notasNoSimulador(numero), c.notasDepois);
    }
    sat.SetEquipamentoSAT(0);
}

// An NFC-e cancellation of Ceará the Integrador takes and leaves unanswered through the wait: no
// refusal, whatever code the request has not got; the note is looked up at once (through the
// Integrador) and found still authorised, but the Integrador may still send the request, so the sale
// is told so. Carried out after that look-up's answer was made, the authority holds the event, and
// the next request finds the note cancelled first and sends nothing.
TEST_F(EmissorFxNFeDesfechoTest, ACancellationTheIntegradorLeavesUnansweredIsLookedUpAndNeverARefusal)
{
    TIntegradorSimProcesso integradorSim{QStringLiteral(INTEGRADOR_SIM), dir.filePath("integrador")};
    ASSERT_TRUE(integradorSim.pronto());
    pelaIntegrador(integradorSim);
    struct CasoCancelamento {
        const char *nome;
        QByteArray falha;   // the Integrador's, for the event
        bool carriedOut;    // the Integrador sends it later
    };
    const CasoCancelamento casos[] = {
        {"the Integrador silent", "mudo\n", false},
        {"the Integrador sends it after the wait", "tardio\n", true},
    };
    int numero = 450;
    for (const CasoCancelamento &c : casos) {
        SCOPED_TRACE(c.nome);
        integradorSim.falhas("");
        integradorSim.semResposta = [](const QString &) { return false; };
        TEmissorFxNFe &e = emissor();
        NotaFiscal &nota = notaDaLoja(++numero);
        const TReturnBoolean enviado = e.Enviar(1, false, true);
        ASSERT_FALSE(enviado.HasError) << enviado.Mensage.toStdString();
        const QString chave = nota.NumID();
        // The look-up before the request is answered; the event is taken and left unanswered.
        integradorSim.semResposta = [](const QString &metodo) { return metodo.contains("Evento"); };
        const int antes = int(integradorSim.metodos().size());
        // A fault serves the next command taken: armed once the look-up before the request was taken.
        bool armada = false;
        integradorSim.acompanhar(relogio);
        const auto acompanhar = relogio.onAdvance;
        relogio.onAdvance = [&integradorSim, &armada, antes, falha = c.falha, acompanhar](int ms) {
            if (!armada && integradorSim.metodos().size() > antes) {
                integradorSim.falhas(falha);
                armada = true;
            }
            acompanhar(ms);
        };
        const EmissorNFe::TDesfechoCancelamento d = EmissorNFe::ConferirCancelamento(e, "Cliente desistiu da compra");
        integradorSim.acompanhar(relogio);
        integradorSim.semResposta = [](const QString &) { return false; };
        EXPECT_FALSE(d.Cancelada) << d.Mensage.toStdString();
        EXPECT_TRUE(d.ComOPrograma) << d.Mensage.toStdString();
        EXPECT_FALSE(d.Incerto) << d.Mensage.toStdString();
        EXPECT_FALSE(d.Autorizada) << d.Mensage.toStdString();
        EXPECT_EQ(d.CStat, 0);
        const QStringList metodos = integradorSim.metodos().mid(antes);
        ASSERT_EQ(metodos.size(), 3) << metodos.join(' ').toStdString();
        EXPECT_TRUE(metodos[0].contains("Consulta")) << metodos.join(' ').toStdString();
        EXPECT_TRUE(metodos[1].contains("Evento")) << metodos.join(' ').toStdString();
        EXPECT_TRUE(metodos[2].contains("Consulta")) << metodos.join(' ').toStdString();
        const auto eventos = [&] { return QDir(dir.filePath("estado/eventos")).entryList({chave + "_110111_*.json"}, QDir::Files).size(); };
        EXPECT_EQ(eventos(), c.carriedOut ? 1 : 0);
        if (!c.carriedOut) continue;
        const int depois = int(integradorSim.metodos().size());
        const EmissorNFe::TDesfechoCancelamento outra = EmissorNFe::ConferirCancelamento(e, "Cliente desistiu da compra");
        EXPECT_TRUE(outra.Cancelada) << outra.Mensage.toStdString();
        const QStringList novos = integradorSim.metodos().mid(depois);
        ASSERT_EQ(novos.size(), 1) << novos.join(' ').toStdString();
        EXPECT_TRUE(novos[0].contains("Consulta")) << novos.join(' ').toStdString();
        EXPECT_EQ(eventos(), 1);
    }
    TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0);
}

// The keys the operator types while an exchange waits never reach the windows afterwards: they go
// into the status window's filter, also those still queued when the wait ends.
class TStatusQueDigita : public IProgressDisplay {
public:
    explicit TStatusQueDigita(QWidget &alvo) : m_alvo(alvo) {}
    int fechamentos = 0;
    void showStatus(const QString &, const QString &) override { digitar(); }
    void closeStatus() override
    {
        ++fechamentos;
        digitar();   // typed at the last moment: still queued as the wait ends
    }
    void showProgress(const QString &, const QString &, const QString &, int) override {}
    bool advanceProgress() override { return false; }
    void closeProgress() override {}

private:
    void digitar()
    {
        QCoreApplication::postEvent(&m_alvo, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
        QCoreApplication::postEvent(&m_alvo, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r"));
    }
    QWidget &m_alvo;
};

class TJanelaQueConta : public QWidget {
public:
    int teclas = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++teclas; }
};

TEST_F(EmissorFxNFeDesfechoTest, KeysTypedDuringADelayedExchangeNeverReachTheWindow)
{
    TJanelaQueConta janela;
    janela.show();
    // Outside any exchange the window takes the keys.
    QCoreApplication::postEvent(&janela, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::processEvents();
    ASSERT_EQ(janela.teclas, 1);
    janela.teclas = 0;

    TStatusQueDigita status(janela);
    ProgressDisplay::install(&status);
    controle("autorizacao fault=delay ms=300\n");
    DadosEmpresa.UF = "CE";
    TEmissorFxNFe &e = emissor();
    notaDaLoja(500);
    const TReturnBoolean r = e.Enviar(1, false, true);
    ProgressDisplay::install(nullptr);
    EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_GT(status.fechamentos, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(janela.teclas, 0);
}

} // namespace
