/*
 * Builds the records a SAT back-end needs and registers the creators that deliver one ready for
 * use. A registered creator gets the back-end from its GetInstance and passes it to Preparar,
 * which fills three records, hands them over in order and starts it. The values come from two
 * shared sources: the SAT settings held by TConfigSATBlo and the company data in DadosEmpresa.
 * Both must therefore be loaded before a creator runs.
 */
#include "sat/SatConfigurador.h"

#include "core/Globais.h"
#include "core/StringUtils.h"
#include "sat/ConfigSat.h"
#include "sat/SatFx.h"
#include "sat/SatIntegrador.h"

#include <QDir>

namespace {
// Keeps just the digits, in their order, so a CNPJ typed as 12.345.678/0001-95 reaches the device
// as 12345678000195. Text without digits gives an empty result.
QString digitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c.isDigit()) r += c;
    return r;
}
}

TConfigSat SatConfigurador::ConfigSat()
{
    TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
    TConfigSat c;
    c.Modelo = s.Modelo();
    c.ArqLog = s.ArqLog();
    c.NomeDLL = s.NomeDLL();
    c.CodigoAtivacao = s.CodigoAtivacao();
    c.NumeroCaixa = s.NumeroCaixa();
    c.TpAmb = s.TpAmb();
    c.CnpjSH = s.CnpjSH();
    c.Emitente.CNPJ = digitos(DadosEmpresa.CNPJ);
    // Zeros fill the left side up to 12 characters: 123456789 becomes 000123456789.
    c.Emitente.IE = PadLeft(DadosEmpresa.IE, QStringLiteral("0"), 12);
    c.Emitente.IM = DadosEmpresa.IM;
    c.Emitente.RegTrib = s.RegTrib();
    c.Emitente.RegTribIssqn = s.RegTribIssqn();
    c.Emitente.RateioIssqn = s.IndRateioIssqn();
    c.PaginaDeCodigo = s.PaginaDeCodigo();
    c.EhUTF8 = true;
    c.versaoDadosEnt = s.versaoDadosEnt();
    c.Assinatura = s.Assinatura();
    QString xml = s.DiretorioXML();
    // Adds the separator the folder names below rely on, unless one of either kind is there
    // already: C:/sat becomes C:/sat/, then C:/sat/CF-e/Env/. An unset folder gets none, which
    // keeps the three paths relative instead of pointing them at the root.
    if (!xml.isEmpty() && !xml.endsWith(QLatin1Char('/')) && !xml.endsWith(QLatin1Char('\\'))) xml += QLatin1Char('/');
    c.DirArquivoEnvio = QDir::toNativeSeparators(xml + QStringLiteral("CF-e/Env/"));
    c.DirArquivoAut = QDir::toNativeSeparators(xml + QStringLiteral("CF-e/Aut/"));
    c.DirArquivoCanc = QDir::toNativeSeparators(xml + QStringLiteral("CF-e/Canc/"));
    c.DirInput = s.IntegradorInput();
    c.DirOutput = s.IntegradorOutput();
    c.ChaveAcessoValidador = s.ChaveAcessoValidador();
    return c;
}

TConfigRede SatConfigurador::ConfigRede()
{
    TRede &r = TConfigSATBlo::GetInstance().Sat().Rede();
    TConfigRede c;
    c.tipoInter = r.tipoInter();
    c.SSID = r.SSID();
    c.Criptografia = r.Criptografia();
    c.codigo = r.codigo();
    c.usuario = r.usuario();
    c.senha = r.senha();
    c.Lan.Tipo = r.Lan().Tipo();
    c.Lan.DNS1 = r.Lan().DNS1();
    c.Lan.DNS2 = r.Lan().DNS2();
    c.Lan.GW = r.Lan().GW();
    c.Lan.IP = r.Lan().IP();
    c.Lan.Mask = r.Lan().Mask();
    c.Proxy.Proxy = r.Proxy().Proxy();
    c.Proxy.Ip = r.Proxy().Ip();
    c.Proxy.Porta = r.Proxy().Porta();
    c.Proxy.Senha = r.Proxy().Senha();
    c.Proxy.Usuario = r.Proxy().Usuario();
    return c;
}

TConfigImpressao SatConfigurador::ConfigImpressao()
{
    TConfigImpressao c;
    c.ImprimeQRCode = true;
    c.ImprimeEmUmaLinha = TConfigSATBlo::GetInstance().Sat().Impressao().ImprimeEmUmaLinha();
    return c;
}

std::shared_ptr<ISat> SatConfigurador::Preparar(std::shared_ptr<ISat> sat)
{
    const TConfigSat c = ConfigSat();
    const TConfigRede r = ConfigRede();
    const TConfigImpressao i = ConfigImpressao();
    // The records are locals of this call, so the pointers given here end when Preparar returns.
    sat->SetConfigSat(&c);
    sat->SetConfigRede(&r);
    sat->SetConfigImpressao(&i);
    sat->Iniciar();   // a device that did not start fails its later calls
    return sat;
}

void SatConfigurador::RegistrarBackends()
{
    // The settings are read when the creator runs, not at registration, so each run passes on the
    // values current at that moment.
    TSatFactory::Registrar(1, [] { return Preparar(TSatFx::GetInstance()); });
    TSatFactory::Registrar(2, [] { return Preparar(TSatIntegrador::GetInstance()); });
}
