// What a sale makes of a send: only an authorisation finishes it, a duplicate or a send without
// reply is looked up first, and only a definite refusal, or a look-up answering 217 for a request
// taken back untaken, gives the number back: a look-up without reply, a denial, a cancelled note,
// 539, a batch still in processing and a request that left without a definite answer never do.
#include "sale/EmissorNFe.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

class TEmissorRoteirizado : public IEmissorNFe {
public:
    bool duplicidade = false;
    bool semRespostaEnvio = false;
    bool retirado = false;   // the request was taken back untaken
    std::optional<TReturnBoolean> consulta;   // none: the look-up is not expected
    bool semRespostaConsulta = false;
    bool denegadaEnvio = false, denegadaConsulta = false;
    int cStatEnvio = 0;
    int consultas = 0;
    bool consultou = false;

    bool DuplicidadeNFe() override { return duplicidade; }
    bool SemRespostaDaAutoridade() override { return consultou ? semRespostaConsulta : semRespostaEnvio; }
    bool DenegadaNFe() override { return consultou ? denegadaConsulta : denegadaEnvio; }
    int CStatEnvio() override { return cStatEnvio; }
    bool PedidoTomadoSemResposta() override { return semRespostaEnvio && !retirado; }
    TReturnBoolean VerificarNFe() override
    {
        ++consultas;
        consultou = true;
        EXPECT_TRUE(consulta.has_value()) << "unexpected look-up";
        return consulta.value_or(TReturnBoolean{});
    }

    TReturnBoolean ConsultaServico() override { return {}; }
    TReturnString GerarXMLMovimentacao(qint64) override { return {}; }
    TReturnBoolean LerArquivoXML(const QString &) override { return {}; }
    bool ValidarRegrasdeNegocios(QString &) override { return true; }
    TReturnBoolean Enviar(int, bool, bool) override { return {}; }
    bool GravarXML(const QString &) override { return true; }
    TReturnBoolean EnviarEmail(const QString &, const QString &) override { return {}; }
    void Imprimir() override {}
    void ImprimirCancelado() override {}
    TReturnBoolean CarregarPelaChave(EmissorNFe::TTipoXML, const QString &, const QString &) override { return {}; }
    TReturnInteger CancelarNFe(const QString &) override { return {}; }
    bool GravarEvento(EmissorNFe::TTipoXML, const QString &) override { return true; }
};

TReturnBoolean resultado(bool erro, bool valor, const QString &msg)
{
    TReturnBoolean r;
    r.HasError = erro;
    r.Value = valor;
    r.Mensage = msg;
    return r;
}

TEST(EmissorNFeDesfechoTest, OnlyAnAuthorisationFinishesTheSale)
{
    const TReturnBoolean autorizada = resultado(false, true, "Autorizado o uso da NF-e");
    const TReturnBoolean naBase217 = resultado(false, false, "Rejeição: NF-e não consta na base de dados da SEFAZ");
    const TReturnBoolean cancelada = resultado(true, false, "Cancelamento de NF-e homologado");
    const TReturnBoolean semResposta = resultado(true, false, "Tempo limite esgotado");
    const TReturnBoolean denegada = resultado(true, false, "302 - Uso Denegado: Irregularidade fiscal do destinatário");
    struct Caso {
        const char *nome;
        TReturnBoolean enviado;
        bool duplicidade, semRespostaEnvio;
        std::optional<TReturnBoolean> consulta;
        bool semRespostaConsulta;
        bool autorizada, podeCancelar;
        QString mensagem;
        bool denegadaEnvio = false, denegadaConsulta = false;
        int cStatEnvio = 0;
        bool retirado = false;
    };
    const TReturnBoolean emProcessamento = resultado(true, false, "Lote em processamento");
    const TReturnBoolean outraChave = resultado(
        true, false, "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso [chNFe:35261211222333000181650010000000421000000420][nRec:351000000000001]");
    const TReturnBoolean duplicidadeDenegada = resultado(true, false, "Rejeição: NF-e está denegada na base de dados da SEFAZ");
    const QList<Caso> casos = {
        {"authorised at once", autorizada, false, false, std::nullopt, false, true, false, ""},
        {"refused", resultado(true, false, "Rejeição: IE não cadastrada"), false, false, std::nullopt, false, false, true,
         "Rejeição: IE não cadastrada"},
        {"duplicate found authorised", resultado(true, false, "Duplicidade de NF-e"), true, false, autorizada, false, true, false, ""},
        {"duplicate not in the authority's base", resultado(true, false, "Duplicidade de NF-e"), true, false, naBase217, false,
         false, true, "Rejeição: NF-e não consta na base de dados da SEFAZ"},
        // Only 217 gives the number back: a cancelled note spent it too.
        {"duplicate found cancelled", resultado(true, false, "Duplicidade de NF-e"), true, false, cancelada, false, false, false,
         "Cancelamento de NF-e homologado"},
        {"no reply, then found authorised", semResposta, false, true, autorizada, false, true, false, ""},
        // The send's failure stays the reason the operator reads. A request that left is taken: the
        // authority may still process it, so 217 gives nothing back; one taken back untaken may go.
        {"no reply, then not in the base", semResposta, false, true, naBase217, false, false, false, "Tempo limite esgotado"},
        {"taken back untaken, then not in the base", semResposta, false, true, naBase217, false, false, true,
         "Tempo limite esgotado", false, false, 0, true},
        {"taken back untaken, then found authorised", semResposta, false, true, autorizada, false, true, false, "", false, false,
         0, true},
        {"no reply, then found cancelled", semResposta, false, true, cancelada, false, false, false, "Tempo limite esgotado"},
        {"no reply to either", semResposta, false, true, semResposta, true, false, false, "Tempo limite esgotado"},
        {"denied at the send", denegada, false, false, std::nullopt, false, false, false,
         "302 - Uso Denegado: Irregularidade fiscal do destinatário", true},
        {"duplicate found denied", resultado(true, false, "Duplicidade de NF-e"), true, false, denegada, false, false, false,
         "302 - Uso Denegado: Irregularidade fiscal do destinatário", false, true},
        {"no reply, then found denied", semResposta, false, true, denegada, false, false, false,
         "302 - Uso Denegado: Irregularidade fiscal do destinatário", false, true},
        // Until the batch is processed the authority may not know the note: 217 then proves nothing.
        {"batch still in processing, then not in the base", emProcessamento, false, true, naBase217, false, false, false,
         "Lote em processamento", false, false, 105},
        {"batch still in processing, then found authorised", emProcessamento, false, true, autorizada, false, true, false, "",
         false, false, 105},
        // The number stands authorised under the key the reason names: no look-up of ours, no cancel.
        {"number authorised under another key", outraChave, false, false, std::nullopt, false, false, false,
         "O número desta nota já foi autorizado pela Sefaz com outra chave: 35261211222333000181650010000000421000000420.", false,
         false, 539},
        {"539 naming no key keeps its reason", resultado(true, false, "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso"),
         false, false, std::nullopt, false, false, false, "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso", false,
         false, 539},
        // 205: this key is denied; the look-up says so.
        {"duplicate of a denied note", duplicidadeDenegada, false, false, denegada, false, false, false,
         "302 - Uso Denegado: Irregularidade fiscal do destinatário", false, true, 205},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TEmissorRoteirizado e;
        e.duplicidade = c.duplicidade;
        e.semRespostaEnvio = c.semRespostaEnvio;
        e.retirado = c.retirado;
        e.consulta = c.consulta;
        e.semRespostaConsulta = c.semRespostaConsulta;
        e.denegadaEnvio = c.denegadaEnvio;
        e.denegadaConsulta = c.denegadaConsulta;
        e.cStatEnvio = c.cStatEnvio;
        const EmissorNFe::TDesfechoEnvio d = EmissorNFe::ConferirEnvio(e, c.enviado);
        EXPECT_EQ(d.Autorizada, c.autorizada);
        EXPECT_EQ(d.PodeCancelar, c.podeCancelar);
        EXPECT_EQ(d.Denegada, c.denegadaEnvio || c.denegadaConsulta);
        EXPECT_EQ(d.Mensage, c.mensagem);
        EXPECT_EQ(e.consultas, c.consulta ? 1 : 0);
    }
}

} // namespace
