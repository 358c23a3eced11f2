// bench_nfe_envio: a 50-item NFC-e authorised synchronously beside curl posting its envelope (CMakeLists.txt).
#include "SimTestKit.h"
#include "nfe/FxNFe.h"
#include "nfe/WebServices.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes its own copy, so sorting leaves the caller's samples in order. With 21 samples it picks
// index 10, the true middle; an even count would give the upper of the two middle values, and an
// empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The simulator is told to write the services file that the component is pointed at below. dir
    // is declared first, so the folder outlives this object.
    simtest::Processo sim(SEFAZ_SIM, {"--cert", simtest::pki("server.pem"), "--key", simtest::pki("server.key"),
                                      "--client-ca", simtest::pki("client-cas.pem"), "--state", dir.filePath("estado"),
                                      "--write-ini", dir.filePath("servicos.ini")});
    if (!sim.iniciado()) {
        std::fprintf(stderr, "sefaz_sim nao iniciou: %s\n", sim.saida().constData());
        return 1;
    }
    TFxNFe fx;
    TConfiguracoesNFe &c = fx.Configuracoes();
    c.Arquivos().setIniServicos(dir.filePath("servicos.ini"));
    c.Arquivos().setPathSchemas(simtest::pastaSchemas());
    c.Arquivos().Salvar = false;
    c.Geral().Salvar = false;
    c.Geral().setModeloDF(moNFCe);
    c.Geral().setIdCSC("1");
    c.Geral().setCSC("CSC0123456789ABCDEF");
    c.Geral().setSSLLib(libOpenSSL);
    c.Certificados().setArquivoPFX(simtest::pki("client.p12"));
    c.Certificados().setSenha("1234");
    c.Certificados().setArquivoCAs(simtest::pki("ca.pem"));
    c.WebServices().setUF("SP");
    c.WebServices().Ambiente = taHomologacao;

    simtest::DadosNota dados;
    dados.mod = "65";
    QByteArray modelo = simtest::notaTemplate(dados);
    // Cuts the template at its signature and closes the root element again, which leaves an
    // unsigned note that can be changed and signed anew.
    modelo = modelo.left(modelo.indexOf("<Signature")) + "</NFe>";
    fx.NotasFiscais().LoadFromString(QString::fromUtf8(modelo));
    NotaFiscal &nota = fx.NotasFiscais().GetItem(0);
    fis::TNFe &n = nota.NFe();
    n.infNFe.IDLido.clear();
    // New has already added the item when Count is read, so the second item gets number 2 and the
    // last one 50. The number is set after Assign, which copies from the first item.
    while (n.Det.Count() < 50) {
        fis::TDetCollectionItem *item = n.Det.New();
        item->Assign(n.Det[0]);
        item->Prod.nItem = n.Det.Count();
    }

    const int vezes = 21;
    std::vector<double> envio, curl;
    QByteArray envelope;
    for (int i = 0; i < vezes; ++i) {
        n.Ide.nNF = 100 + i;   // a new number each time, never a duplicate
        // What the previous round left in the note is removed before the timer starts: the
        // signature, the supplement and the protocol. Each round thus begins with an unsigned,
        // unauthorised note.
        n.signature.Clear();
        n.infNFeSupl = fis::TinfNFeSupl();
        n.procNFe = fis::TProcNFe();
        QElapsedTimer t;
        t.start();
        // The order matters: the signature is computed over the generated text, and the validation
        // checks the signed result.
        nota.GerarXML();
        nota.Assinar();
        nota.Validar();
        // Status 100 is the authorisation of the note. Anything else ends the run, since the time
        // of a rejected note would not be comparable.
        if (!fx.WebServices().Envia(QString::number(i + 1), true) || nota.cStat() != 100) {
            std::fprintf(stderr, "nota %d nao autorizada: %d\n", i, nota.cStat());
            return 1;
        }
        envio.push_back(double(t.nsecsElapsed()) / 1e6);
        // Copied after the sample is taken. The last envelope is the one curl posts below.
        envelope = fx.WebServices().Enviar.EnvelopeSoap;
    }
    const QString url = QString("https://127.0.0.1:%1/ws/SP/H/NFeAutorizacao4").arg(sim.porta());
    for (int i = 0; i < vezes; ++i) {
        QElapsedTimer t;
        t.start();
        const simtest::Http h = simtest::postar(url, envelope, simtest::acao("NFeAutorizacao4", "/nfeAutorizacaoLote"));
        curl.push_back(double(t.nsecsElapsed()) / 1e6);
        // Only the HTTP status counts here. The same envelope goes out 21 times with a note that
        // was already authorised, so the answer inside is not looked at.
        if (h.codigo != 200) {
            std::fprintf(stderr, "curl: HTTP %d\n", h.codigo);
            return 1;
        }
    }
    const double e = median(envio), r = median(curl);
    std::printf("NFC-e de 50 itens, assinar + validar + enviar + anexar (sincrona): mediana %.2f ms; "
                "curl do mesmo envelope: mediana %.2f ms; razao %.2f (meta <= 3.00)\n",
                e, r, e / r);
    return 0;
}
