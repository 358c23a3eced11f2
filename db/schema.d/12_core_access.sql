-- Operators, their rights and their sessions, shared with the back office under module "QXRT5".
-- senha holds a salted PBKDF2-HMAC-SHA256 hash written by the program; keyUsers and keyForm are
-- check keys over the row, so that a row written outside the program grants nothing.
CREATE TABLE IF NOT EXISTS acesso_operadores (
  idOperador INT NOT NULL PRIMARY KEY,
  nomeExibicao VARCHAR(30) NULL,
  login VARCHAR(30) NULL,
  senha VARCHAR(250) NULL,
  email VARCHAR(150) NULL,
  operadorMaster INT NOT NULL DEFAULT 0,
  tipo CHAR(1) NOT NULL DEFAULT 'U',
  idGrupoOperadores INT NULL,
  keyUsers VARCHAR(250) NULL,
  dataExpiracao DATE NULL,
  userExpired INT NOT NULL DEFAULT 0,
  userDaySun INT NOT NULL DEFAULT 0,
  status INT NOT NULL DEFAULT 0,
  KEY acesso_operadores_login (login)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS acesso_menu (
  idOperador INT NOT NULL,
  modulo VARCHAR(10) NOT NULL,
  menu VARCHAR(100) NOT NULL,
  nomeForm VARCHAR(100) NOT NULL,
  keyForm VARCHAR(250) NULL,
  KEY acesso_menu_operador (idOperador, modulo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS acesso_logados (
  idLogin VARCHAR(40) NOT NULL PRIMARY KEY,
  idOperador INT NOT NULL,
  modulo VARCHAR(10) NOT NULL,
  maquina VARCHAR(100) NULL,
  data DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Access log: log-in, log-off and refused attempts.
CREATE TABLE IF NOT EXISTS logs (
  idLog BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  idOperador INT NULL,
  login VARCHAR(30) NULL,
  modulo VARCHAR(10) NULL,
  maquina VARCHAR(100) NULL,
  data DATETIME NULL,
  evento VARCHAR(30) NULL,
  mensagem VARCHAR(250) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS setores (
  idSetor INT NOT NULL PRIMARY KEY,
  nome VARCHAR(25) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Operators per sector with their release rights (1 or 0).
CREATE TABLE IF NOT EXISTS setores_por_operador (
  idOperador INT NOT NULL,
  idSetor INT NOT NULL,
  idPessoa INT NULL,
  senhaMobile VARCHAR(250) NULL,
  processos INT NULL DEFAULT 0,
  liberaDesconto INT NULL DEFAULT 0,
  liberaCliente INT NULL DEFAULT 0,
  PRIMARY KEY (idOperador, idSetor)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS configuracoes (grupo VARCHAR(60) NOT NULL, chave VARCHAR(60) NOT NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE configuracoes ADD COLUMN IF NOT EXISTS valor TEXT NULL;

-- Each operator's layout of a list window's grid: one row per module, operator, window and grid.
CREATE TABLE IF NOT EXISTS config_form (
  idConfigForm INT NOT NULL PRIMARY KEY,
  modulo VARCHAR(10) NULL,
  idOperador INT NULL,
  form VARCHAR(100) NULL,
  objeto VARCHAR(100) NULL,
  config MEDIUMTEXT NULL,
  KEY config_form_chave (modulo, idOperador, form, objeto)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
