#pragma once
// The simulated SAT device: the fifteen functions of the SAT library, each answering the
// "|"-separated reply text a device gives. All state lives in a folder (MAVO_SATSIM_DIR, or the
// folder given), read at every call and written back, so it survives unloading, restarts and
// a second process (calls are serialised by a lock file in the folder).
//
// Faults are lines of the folder's "controle.txt", read at every call (see README.md).
#include <string>

namespace satsim {

struct TResposta {
    bool nula = false;      // the library returns NULL
    std::string texto;      // the reply bytes (UTF-8, or Windows-1252 under the cp1252 fault)
};

class TDispositivo {
public:
    // An empty folder means $MAVO_SATSIM_DIR (or /tmp/satsim-<uid> when unset).
    explicit TDispositivo(std::string pasta = std::string());

    const std::string &pasta() const { return m_pasta; }

    TResposta AtivarSAT(int sessao, int subComando, const std::string &codigo, const std::string &cnpj, int cUF);
    TResposta ComunicarCertificadoICPBRASIL(int sessao, const std::string &codigo, const std::string &certificado);
    TResposta EnviarDadosVenda(int sessao, const std::string &codigo, const std::string &dadosVenda);
    TResposta CancelarUltimaVenda(int sessao, const std::string &codigo, const std::string &chave,
                                  const std::string &dadosCancelamento);
    TResposta ConsultarSAT(int sessao);
    TResposta TesteFimAFim(int sessao, const std::string &codigo, const std::string &dadosVenda);
    TResposta ConsultarStatusOperacional(int sessao, const std::string &codigo);
    TResposta ConsultarNumeroSessao(int sessao, const std::string &codigo, int cNumeroDeSessao);
    TResposta ConfigurarInterfaceDeRede(int sessao, const std::string &codigo, const std::string &dadosConfiguracao);
    TResposta AssociarAssinatura(int sessao, const std::string &codigo, const std::string &cnpjValue,
                                 const std::string &assinaturaCNPJs);
    TResposta AtualizarSoftwareSAT(int sessao, const std::string &codigo);
    TResposta ExtrairLogs(int sessao, const std::string &codigo);
    TResposta BloquearSAT(int sessao, const std::string &codigo);
    TResposta DesbloquearSAT(int sessao, const std::string &codigo);
    TResposta TrocarCodigoDeAtivacao(int sessao, const std::string &codigo, int opcao, const std::string &novoCodigo,
                                     const std::string &confNovoCodigo);

private:
    std::string m_pasta;
};

} // namespace satsim
