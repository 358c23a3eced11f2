/*
 * Maps each typed SAT setting to a text key and moves it between its caller and one of two stores.
 * The Arq helpers serve the configuration file through the TBaseConfig object passed in, and the
 * Tab helpers serve the settings table through ConexaoDados(). A getter turns stored text into a
 * number, Boolean or enum and supplies the default; its setter writes the same key back, so the
 * two spellings must stay equal. Protected values are opened on read and protected before writing.
 * Callers reach the settings through one holder, built on the first GetInstance call and destroyed
 * by DeleteInstance.
 */
#include "sat/ConfigSat.h"

#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/SecretStore.h"

using namespace ConfigRules;

namespace {
// Owns the single holder; null means it has not been made yet or has been deleted.
TConfigSATBlo *g_holder = nullptr;
const QString kSat = QStringLiteral("sat");

// Takes the base class so that the five settings classes share one route to the file.
QString lerArq(TBaseConfig &o, const char *chave, const QString &padrao)
{
    return o.LerIni(kSat, QString::fromLatin1(chave), {}, padrao);
}
void gravarArq(TBaseConfig &o, const char *chave, const QString &valor)
{
    o.GravarIni(kSat, QString::fromLatin1(chave), {}, valor);
}
// The scope here must match the one in gravarSegredoArq. The last argument names the setting, so
// reading Proxy_Senha passes "sat/Proxy_Senha".
QString lerSegredoArq(TBaseConfig &o, const char *chave)
{
    return AbrirSegredoConfig(lerArq(o, chave, {}), TEscopoSegredo::Maquina, QStringLiteral("sat/") + QString::fromLatin1(chave));
}
void gravarSegredoArq(TBaseConfig &o, const char *chave, const QString &valor)
{
    gravarArq(o, chave, ProtegerSegredo(valor, TEscopoSegredo::Maquina));
}
// A number or a Boolean of the file; one that does not convert names the file and the key.
template <class F>
auto converterArq(TBaseConfig &o, const char *chave, const char *padrao, F converter)
{
    // The default goes through the same converter as stored text, so it must itself be
    // convertible: "0" works for both estrito and booleano.
    const QString t = lerArq(o, chave, QString::fromLatin1(padrao));
    try {
        return converter(t);
    } catch (const EMavoError &e) {
        // Only EMavoError gets the file and key put in front of its message; other exceptions pass
        // through unchanged.
        throw EMavoError(onde(ResolverArquivoConfig(), kSat, QString::fromLatin1(chave)) + e.message());
    }
}
int inteiroArq(TBaseConfig &o, const char *chave, const char *padrao)
{
    return converterArq(o, chave, padrao, [](const QString &t) { return estrito(t); });
}
bool boolArq(TBaseConfig &o, const char *chave, const char *padrao)
{
    return converterArq(o, chave, padrao, [](const QString &t) { return booleano(t); });
}

QVariant lerTab(const char *chave, const QVariant &padrao)
{
    return GetConfig(kSat, QString::fromLatin1(chave), padrao, ConexaoDados());
}
void gravarTab(const char *chave, const QVariant &valor)
{
    SetConfig(kSat, QString::fromLatin1(chave), valor, ConexaoDados(), true);
}
// The default is turned into text and parsed back, so a missing value and a stored one take the
// same path: 5 becomes "5", then 5 again. Unlike inteiroArq, a conversion error leaves here
// without the key's name added.
int inteiroTab(const char *chave, int padrao)
{
    return estrito(ConfigTexto(lerTab(chave, QString::number(padrao))));
}
QString n(int v) { return QString::number(v); }
// Ends with a slash so that defaults can be appended directly: a data folder of /srv/app gives
// /srv/app/libsat.so.
QString pasta() { return AppPaths::dataDir() + QLatin1Char('/'); }
}

// ---- TLan

TSatTipoLan TLan::Tipo() { return TSatTipoLan(inteiroArq(*this, "Lan_Tipo", "0")); }
QString TLan::DNS1() { return lerArq(*this, "Lan_DNS1", {}); }
QString TLan::DNS2() { return lerArq(*this, "Lan_DNS2", {}); }
QString TLan::GW() { return lerArq(*this, "Lan_GW", {}); }
QString TLan::IP() { return lerArq(*this, "Lan_IP", {}); }
QString TLan::Mask() { return lerArq(*this, "Lan_Mask", {}); }
// Enums are stored as their numeric value, here and in the other enum setters, so renumbering the
// enumerators would change the meaning of settings already saved.
void TLan::SetTipo(TSatTipoLan v) { gravarArq(*this, "Lan_Tipo", n(int(v))); }
void TLan::SetDNS1(const QString &v) { gravarArq(*this, "Lan_DNS1", v); }
void TLan::SetDNS2(const QString &v) { gravarArq(*this, "Lan_DNS2", v); }
void TLan::SetGW(const QString &v) { gravarArq(*this, "Lan_GW", v); }
void TLan::SetIP(const QString &v) { gravarArq(*this, "Lan_IP", v); }
void TLan::SetMask(const QString &v) { gravarArq(*this, "Lan_Mask", v); }

// ---- TProxy

int TProxy::Proxy() { return inteiroArq(*this, "Proxy_Proxy", "0"); }
QString TProxy::Ip() { return lerArq(*this, "Proxy_Ip", {}); }
int TProxy::Porta() { return inteiroArq(*this, "Proxy_Porta", "0"); }
QString TProxy::Senha() { return lerSegredoArq(*this, "Proxy_Senha"); }
QString TProxy::Usuario() { return lerArq(*this, "Proxy_Usuario", {}); }
void TProxy::SetProxy(int v) { gravarArq(*this, "Proxy_Proxy", n(v)); }
void TProxy::SetIp(const QString &v) { gravarArq(*this, "Proxy_Ip", v); }
void TProxy::SetPorta(int v) { gravarArq(*this, "Proxy_Porta", n(v)); }
void TProxy::SetSenha(const QString &v) { gravarSegredoArq(*this, "Proxy_Senha", v); }
void TProxy::SetUsuario(const QString &v) { gravarArq(*this, "Proxy_Usuario", v); }

// ---- TRede

TSatTipoInterface TRede::tipoInter() { return TSatTipoInterface(inteiroArq(*this, "Rede_TipoInter", "0")); }
QString TRede::SSID() { return lerArq(*this, "Rede_Ssid", {}); }
// The stored number is cast straight to the enum: "2" in the file becomes TCriptWiFi(2). Text that
// estrito refuses raises an error naming Rede_CriptWifi.
TCriptWiFi TRede::Criptografia() { return TCriptWiFi(inteiroArq(*this, "Rede_CriptWifi", "0")); }
QString TRede::codigo() { return lerArq(*this, "Rede_Codigo", {}); }
QString TRede::usuario() { return lerArq(*this, "Rede_Usuario", {}); }
QString TRede::senha() { return lerSegredoArq(*this, "Rede_Senha"); }
void TRede::SettipoInter(TSatTipoInterface v) { gravarArq(*this, "Rede_TipoInter", n(int(v))); }
void TRede::SetSSID(const QString &v) { gravarArq(*this, "Rede_Ssid", v); }
void TRede::SetCriptografia(TCriptWiFi v) { gravarArq(*this, "Rede_CriptWifi", n(int(v))); }
void TRede::Setcodigo(const QString &v) { gravarArq(*this, "Rede_Codigo", v); }
void TRede::Setusuario(const QString &v) { gravarArq(*this, "Rede_Usuario", v); }
void TRede::Setsenha(const QString &v) { gravarSegredoArq(*this, "Rede_Senha", v); }

// ---- TImpressao

bool TImpressao::ImprimeEmUmaLinha() { return boolArq(*this, "Impressao_ImprimeEmUmaLinha", "0"); }
// Writes the text form from textoBool, which boolArq must be able to read back through booleano.
void TImpressao::SetImprimeEmUmaLinha(bool v) { gravarArq(*this, "Impressao_ImprimeEmUmaLinha", textoBool(v)); }

// ---- TSatConfig: file

int TSatConfig::EquipamentoSAT() { return inteiroArq(*this, "Sat_EquipamentoSAT", "0"); }
// The default is 1 here, while the other enums kept in the file default to 0.
TSatModelo TSatConfig::Modelo() { return TSatModelo(inteiroArq(*this, "Sat_Modelo", "1")); }
// The default path is worked out at each read and is not written back, so it follows the data
// folder until a path is saved.
QString TSatConfig::ArqLog() { return lerArq(*this, "Sat_ArqLog", pasta() + QStringLiteral("Log/Sat.txt")); }
QString TSatConfig::NomeDLL() { return lerArq(*this, "Sat_NomeDll", pasta() + QStringLiteral("libsat.so")); }
QString TSatConfig::CodigoAtivacao() { return lerSegredoArq(*this, "Sat_CodAtiv"); }
int TSatConfig::NumeroCaixa() { return inteiroArq(*this, "Sat_NumeroCaixa", "0"); }
// This default and the output one end with a slash; the setters store a folder exactly as given
// and add none.
QString TSatConfig::IntegradorInput() { return lerArq(*this, "Sat_IntegradorInput", pasta() + QStringLiteral("Integrador/Input/")); }
QString TSatConfig::IntegradorOutput() { return lerArq(*this, "Sat_IntegradorOutput", pasta() + QStringLiteral("Integrador/Output/")); }
void TSatConfig::SetEquipamentoSAT(int v) { gravarArq(*this, "Sat_EquipamentoSAT", n(v)); }
void TSatConfig::SetModelo(TSatModelo v) { gravarArq(*this, "Sat_Modelo", n(int(v))); }
void TSatConfig::SetArqLog(const QString &v) { gravarArq(*this, "Sat_ArqLog", v); }
void TSatConfig::SetNomeDLL(const QString &v) { gravarArq(*this, "Sat_NomeDll", v); }
void TSatConfig::SetCodigoAtivacao(const QString &v) { gravarSegredoArq(*this, "Sat_CodAtiv", v); }
void TSatConfig::SetNumeroCaixa(int v) { gravarArq(*this, "Sat_NumeroCaixa", n(v)); }
void TSatConfig::SetIntegradorInput(const QString &v) { gravarArq(*this, "Sat_IntegradorInput", v); }
void TSatConfig::SetIntegradorOutput(const QString &v) { gravarArq(*this, "Sat_IntegradorOutput", v); }

// ---- TSatConfig: table

TRegimeTributario TSatConfig::RegTrib() { return TRegimeTributario(inteiroTab("Sat_RegTrib", 0)); }
// With nothing stored, the result is the enumerator numbered 5, not the first one.
TRegimeTributarioISSQN TSatConfig::RegTribIssqn() { return TRegimeTributarioISSQN(inteiroTab("Sat_RegTribIssqn", 5)); }
// The default is text because the value passes through ConfigTexto and booleano, as a stored one
// does.
bool TSatConfig::IndRateioIssqn() { return booleano(ConfigTexto(lerTab("Sat_IndRateio", QStringLiteral("False")))); }
TTipoAmbiente TSatConfig::TpAmb() { return TTipoAmbiente(inteiroTab("Sat_TpAmb", 1)); }
int TSatConfig::PaginaDeCodigo() { return inteiroTab("Sat_PaginaDeCodigo", 0); }
QString TSatConfig::versaoDadosEnt() { return ConfigTexto(lerTab("Sat_versaoDadosEnt", QString())); }
// This key has no "Sat_" prefix, unlike the other table keys; adding one on either side would lose
// sight of values already saved.
QString TSatConfig::Assinatura() { return ConfigTexto(lerTab("assinatura", QString())); }
QString TSatConfig::DiretorioXML() { return ConfigTexto(lerTab("Sat_DiretorioXML", pasta())); }
QString TSatConfig::ChaveAcessoValidador()
{
    // Uses the Loja scope, not Maquina, because the table is shared by the shop's stations and
    // each must be able to open the key. SetChaveAcessoValidador protects with the same scope.
    return AbrirSegredoConfig(ConfigTexto(lerTab("Sat_ChaveAcessoValidador", QString())), TEscopoSegredo::Loja,
                              QStringLiteral("sat/Sat_ChaveAcessoValidador"));
}
QString TSatConfig::CnpjSH() { return ConfigTexto(lerTab("Sat_CnpjSH", QString())); }
void TSatConfig::SetRegTrib(TRegimeTributario v) { gravarTab("Sat_RegTrib", int(v)); }
void TSatConfig::SetRegTribIssqn(TRegimeTributarioISSQN v) { gravarTab("Sat_RegTribIssqn", int(v)); }
void TSatConfig::SetIndRateioIssqn(bool v) { gravarTab("Sat_IndRateio", v); }
void TSatConfig::SetTpAmb(TTipoAmbiente v) { gravarTab("Sat_TpAmb", int(v)); }
void TSatConfig::SetPaginaDeCodigo(int v) { gravarTab("Sat_PaginaDeCodigo", v); }
void TSatConfig::SetversaoDadosEnt(const QString &v) { gravarTab("Sat_versaoDadosEnt", v); }
void TSatConfig::SetAssinatura(const QString &v) { gravarTab("assinatura", v); }
void TSatConfig::SetDiretorioXML(const QString &v) { gravarTab("Sat_DiretorioXML", v); }
void TSatConfig::SetChaveAcessoValidador(const QString &v)
{
    gravarTab("Sat_ChaveAcessoValidador", ProtegerSegredo(v, TEscopoSegredo::Loja));
}
void TSatConfig::SetCnpjSH(const QString &v) { gravarTab("Sat_CnpjSH", v); }

// ---- TConfigSATBlo

TConfigSATBlo &TConfigSATBlo::GetInstance()
{
    if (!g_holder) {
        try {
            // If construction throws, the assignment does not happen and g_holder stays null, so
            // the next call tries again.
            g_holder = new TConfigSATBlo();
        } catch (const EMavoError &e) {
            throw EMavoError(QStringLiteral("TConfigSATBlo.GetInstance: ") + e.message());
        }
    }
    // The reference is valid only until DeleteInstance; after that, callers must fetch it again
    // instead of keeping the old one, along with anything obtained through Sat().
    return *g_holder;
}

void TConfigSATBlo::DeleteInstance()
{
    TConfigSATBlo *h = g_holder;
    // Cleared before the delete so that g_holder never points at a destroyed object. A second
    // DeleteInstance then deletes null, which does nothing, and a later GetInstance builds a new
    // holder.
    g_holder = nullptr;
    try {
        delete h;
    } catch (...) {
    }
}

void TConfigSATBlo::Create()
{
    throw EMavoError(QStringLiteral("Para obter um TConfiguracoes invoque o método GetIntance"));
}

// Refusing here leaves DeleteInstance as the one way out, which matters because it also resets
// g_holder.
void TConfigSATBlo::Free()
{
    throw EMavoError(QStringLiteral("Para destruir um TConfiguracoes invoque o método DeleteInstance"));
}
