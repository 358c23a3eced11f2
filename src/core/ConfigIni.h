#pragma once
#include "core/BaseConfig.h"

#include <memory>

// The station's own settings in the company's configuration file. Every key is read once when
// the singleton is made; each setter writes its value to the file at once (enciphered where the
// file keeps it so) and only then keeps it. Nothing here is constructed by callers: obtain the
// singleton with TConfigIni::GetInstance(). The file is read once, as a whole, when the singleton
// is made; a value that does not convert fails GetInstance with the file, the section and the key.

enum class TTipoConector { tcLocal, tcServidor };
enum class TFxTERModelo { terNenhum, terWilbor };
enum class TFxSerialParity { pNone, pOdd, pEven, pMark, pSpace };
enum class TFxSerialStop { s1, s1eMeio, s2 };
enum class TFxHandShake { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };
// Scale models, stored by ordinal (0..29) in this order. The counter drives balFilizola, the ENQ /
// STX..ETX protocol of counter scales (balENQ); the other models keep their number, so a file set up
// for another scale reads back unchanged and the counter reports that model as not supported.
enum class TFxBALModelo {
    balNenhum, balFilizola, balToledo, balToledo2090, balToledo2180, balUrano, balLucasTec, balMagna, balDigitron,
    balMagellan, balUranoPOP, balLider, balRinnert, balMuller, balSaturno, balAFTS, balGenerica, balLibratek,
    balMicheletti, balAlfa, balToledo9091_8530_8540, balWeightechWT1000, balMarelCG62XL, balWeightechWT3000_ABS,
    balToledo2090N, balToledoBCS21, balPrecision, balDigitron_UL, balLibratekWT3000IR, balToledoTi420,
    balENQ = balFilizola,
    balUltimo = balToledoTi420,
};

class TConfigIni;

// One MySQL connection: section "Connection" (local) or "Servidor" (server). Values enciphered.
class TConectorZeos : public TBaseConfig {
public:
    TTipoConector Tipo() const { return m_tipo; }
    int Key() const { return m_key; }
    QString Database() const { return m_database; }
    QString HostName() const { return m_hostName; }
    QString Password() const { return m_password; }
    int Port() const { return m_port; }
    QString User() const { return m_user; }
    void SetDatabase(const QString &v);
    void SetHostName(const QString &v);
    void SetPassword(const QString &v);
    void SetPort(int v);
    void SetUser(const QString &v);
    QString Secao() const;

private:
    friend class TConfigIni;
    TTipoConector m_tipo = TTipoConector::tcLocal;
    int m_key = 0;
    QString m_database, m_hostName, m_password, m_user;
    int m_port = 3306;
};

class TMiniImpressora : public TBaseConfig {
public:
    int Fabricante() const { return m_fabricante; }
    QString Impressora() const { return m_impressora; }
    QString Porta() const { return m_porta; }
    int BaudRate() const { return m_baudRate; }
    int KeyCode1() const { return m_keyCode1; }
    int KeyCode2() const { return m_keyCode2; }
    bool LogoLateral() const { return m_logoLateral; }
    bool QRCodeLateral() const { return m_qrCodeLateral; }
    QString Mensagem() const { return m_mensagem; }
    void SetFabricante(int v);
    void SetImpressora(const QString &v);
    void SetPorta(const QString &v);
    void SetBaudRate(int v);
    void SetKeyCode1(int v);
    void SetKeyCode2(int v);
    void SetLogoLateral(bool v);
    void SetQRCodeLateral(bool v);
    void SetMensagem(const QString &v);

private:
    friend class TConfigIni;
    int m_fabricante = 3, m_baudRate = 9600, m_keyCode1 = -1, m_keyCode2 = -1;
    QString m_impressora, m_porta, m_mensagem;
    bool m_logoLateral = false, m_qrCodeLateral = true;
};

class TImpressoraMatricial : public TBaseConfig {
public:
    int Tipo() const { return m_tipo; }
    QString Porta() const { return m_porta; }
    void SetTipo(int v);
    void SetPorta(const QString &v);

private:
    friend class TConfigIni;
    int m_tipo = 0;
    QString m_porta;
};

class TECF : public TBaseConfig {
public:
    int Impressora() const { return m_impressora; }
    int Porta() const { return m_porta; }
    QString Mensagem() const { return m_mensagem; }
    int Baud() const { return m_baud; }
    int Data() const { return m_data; }
    int Parity() const { return m_parity; }
    int Stop() const { return m_stop; }
    int HandShake() const { return m_handShake; }
    bool HardFlow() const { return m_hardFlow; }
    bool SoftFlow() const { return m_softFlow; }
    int COOCancelavel() const { return m_cooCancelavel; }
    Currency Subtotal1() const { return m_subtotal1; }
    Currency Subtotal2() const { return m_subtotal2; }
    bool EmitidoLX() const { return m_emitidoLX; }
    void SetImpressora(int v);
    void SetPorta(int v);
    void SetMensagem(const QString &v);
    void SetBaud(int v);
    void SetData(int v);
    void SetParity(int v);
    void SetStop(int v);
    void SetHandShake(int v);
    void SetHardFlow(bool v);
    void SetSoftFlow(bool v);
    void SetCOOCancelavel(int v);
    void SetSubtotal1(Currency v);
    void SetSubtotal2(Currency v);
    void SetEmitidoLX(bool v);

private:
    friend class TConfigIni;
    int m_impressora = -1, m_porta = 0, m_baud = 115200, m_data = 8, m_parity = 2, m_stop = 0, m_handShake = 2;
    QString m_mensagem;
    bool m_hardFlow = true, m_softFlow = false, m_emitidoLX = false;
    int m_cooCancelavel = 0;
    Currency m_subtotal1, m_subtotal2;
};

class TConcentrador : public TBaseConfig {
public:
    int Modelo() const { return m_modelo; }
    QString Porta() const { return m_porta; }
    QString IP() const { return m_ip; }
    bool GravaLog() const { return m_gravaLog; }
    void SetModelo(int v);
    void SetPorta(const QString &v);
    void SetIP(const QString &v);
    void SetGravaLog(bool v);

private:
    friend class TConfigIni;
    int m_modelo = 0;
    QString m_porta, m_ip;
    bool m_gravaLog = false;
};

class TPdv : public TBaseConfig {
public:
    bool EstoqueTempoReal() const { return m_estoqueTempoReal; }
    void SetEstoqueTempoReal(bool v);

private:
    friend class TConfigIni;
    bool m_estoqueTempoReal = true;
};

class TTerminal : public TBaseConfig {
public:
    TFxTERModelo Modelo() const { return m_modelo; }
    QString Porta() const { return m_porta; }
    bool Comutadora() const { return m_comutadora; }
    void SetModelo(TFxTERModelo v);
    void SetPorta(const QString &v);
    void SetComutadora(bool v);

private:
    friend class TConfigIni;
    TFxTERModelo m_modelo = TFxTERModelo::terNenhum;
    QString m_porta;
    bool m_comutadora = false;
};

class TTEF : public TBaseConfig {
public:
    bool AtivarTEF() const { return m_ativar; }
    int Tipo() const { return m_tipo; }
    QString CaminhoCupom() const { return m_caminhoCupom; }
    int PDV() const { return m_pdv; }
    QString EnderecoIP() const { return m_enderecoIP; }
    QString NumeroTerminal() const { return m_numeroTerminal; }
    int PortaPinPad() const { return m_portaPinPad; }
    // The DPOS client library's file, loaded for each operation by the system's library search
    // unless the name holds a folder.
    QString BibliotecaDPOS() const { return m_bibliotecaDPOS; }
    // The SiTef client library's file name, looked up in the manager's library folder.
    QString BibliotecaSiTef() const { return m_bibliotecaSiTef; }
    void SetAtivarTEF(bool v);
    void SetTipo(int v);
    void SetCaminhoCupom(const QString &v);
    void SetPDV(int v);
    void SetEnderecoIP(const QString &v);
    void SetNumeroTerminal(const QString &v);
    void SetPortaPinPad(int v);
    void SetBibliotecaDPOS(const QString &v);
    void SetBibliotecaSiTef(const QString &v);

private:
    friend class TConfigIni;
    bool m_ativar = false;
    int m_tipo = 0, m_pdv = 1, m_portaPinPad = 0;
    QString m_caminhoCupom, m_enderecoIP, m_numeroTerminal, m_bibliotecaDPOS, m_bibliotecaSiTef;
};

class TServOnline : public TBaseConfig {
public:
    QString ServiceName() const { return m_serviceName; }
    QString ServiceDescription() const { return m_serviceDescription; }
    int TempoIntervalo() const { return m_tempoIntervalo; }
    bool LogSinc() const { return m_logSinc; }
    QDate UltimoEnvio() const { return m_ultimoEnvio; }
    void SetServiceName(const QString &v);
    void SetServiceDescription(const QString &v);
    void SetTempoIntervalo(int v);
    void SetLogSinc(bool v);
    void SetUltimoEnvio(const QDate &v);

private:
    friend class TConfigIni;
    QString m_serviceName, m_serviceDescription;
    int m_tempoIntervalo = 10;
    bool m_logSinc = false;
    QDate m_ultimoEnvio;
};

class TSATIni : public TBaseConfig {
public:
    int NumeroSessao() const { return m_numeroSessao; }
    void SetNumeroSessao(int v);
    // Read from the file afresh on every call (default 1, strict).
    int GetNumeroSessao();

private:
    friend class TConfigIni;
    int m_numeroSessao = 0;
};

class TBalanca : public TBaseConfig {
public:
    TFxBALModelo Modelo() const { return m_modelo; }
    QString Porta() const { return m_porta; }
    int Baud() const { return m_baud; }
    int Data() const { return m_data; }
    TFxSerialParity Parity() const { return m_parity; }
    TFxSerialStop Stop() const { return m_stop; }
    TFxHandShake HandShake() const { return m_handShake; }
    void SetModelo(TFxBALModelo v);
    void SetPorta(const QString &v);
    void SetBaud(int v);
    void SetData(int v);
    void SetParity(TFxSerialParity v);
    void SetStop(TFxSerialStop v);
    void SetHandShake(TFxHandShake v);

private:
    friend class TConfigIni;
    TFxBALModelo m_modelo = TFxBALModelo::balNenhum;
    int m_baud = 9600, m_data = 8;
    QString m_porta;
    TFxSerialParity m_parity = TFxSerialParity::pNone;
    TFxSerialStop m_stop = TFxSerialStop::s1;
    TFxHandShake m_handShake = TFxHandShake::hsNenhum;
};

namespace UConfig {
// The external NF-e viewer (not the NF-e document).
class TNFe : public TBaseConfig {
public:
    bool UsarUniDANFE() const { return m_usar; }
    QString CaminhoUniDANFE() const { return m_caminho; }
    void SetUsarUniDANFE(bool v);
    void SetCaminhoUniDANFE(const QString &v);

private:
    friend class ::TConfigIni;
    bool m_usar = false;
    QString m_caminho;
};
}

// The REST access service. The password is kept protected in the file (see SecretStore.h); one that
// cannot be opened on this machine raises ESegredoIlegivel until it is set again.
class TAcessoREST : public TBaseConfig {
public:
    QString Usuario() const { return m_usuario; }
    QString Senha() const;
    int Porta() const { return m_porta; }
    bool GravaLog() const { return m_gravaLog; }
    void SetUsuario(const QString &v);
    void SetSenha(const QString &v);
    void SetPorta(int v);
    void SetGravaLog(bool v);

private:
    friend class TConfigIni;
    QString m_usuario, m_senha;
    QString m_senhaIlegivel;   // why the stored password could not be opened
    int m_porta = 8082;
    bool m_gravaLog = false;
};

class TConfigIni : public TBaseConfig {
public:
    // The singleton, read from the file on first use. Errors while reading raise
    // "TConfigIni.GetInstance: " + the cause; a later call tries again.
    static TConfigIni &GetInstance();
    static void DeleteInstance();
    // There is no public construction; this always raises the refusal.
    [[noreturn]] static void Create();

    TConectorZeos &ConectorLocal() { return m_conectorLocal; }
    TConectorZeos &ConectorServidor() { return m_conectorServidor; }
    QDate UltChecAtualizacao() const { return m_ultChecAtualizacao; }
    QDate AlertaRAC() const { return m_alertaRAC; }
    bool Sincronizar() const { return m_sincronizar; }
    int IdCaixa() const { return m_idCaixa; }
    TMiniImpressora &MiniImpressora() { return m_miniImpressora; }
    bool BaixaAutomatica() const { return m_baixaAutomatica; }
    bool ImpComprovante() const { return m_impComprovante; }
    bool BackupAutomatico() const { return m_backupAutomatico; }
    TImpressoraMatricial &ImpressoraMatricial() { return m_impressoraMatricial; }
    int TelaInicial() const { return m_telaInicial; }
    bool GerarEntrega() const { return m_gerarEntrega; }
    int TipoBalanca() const { return m_tipoBalanca; }
    bool GerarComprovante() const { return m_gerarComprovante; }
    bool GerarResumoCliente() const { return m_gerarResumoCliente; }
    bool GerarResumoProduto() const { return m_gerarResumoProduto; }
    TECF &ECF() { return m_ecf; }
    TConcentrador &Concentrador() { return m_concentrador; }
    TPdv &Pdv() { return m_pdv; }
    bool TelaECFAberta() const { return m_telaECFAberta; }
    TTerminal &Terminal() { return m_terminal; }
    TTEF &TEF() { return m_tef; }
    TServOnline &ServOnline() { return m_servOnline; }
    TSATIni &SAT() { return m_sat; }
    TBalanca &Balanca() { return m_balanca; }
    UConfig::TNFe &NFE() { return m_nfe; }
    TAcessoREST &AcessoREST() { return m_acessoREST; }
    bool PreVisualizarCFeNFCe() const { return m_preVisualizar; }
    bool BloquearFinalizacao() const { return m_bloquearFinalizacao; }

    void SetUltChecAtualizacao(const QDate &v);
    void SetAlertaRAC(const QDate &v);
    void SetSincronizar(bool v);
    void SetIdCaixa(int v);
    void SetBaixaAutomatica(bool v);
    void SetImpComprovante(bool v);
    void SetBackupAutomatico(bool v);
    void SetTelaInicial(int v);
    void SetGerarEntrega(bool v);
    void SetTipoBalanca(int v);
    void SetGerarComprovante(bool v);
    void SetGerarResumoCliente(bool v);
    void SetGerarResumoProduto(bool v);
    void SetTelaECFAberta(bool v);
    void SetPreVisualizarCFeNFCe(bool v);
    void SetBloquearFinalizacao(bool v);

    TConfigIni(const TConfigIni &) = delete;
    TConfigIni &operator=(const TConfigIni &) = delete;
    ~TConfigIni() override = default;

private:
    TConfigIni();   // CreatePrivate: reads every key
    void lerTudo();
    friend struct std::default_delete<TConfigIni>;

    TConectorZeos m_conectorLocal, m_conectorServidor;
    QDate m_ultChecAtualizacao, m_alertaRAC;
    bool m_sincronizar = false;
    int m_idCaixa = 0;
    TMiniImpressora m_miniImpressora;
    bool m_baixaAutomatica = true, m_impComprovante = true, m_backupAutomatico = true;
    TImpressoraMatricial m_impressoraMatricial;
    int m_telaInicial = 0;
    bool m_gerarEntrega = false;
    int m_tipoBalanca = 0;
    bool m_gerarComprovante = true, m_gerarResumoCliente = false, m_gerarResumoProduto = true;
    TECF m_ecf;
    TConcentrador m_concentrador;
    TPdv m_pdv;
    bool m_telaECFAberta = false;
    TTerminal m_terminal;
    TTEF m_tef;
    TServOnline m_servOnline;
    TSATIni m_sat;
    TBalanca m_balanca;
    UConfig::TNFe m_nfe;
    TAcessoREST m_acessoREST;
    bool m_preVisualizar = false, m_bloquearFinalizacao = false;
};
