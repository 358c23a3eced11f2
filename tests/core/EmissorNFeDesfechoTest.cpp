// What a sale makes of a send: only an authorisation finishes it, a duplicate or a send without
// reply is looked up first, and a look-up without reply or a denial forbids giving the number back.
#include "core/EmissorNFe.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Plays the authority from a script. ConferirEnvio reads the same two flags, no reply and denied,
// about the send and about the look-up; consultou decides which scripted answer they give, so one
// object can have a send without reply followed by a look-up that was answered.
class TEmissorRoteirizado : public IEmissorNFe {
public:
    bool duplicidade = false;
    bool semRespostaEnvio = false;
    std::optional<TReturnBoolean> consulta;   // none: the look-up is not expected
    bool semRespostaConsulta = false;
    bool denegadaEnvio = false, denegadaConsulta = false;
    int consultas = 0;
    // Set by the first VerificarNFe and not cleared, so an emitter serves one case only.
    bool consultou = false;

    bool DuplicidadeNFe() override { return duplicidade; }
    bool SemRespostaDaAutoridade() override { return consultou ? semRespostaConsulta : semRespostaEnvio; }
    bool DenegadaNFe() override { return consultou ? denegadaConsulta : denegadaEnvio; }
    TReturnBoolean VerificarNFe() override
    {
        ++consultas;
        consultou = true;
        // EXPECT_TRUE marks the test failed but does not stop it, so value_or supplies a default
        // result where value() would throw on the empty optional.
        EXPECT_TRUE(consulta.has_value()) << "unexpected look-up";
        return consulta.value_or(TReturnBoolean{});
    }

    // The remaining overrides only make the class concrete; their neutral results play no part in
    // the expected outcomes.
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

// Error and value are separate: an answered "not authorised" is false/false, while a failed send
// is true/false.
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
    // The look-up was answered, so there is no error, but the note is not authorised. That makes
    // it certain that the number may be given back, unlike semResposta.
    const TReturnBoolean naBase217 = resultado(false, false, "Rejeição: NF-e não consta na base de dados da SEFAZ");
    const TReturnBoolean cancelada = resultado(false, false, "Cancelamento de NF-e homologado");
    const TReturnBoolean semResposta = resultado(true, false, "Tempo limite esgotado");
    // Same error and value as semResposta and as a plain refusal. Only the emitter's flags tell
    // the three apart, which is why the cases script the flags as well as the results.
    const TReturnBoolean denegada = resultado(true, false, "302 - Uso Denegado: Irregularidade fiscal do destinatário");
    struct Caso {
        const char *nome;
        TReturnBoolean enviado;
        bool duplicidade, semRespostaEnvio;
        std::optional<TReturnBoolean> consulta;
        bool semRespostaConsulta;
        bool autorizada, podeCancelar;
        QString mensagem;
        // Defaulted, so the rows without a denial can end at mensagem.
        bool denegadaEnvio = false, denegadaConsulta = false;
    };
    // Where a look-up happens, its result replaces that of the send, message included. For "no
    // reply, then not in the base", semRespostaEnvio leads to one look-up, which answers
    // false/false with semRespostaConsulta false: not authorised, number may be given back, text
    // from the look-up. With no reply to either, the outcome stays unknown and podeCancelar is
    // false. An authorised outcome has an empty message, although the authority's result carries a
    // text.
    const QList<Caso> casos = {
        {"authorised at once", autorizada, false, false, std::nullopt, false, true, false, ""},
        {"refused", resultado(true, false, "Rejeição: IE não cadastrada"), false, false, std::nullopt, false, false, true,
         "Rejeição: IE não cadastrada"},
        {"duplicate found authorised", resultado(true, false, "Duplicidade de NF-e"), true, false, autorizada, false, true, false, ""},
        {"duplicate not in the authority's base", resultado(true, false, "Duplicidade de NF-e"), true, false, naBase217, false,
         false, true, "Rejeição: NF-e não consta na base de dados da SEFAZ"},
        {"duplicate found cancelled", resultado(true, false, "Duplicidade de NF-e"), true, false, cancelada, false, false, true,
         "Cancelamento de NF-e homologado"},
        {"no reply, then found authorised", semResposta, false, true, autorizada, false, true, false, ""},
        {"no reply, then not in the base", semResposta, false, true, naBase217, false, false, true,
         "Rejeição: NF-e não consta na base de dados da SEFAZ"},
        {"no reply to either", semResposta, false, true, semResposta, true, false, false, "Tempo limite esgotado"},
        {"denied at the send", denegada, false, false, std::nullopt, false, false, false,
         "302 - Uso Denegado: Irregularidade fiscal do destinatário", true},
        {"duplicate found denied", resultado(true, false, "Duplicidade de NF-e"), true, false, denegada, false, false, false,
         "302 - Uso Denegado: Irregularidade fiscal do destinatário", false, true},
        {"no reply, then found denied", semResposta, false, true, denegada, false, false, false,
         "302 - Uso Denegado: Irregularidade fiscal do destinatário", false, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A new emitter for each case, since consultas and consultou would otherwise carry over
        // and the flags would answer for the look-up from the start.
        TEmissorRoteirizado e;
        e.duplicidade = c.duplicidade;
        e.semRespostaEnvio = c.semRespostaEnvio;
        e.consulta = c.consulta;
        e.semRespostaConsulta = c.semRespostaConsulta;
        e.denegadaEnvio = c.denegadaEnvio;
        e.denegadaConsulta = c.denegadaConsulta;
        const EmissorNFe::TDesfechoEnvio d = EmissorNFe::ConferirEnvio(e, c.enviado);
        EXPECT_EQ(d.Autorizada, c.autorizada);
        EXPECT_EQ(d.PodeCancelar, c.podeCancelar);
        // A denial counts the same whether it came with the send or with the look-up.
        EXPECT_EQ(d.Denegada, c.denegadaEnvio || c.denegadaConsulta);
        EXPECT_EQ(d.Mensage, c.mensagem);
        // Exactly one look-up where one is scripted and none otherwise: an authorisation, a
        // refusal or a denial at the send is taken as it stands.
        EXPECT_EQ(e.consultas, c.consulta ? 1 : 0);
    }
}

} // namespace
