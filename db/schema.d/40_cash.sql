-- Cash registers, their shifts and the cash book.
CREATE TABLE IF NOT EXISTS caixas (
  idCaixa INT NOT NULL PRIMARY KEY,
  descricao VARCHAR(60) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS entrada_operadores (
  idEntradaOperador INT NOT NULL PRIMARY KEY,
  idCaixa INT NOT NULL,
  idOprAbertura INT NULL,
  dtHrEntrada DATETIME NULL,
  idOprFechamento INT NULL,
  dtHrSaida DATETIME NULL,
  KEY ix_entrada_operadores_caixa (idCaixa, idEntradaOperador)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per register that was ever opened: an opening raises it inside its transaction, so
-- two stations opening one register take turns on one server and conflict on a cluster, where
-- the later one is repeated and finds the shift open.
CREATE TABLE IF NOT EXISTS caixas_abertura (
  idCaixa INT NOT NULL PRIMARY KEY,
  aberturas BIGINT NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS livro_caixa (
  idLivroCaixa INT UNSIGNED NOT NULL PRIMARY KEY,
  dtLancamento DATETIME NULL,
  dtCadastro DATETIME NULL,
  tipo CHAR(1) NULL,
  valor DOUBLE NULL,
  codTipoPg VARCHAR(2) NULL,
  historico VARCHAR(100) NULL,
  codContasCaixa VARCHAR(12) NULL,
  caixa INT UNSIGNED NULL,
  idCaixa INT UNSIGNED NOT NULL,
  docGerador VARCHAR(20) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The register balance reads one register's rows of a period.
CREATE INDEX IF NOT EXISTS ix_livro_caixa_caixa_data ON livro_caixa (idCaixa, dtLancamento);

-- Tables of other areas that the cash control reads; created minimal here when the
-- area's own file has not created them, and given the columns read here.
CREATE TABLE IF NOT EXISTS acesso_operadores (idOperador INT NOT NULL PRIMARY KEY) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE acesso_operadores ADD COLUMN IF NOT EXISTS login VARCHAR(30) NULL;
ALTER TABLE acesso_operadores ADD COLUMN IF NOT EXISTS nomeExibicao VARCHAR(60) NULL;

CREATE TABLE IF NOT EXISTS vendas (idVenda BIGINT NOT NULL PRIMARY KEY) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE vendas ADD COLUMN IF NOT EXISTS status CHAR(1) NULL;
ALTER TABLE vendas ADD COLUMN IF NOT EXISTS tipo VARCHAR(3) NULL;

CREATE TABLE IF NOT EXISTS tipo_pg (codTipoPg VARCHAR(2) NOT NULL PRIMARY KEY) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE tipo_pg ADD COLUMN IF NOT EXISTS descricao VARCHAR(40) NULL;

CREATE TABLE IF NOT EXISTS contas (idConta BIGINT NOT NULL PRIMARY KEY) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE contas ADD COLUMN IF NOT EXISTS status CHAR(1) NULL;
ALTER TABLE contas ADD COLUMN IF NOT EXISTS idOrigem BIGINT NULL;
ALTER TABLE contas ADD COLUMN IF NOT EXISTS tpOrigem VARCHAR(3) NULL;
ALTER TABLE contas ADD COLUMN IF NOT EXISTS idCaixa INT NULL;
ALTER TABLE contas ADD COLUMN IF NOT EXISTS historico VARCHAR(200) NULL;

CREATE TABLE IF NOT EXISTS movimentacao (idMovimentacao BIGINT NOT NULL PRIMARY KEY) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE movimentacao ADD COLUMN IF NOT EXISTS tpNota VARCHAR(10) NULL;
ALTER TABLE movimentacao ADD COLUMN IF NOT EXISTS stMov CHAR(1) NULL;
ALTER TABLE movimentacao ADD COLUMN IF NOT EXISTS dtEmissao DATE NULL;
ALTER TABLE movimentacao ADD COLUMN IF NOT EXISTS hrEmissao TIME NULL;

CREATE TABLE IF NOT EXISTS configuracoes (grupo VARCHAR(60) NOT NULL, chave VARCHAR(60) NOT NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE configuracoes ADD COLUMN IF NOT EXISTS valor TEXT NULL;
