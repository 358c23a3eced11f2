#pragma once
#include <QString>
#include <functional>
#include <memory>

// The device's status report.
struct TSatStatus {
    QString NumeroSerie, LanMac;
    int LanStatus = 0;
    int NivelBateria = 0;
    QString MtTotal, MtUsada, DhAtual, VersaoSB, VersaoLayout, UltimoCFe, ListaInicial, ListaFinal, DhCFe, DhUltima,
        CertEmissao, CertVencimento;
    int EstadoOperacao = 0;
    static QString StatusLanToStr(int v);
    static QString NivelBateriaToStr(int v);
    static QString EstadoOperacaoToStr(int v);
};

// The device's last answer.
struct TSatResposta {
    int codigoDeRetorno = 0;
    QString mensagemRetorno;
};

// The SAT/MF-e interface held for the whole run. Every operation raises EMavoError on failure.
class ISat {
public:
    virtual ~ISat() = default;
    virtual bool Ativo() = 0;
    virtual QString AtualizarSoftwareSAT() = 0;
    virtual QString ConsultarSat() = 0;
    virtual TSatStatus GetStatusOperacional() = 0;
    virtual void TesteFimAFim() = 0;
    virtual void BloquearSat() = 0;
    virtual void DesbloquearSat() = 0;
    virtual void ComunicarSertificado(const QString &arquivo) = 0;
    virtual void ExtrairLogs(const QString &arquivo) = 0;
    virtual TSatResposta GetResposta() = 0;
};

// Picks the back-end that the SAT setting EquipamentoSAT names (0 none, 1 SAT, 2 MF-e).
// Back-ends register themselves at start-up; a kind nobody registered gives none.
class TSatFactory {
public:
    using Criador = std::function<std::shared_ptr<ISat>()>;
    static void Registrar(int equipamento, Criador criador);
    // Raises "TSatFactory.GetTSat: " + the cause.
    static std::shared_ptr<ISat> GetTSat();
    // The setting is read through this seam (the SAT settings live in core).
    static void SetEquipamento(std::function<int()> leitor);
};

// The program's SAT/MF-e interface, or none.
extern std::shared_ptr<ISat> InstanciaSat;
