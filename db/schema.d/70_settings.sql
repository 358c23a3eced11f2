-- Settings window: the operation natures offered to NFC-e, the activity codes (CNAE) the company
-- picks its main and secondary ones from, and the kind of a cash register ("C" counter).
CREATE TABLE IF NOT EXISTS nat_op (idNatOp INT NOT NULL PRIMARY KEY) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE nat_op
  ADD COLUMN IF NOT EXISTS descricao VARCHAR(60) NULL,
  ADD COLUMN IF NOT EXISTS tipo CHAR(1) NULL;

CREATE TABLE IF NOT EXISTS cnaes (idCnae VARCHAR(7) NOT NULL PRIMARY KEY) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE cnaes ADD COLUMN IF NOT EXISTS descricao VARCHAR(200) NULL;

ALTER TABLE caixas ADD COLUMN IF NOT EXISTS tipo CHAR(1) NULL;
